#pragma once

#include <cstdint>

namespace netsim {

// One captured frame: a view into the bytes of its capture file (which outlive it), its
// capture time and the TAP port it was recorded on. Every frame the readers make holds at
// least a whole Ethernet header (a tagged one when it carries a VLAN tag), so the header
// queries below never read past the captured bytes.
class CaptureFrame {
public:
    static constexpr uint32_t kHeaderLength = 14;
    static constexpr uint32_t kTaggedHeaderLength = 18;
    static constexpr uint16_t kVlanTpid = 0x8100;

    CaptureFrame(const uint8_t* data, uint32_t capturedLength, uint64_t time, uint32_t tapPortId, uint32_t sequence)
        : data_(data), capturedLength_(capturedLength), sequence_(sequence), tapPortId_(tapPortId), time_(time) {}

    // Whether captured bytes of this length (the first ones at data) make a frame: an Ethernet
    // header, four bytes more when its EtherType field holds a VLAN tag.
    static bool holdsEthernetHeader(const uint8_t* data, uint64_t capturedLength) {
        if (capturedLength < kHeaderLength) return false;
        return readEtherType(data + 12) != kVlanTpid || capturedLength >= kTaggedHeaderLength;
    }

    const uint8_t* data() const { return data_; }
    uint32_t capturedLength() const { return capturedLength_; }
    // Numbered from 0 in file order among the frames made.
    uint32_t sequence() const { return sequence_; }
    uint32_t tapPortId() const { return tapPortId_; }

    // The capture time in ticks of the file's resolution; once the file is loaded, counted
    // from its earliest replayed frame.
    uint64_t time() const { return time_; }
    // The same time in seconds; set when the file is loaded.
    double timeStamp() const { return seconds_; }

    uint64_t destinationMac() const { return readMac(data_); }
    uint64_t sourceMac() const { return readMac(data_ + 6); }
    bool isTagged() const { return readEtherType(data_ + 12) == kVlanTpid; }
    // The EtherType behind a captured VLAN tag, which the simulated frame does not keep.
    uint16_t etherType() const { return readEtherType(data_ + (isTagged() ? 16 : 12)); }
    uint32_t payloadOffset() const { return isTagged() ? kTaggedHeaderLength : kHeaderLength; }
    uint32_t payloadLength() const { return capturedLength_ - payloadOffset(); }
    const uint8_t* payload() const { return data_ + payloadOffset(); }

private:
    friend class FileStream;

    static uint16_t readEtherType(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
    static uint64_t readMac(const uint8_t* at) {
        uint64_t value = 0;
        for (int i = 0; i < 6; ++i) value = value << 8 | at[i];
        return value;
    }

    const uint8_t* data_;
    uint32_t capturedLength_;
    uint32_t sequence_;
    uint32_t tapPortId_;
    uint64_t time_;
    double seconds_ = 0.0;
};

}  // namespace netsim
