#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace netsim {

// Six octets, written "%02x:%02x:%02x:%02x:%02x:%02x". Held as one number (the first octet
// highest), the form frames carry and switch tables hash, so forwarding never rebuilds it.
class MacAddress {
public:
    MacAddress() = default;
    explicit MacAddress(const std::array<uint8_t, 6>& octets) {
        for (uint8_t octet : octets) value_ = (value_ << 8) | octet;
    }
    // The low 48 bits of value.
    static MacAddress fromValue(uint64_t value) {
        MacAddress address;
        address.value_ = value & kMask;
        return address;
    }

    static MacAddress broadcast() { return fromValue(kMask); }
    // Six hexadecimal octets of one or two digits separated by ':'; false on anything else.
    static bool parse(const std::string& text, MacAddress& address);

    std::array<uint8_t, 6> octets() const {
        std::array<uint8_t, 6> octets{};
        for (std::size_t i = 0; i < octets.size(); ++i) octets[i] = static_cast<uint8_t>(value_ >> (40 - 8 * i));
        return octets;
    }
    uint64_t value() const { return value_; }
    bool isBroadcast() const { return value_ == kMask; }
    // A group address (multicast or broadcast): the lowest bit of the first octet.
    bool isGroup() const { return ((value_ >> 40) & 0x01) != 0; }
    std::string toString() const;

    friend bool operator==(const MacAddress&, const MacAddress&) = default;

private:
    static constexpr uint64_t kMask = 0xFFFFFFFFFFFFULL;
    uint64_t value_ = 0;
};

}  // namespace netsim
