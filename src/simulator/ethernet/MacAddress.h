#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace netsim {

// Six octets, written "%02x:%02x:%02x:%02x:%02x:%02x".
class MacAddress {
public:
    MacAddress() = default;
    explicit MacAddress(const std::array<uint8_t, 6>& octets) : octets_(octets) {}

    static MacAddress broadcast() { return MacAddress({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}); }
    // Six hexadecimal octets of one or two digits separated by ':'; false on anything else.
    static bool parse(const std::string& text, MacAddress& address);

    const std::array<uint8_t, 6>& octets() const { return octets_; }
    uint64_t value() const {
        uint64_t v = 0;
        for (uint8_t octet : octets_) v = (v << 8) | octet;
        return v;
    }
    bool isBroadcast() const { return value() == 0xFFFFFFFFFFFFULL; }
    std::string toString() const;

    friend bool operator==(const MacAddress&, const MacAddress&) = default;

private:
    std::array<uint8_t, 6> octets_{};
};

}  // namespace netsim
