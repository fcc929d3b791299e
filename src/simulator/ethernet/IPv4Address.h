#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "simulator/ethernet/MacAddress.h"

namespace netsim {

// Four bytes in network order. The classful structure (netid, hostid) is what decides
// whether an address may be given to a host port.
class IPv4Address {
public:
    enum class AddressClass : uint8_t { A, B, C, D, E };

    IPv4Address() = default;
    explicit IPv4Address(const std::array<uint8_t, 4>& bytes) : bytes_(bytes) {}

    // Exactly four '.'-separated unsigned decimals of at most 255.
    static IPv4Address fromString(const std::string& text);
    std::string toString() const;

    const std::array<uint8_t, 4>& bytes() const { return bytes_; }
    uint32_t value() const {
        return static_cast<uint32_t>(bytes_[0]) << 24 | static_cast<uint32_t>(bytes_[1]) << 16 |
               static_cast<uint32_t>(bytes_[2]) << 8 | bytes_[3];
    }
    AddressClass addressClass() const;
    bool isMulticast() const { return addressClass() == AddressClass::D; }

    // Classes D and E have neither; asking for them fails.
    uint32_t extractNetid() const;
    uint32_t extractHostid() const;

    // The rules for an address given to an end device's port, in this order: class D, class E,
    // all-ones hostid, zero hostid, zero netid.
    void validate() const;

    // 01:00:5e followed by the low 23 bits of a group address.
    MacAddress multicastMacAddress() const;

    friend bool operator==(const IPv4Address&, const IPv4Address&) = default;

protected:
    std::array<uint8_t, 4> bytes_{};
};

// A group address that is put together byte by byte.
class IPv4MulticastAddress : public IPv4Address {
public:
    using IPv4Address::IPv4Address;
    void setByte(std::size_t index, uint8_t value) { bytes_.at(index) = value; }
};

}  // namespace netsim
