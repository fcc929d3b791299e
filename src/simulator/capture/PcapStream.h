#pragma once

#include "simulator/capture/FileStream.h"

namespace netsim {

// A classic pcap file written little-endian: a 24-byte global header whose first word says
// whether time fractions are micro- or nanoseconds, then records of a 16-byte header
// (seconds, fraction, captured length, length on the wire) and the captured bytes. Its frames
// are split into TAP ports by source MAC address, in order of first appearance.
class PcapStream final : public FileStream {
public:
    static constexpr uint32_t kMicrosecondMagic = 0xA1B2C3D4;
    static constexpr uint32_t kNanosecondMagic = 0xA1B23C4D;
    static constexpr uint64_t kGlobalHeaderLength = 24;
    static constexpr uint64_t kRecordHeaderLength = 16;

    PcapStream() : FileStream(1'000'000) {}

private:
    void createCaptureFrames() override;
    void distributeFrame(const CaptureFrame& frame, TapPortSet& ports) override { ports.addFrameBySource(frame); }
};

}  // namespace netsim
