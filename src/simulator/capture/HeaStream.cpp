#include "simulator/capture/HeaStream.h"

#include <algorithm>
#include <cstring>

#include "common/Exception.h"

namespace netsim {

void HeaStream::createCaptureFrames() {
    const std::vector<uint8_t>& data = bytes();
    const uint64_t size = data.size();
    if (size < 4 || std::memcmp(data.data(), ".HEA", 4) != 0)
        throw Exception("simulator/HeaStream", "HeaStream::createCaptureFrames", 0,
                        "HEA capture file ASCII cookie differs from '.HEA'!");
    const uint64_t endOffset = size >= kFileHeaderLength ? readLittleEndian64(data.data() + 16) : UINT64_MAX;
    if (endOffset == UINT64_MAX)
        throw Exception("simulator/HeaStream", "HeaStream::createCaptureFrames", 0, "HEA-file not valid\n");

    // Records are read up to the end offset, and never past the end of the file.
    const uint64_t limit = std::min(endOffset, size);
    uint64_t record = 0;
    for (uint64_t offset = kFileHeaderLength; offset < endOffset; ++record) {
        if (offset >= limit || limit - offset < kRecordHeaderLength) return dropTruncatedRecord(record, offset);
        const uint8_t* header = data.data() + offset;
        const uint32_t tapPortId = header[1] >> 6;
        const uint32_t capturedLength = (static_cast<uint32_t>(header[2]) | static_cast<uint32_t>(header[3]) << 8) & 0xFFF;
        if (limit - offset - kRecordHeaderLength < capturedLength) return dropTruncatedRecord(record, offset);
        makeFrame(record, offset, offset + kRecordHeaderLength, capturedLength, readLittleEndian64(header + 4), tapPortId);
        // The header and the bytes padded to four: a record of 60 bytes takes 72, one of 61 takes 76.
        offset += (capturedLength + 15) & ~uint64_t{3};
    }
}

}  // namespace netsim
