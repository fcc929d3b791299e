#pragma once

#include "simulator/capture/FileStream.h"

namespace netsim {

// A HEA capture: the cookie ".HEA", a 64-bit end offset at byte 16 (all ones: invalid), and
// from byte 32 records of a 12-byte header (the TAP port id in the top two bits of byte 1,
// the captured length in the low 12 bits of bytes 2-3, a 64-bit time in nanoseconds) and the
// captured bytes padded to a multiple of four. Records lie below the end offset.
class HeaStream final : public FileStream {
public:
    static constexpr uint64_t kFileHeaderLength = 32;
    static constexpr uint64_t kRecordHeaderLength = 12;

    HeaStream() : FileStream(1'000'000'000) {}

private:
    void createCaptureFrames() override;
    void distributeFrame(const CaptureFrame& frame, TapPortSet& ports) override { ports.addFrameToNamedPort(frame); }
};

}  // namespace netsim
