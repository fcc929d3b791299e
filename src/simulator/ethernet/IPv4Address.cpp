/*
 * Parses, classifies and checks IPv4 addresses by the classful rules. fromString splits the text
 * at dots and converts each piece to a byte. addressClass reads the leading bits of the first
 * byte, and extractNetid and extractHostid split the address by that class. validate uses those
 * parts to refuse addresses unfit for a host port, and multicastMacAddress maps a group address to
 * an Ethernet group address.
 */
#include "simulator/ethernet/IPv4Address.h"

#include "common/Convert.h"
#include "common/Exception.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/IPv4Address";
}

IPv4Address IPv4Address::fromString(const std::string& text) {
    std::array<uint8_t, 4> bytes{};
    std::size_t start = 0;
    std::size_t part = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // A fifth piece fails on the count before bytes is indexed, so "1.2.3.4.5" throws instead
        // of writing past the array.
        if (part == bytes.size() || !Convert::toUInt8(piece, bytes[part]))
            throw Exception(kFile, "IPv4Address::fromString", 0,
                            "An IPv4 address must be specified as four decimal integers less than or equal to 255 "
                            "separated by decimal points");
        ++part;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Fewer pieces, as in "10.0.1", end the loop with part at three and fail here.
    if (part != bytes.size())
        throw Exception(kFile, "IPv4Address::fromString", 0,
                        "An IPv4 address must be specified as four decimal integers less than or equal to 255 "
                        "separated by decimal points");
    return IPv4Address(bytes);
}

std::string IPv4Address::toString() const { return Convert::octetsToDotted(bytes_[0], bytes_[1], bytes_[2], bytes_[3]); }

IPv4Address::AddressClass IPv4Address::addressClass() const {
    const uint8_t first = bytes_[0];
    // Leading bits of the first byte pick the class: 0 is A, 10 is B, 110 is C, 1110 is D and the
    // rest E; 172 (10101100) is B.
    if ((first & 0x80) == 0) return AddressClass::A;
    if ((first & 0xC0) == 0x80) return AddressClass::B;
    if ((first & 0xE0) == 0xC0) return AddressClass::C;
    if ((first & 0xF0) == 0xE0) return AddressClass::D;
    return AddressClass::E;
}

uint32_t IPv4Address::extractNetid() const {
    switch (addressClass()) {
    // The class bits are masked off: A keeps 7 bits, B 14 and C 21, so 172.16.x.x gives (172 &
    // 0x3F) << 8 | 16 = 44 << 8 | 16 = 11280.
    case AddressClass::A: return bytes_[0] & 0x7Fu;
    case AddressClass::B: return (bytes_[0] & 0x3Fu) << 8 | bytes_[1];
    case AddressClass::C: return (bytes_[0] & 0x1Fu) << 16 | static_cast<uint32_t>(bytes_[1]) << 8 | bytes_[2];
    case AddressClass::D:
        throw Exception(kFile, "IPv4Address::extractNetid", 0, "IPv4 addresses of class D does not contain a netid");
    case AddressClass::E: break;
    }
    throw Exception(kFile, "IPv4Address::extractNetid", 0, "IPv4 addresses of class E does not contain a netid");
}

uint32_t IPv4Address::extractHostid() const {
    switch (addressClass()) {
    // The hostid is the bytes after the netid: three for A, two for B, one for C.
    case AddressClass::A: return value() & 0xFFFFFFu;
    case AddressClass::B: return value() & 0xFFFFu;
    case AddressClass::C: return bytes_[3];
    case AddressClass::D:
        throw Exception(kFile, "IPv4Address::extractHostid", 0, "IPv4 addresses of class D does not contain a hostid");
    case AddressClass::E: break;
    }
    throw Exception(kFile, "IPv4Address::extractHostid", 0, "IPv4 addresses of class E does not contain a hostid");
}

void IPv4Address::validate() const {
    const AddressClass kind = addressClass();
    if (kind == AddressClass::D)
        throw Exception(kFile, "IPv4Address::validate", 0, "Assigning a Host port an IPv4 address of class D is forbidden");
    if (kind == AddressClass::E)
        throw Exception(kFile, "IPv4Address::validate", 0, "Assigning a Host port an IPv4 address of class E is forbidden");
    const uint32_t allOnes = kind == AddressClass::A ? 0xFFFFFFu : kind == AddressClass::B ? 0xFFFFu : 0xFFu;
    const uint32_t hostid = extractHostid();
    if (hostid == allOnes)
        throw Exception(kFile, "IPv4Address::validate", 0,
                        "Assigning a Host port an IPv4 address with hostid consisting of all 1s is forbidden");
    if (hostid == 0)
        throw Exception(kFile, "IPv4Address::validate", 0,
                        "Assigning a Host port an IPv4 address with hostid equal to zero is forbidden");
    if (extractNetid() == 0)
        throw Exception(kFile, "IPv4Address::validate", 0,
                        "Assigning a Host port an IPv4 address with netid equal to zero is forbidden");
}

MacAddress IPv4Address::multicastMacAddress() const {
    return MacAddress({0x01, 0x00, 0x5e, static_cast<uint8_t>(bytes_[1] & 0x7F), bytes_[2], bytes_[3]});
}

}  // namespace netsim
