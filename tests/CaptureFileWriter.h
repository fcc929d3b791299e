#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netsim::test {

// Builds capture files byte by byte, so that tests (and the example's capture) hold exactly
// the records they mean, damaged ones included.

// An Ethernet frame as a capture holds it (no FCS): destination, source, an optional VLAN tag
// (TPID 0x8100, TCI), the EtherType and payload bytes counting up from 0.
inline std::vector<uint8_t> capturedEthernetFrame(uint64_t destination, uint64_t source, uint16_t etherType,
                                                   std::size_t payloadLength,
                                                   std::optional<uint16_t> vlanTci = std::nullopt) {
    std::vector<uint8_t> bytes;
    for (uint64_t mac : {destination, source})
        for (int shift = 40; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(mac >> shift));
    if (vlanTci) {
        bytes.insert(bytes.end(), {0x81, 0x00, static_cast<uint8_t>(*vlanTci >> 8), static_cast<uint8_t>(*vlanTci)});
    }
    bytes.push_back(static_cast<uint8_t>(etherType >> 8));
    bytes.push_back(static_cast<uint8_t>(etherType));
    for (std::size_t i = 0; i < payloadLength; ++i) bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

class CaptureFileWriter {
public:
    // Little-endian numbers of the given byte width (bytes past the eighth are 0).
    CaptureFileWriter& number(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) data_.push_back(i < 8 ? static_cast<char>(value >> (8 * i)) : '\0');
        return *this;
    }
    CaptureFileWriter& raw(const std::vector<uint8_t>& bytes) {
        data_.append(bytes.begin(), bytes.end());
        return *this;
    }
    CaptureFileWriter& raw(const std::string& bytes) {
        data_ += bytes;
        return *this;
    }
    const std::string& bytes() const { return data_; }

    // pcap: the global header with the magic (0xA1B2C3D4 microseconds, 0xA1B23C4D
    // nanoseconds), version 2.4, snap length 65535, link type 1 (Ethernet).
    static CaptureFileWriter pcap(uint32_t magic = 0xA1B2C3D4) {
        CaptureFileWriter file;
        file.number(magic, 4).number(2, 2).number(4, 2).number(0, 4).number(0, 4).number(65535, 4).number(1, 4);
        return file;
    }
    // One pcap record; the captured length field is the frame's size unless given.
    CaptureFileWriter& pcapRecord(uint32_t seconds, uint32_t fraction, const std::vector<uint8_t>& frame,
                                  std::optional<uint32_t> capturedLength = std::nullopt) {
        uint32_t length = capturedLength.value_or(static_cast<uint32_t>(frame.size()));
        number(seconds, 4).number(fraction, 4).number(length, 4).number(frame.size(), 4);
        return raw(frame);
    }

    // HEA: the cookie, twelve unread bytes, the end offset (the file's end when not given,
    // which endHea() fills in), eight unread bytes.
    static CaptureFileWriter hea(std::optional<uint64_t> endOffset = std::nullopt) {
        CaptureFileWriter file;
        file.raw(std::string(".HEA")).number(0, 12).number(endOffset.value_or(0), 8).number(0, 8);
        file.fillEndOffset_ = !endOffset;
        return file;
    }
    // One HEA record: byte 0 unread, the TAP port id in the top two bits of byte 1, the
    // captured length in twelve bits, the time in nanoseconds, the bytes padded to four.
    CaptureFileWriter& heaRecord(uint32_t tapPort, uint64_t nanoseconds, const std::vector<uint8_t>& frame) {
        number(0, 1).number(tapPort << 6, 1).number(frame.size() & 0xFFF, 2).number(nanoseconds, 8).raw(frame);
        while (data_.size() % 4 != 0) data_.push_back('\0');
        if (fillEndOffset_) {
            for (int i = 0; i < 8; ++i) data_[16 + i] = static_cast<char>(static_cast<uint64_t>(data_.size()) >> (8 * i));
        }
        return *this;
    }

private:
    std::string data_;
    bool fillEndOffset_ = false;
};

}  // namespace netsim::test
