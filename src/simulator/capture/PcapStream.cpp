#include "simulator/capture/PcapStream.h"

#include "common/Exception.h"

namespace netsim {

void PcapStream::createCaptureFrames() {
    const std::vector<uint8_t>& data = bytes();
    const uint64_t size = data.size();
    uint32_t magic = size >= kGlobalHeaderLength ? readLittleEndian32(data.data()) : 0;
    if (magic != kMicrosecondMagic && magic != kNanosecondMagic)
        throw Exception("simulator/PcapStream", "PcapStream::createCaptureFrames", 0,
                        "PCAP-file with unsupported format: '%s'", fileName().c_str());
    setResolution(magic == kMicrosecondMagic ? 1'000'000 : 1'000'000'000);

    uint64_t record = 0;
    for (uint64_t offset = kGlobalHeaderLength; offset < size; ++record) {
        if (size - offset < kRecordHeaderLength) return dropTruncatedRecord(record, offset);
        const uint8_t* header = data.data() + offset;
        const uint32_t capturedLength = readLittleEndian32(header + 8);
        if (size - offset - kRecordHeaderLength < capturedLength) return dropTruncatedRecord(record, offset);
        // A fraction of a second or more in the fraction field still counts as that much
        // time, so the order of frames and their time stamps agree.
        const uint64_t time = readLittleEndian32(header) * resolution() + readLittleEndian32(header + 4);
        makeFrame(record, offset, offset + kRecordHeaderLength, capturedLength, time, 0);
        offset += kRecordHeaderLength + capturedLength;
    }
}

}  // namespace netsim
