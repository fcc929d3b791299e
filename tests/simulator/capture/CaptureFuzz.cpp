#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/Exception.h"
#include "simulator/capture/CapturedDatagram.h"
#include "simulator/capture/HeaStream.h"
#include "simulator/capture/PcapStream.h"
#include "simulator/timesync/PtpMessage.h"

namespace {

// Reads every byte a replay could read of each frame, so that a frame that points past the
// file's bytes shows up under AddressSanitizer.
uint64_t touchFrames(const netsim::FileStream& stream) {
    uint64_t sum = 0;
    for (std::size_t p = 0; p < stream.tapPorts().size(); ++p) {
        const netsim::DirectedStream& frames = stream.tapPorts().port(p).directedStream();
        uint64_t previous = 0;
        for (const netsim::CaptureFrame& frame : frames.frames()) {
            if (frame.time() < previous) std::abort();  // the replay relies on the order
            previous = frame.time();
            sum += frame.destinationMac() + frame.sourceMac() + frame.etherType();
            for (uint32_t i = 0; i < frame.payloadLength(); ++i) sum += frame.payload()[i];
            // What a replay reads of a captured datagram or PTP message.
            try {
                if (frame.etherType() == 0x0800) {
                    netsim::CapturedDatagram datagram = netsim::CapturedDatagram::read(frame, stream.fileName());
                    sum += datagram.header.totalLength() + (datagram.ptp ? datagram.ptp->sizeInOctets() : 0);
                }
                if (frame.etherType() == netsim::PtpMessage::kEtherType)
                    sum += netsim::PtpMessage::decode({frame.payload(), frame.payloadLength()}).sizeInOctets();
            } catch (const netsim::Exception& e) {
                if (e.message().empty()) std::abort();
            }
        }
    }
    return sum;
}

template <typename Stream>
void readAs(const uint8_t* data, std::size_t size) {
    Stream stream;
    try {
        stream.load("fuzz", std::vector<uint8_t>(data, data + size));
    } catch (const netsim::Exception& e) {
        if (e.message().empty() || e.function().empty()) std::abort();
        return;
    }
    volatile uint64_t sink = touchFrames(stream);
    (void)sink;
}

}  // namespace

// libFuzzer entry: the input is read as a pcap file and as a HEA file. An exception other
// than the engine's escapes and is reported as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAs<netsim::PcapStream>(data, size);
    readAs<netsim::HeaStream>(data, size);
    return 0;
}
