/*
 * Range checks for IPv4 and UDP header fields, and the setters that apply them. Each setter calls
 * its field's validateValue before storing, so an out-of-range value throws and the stored field
 * keeps its previous value. Values arrive as uint32_t, so an input too wide for the field is
 * caught before it is narrowed to the member's type. Messages name the field and use kIPv4File or
 * kUdpFile for the header they belong to.
 */
#include "simulator/ip/IPv4Header.h"

#include "common/Exception.h"

namespace netsim {
namespace {
constexpr const char* kIPv4File = "simulator/IPv4_Datagram";
constexpr const char* kUdpFile = "simulator/UDP_Datagram";
}  // namespace

void IHL_Field::validateValue(uint32_t value) {
    // IHL counts 32-bit words, so 5 is the 20-byte header without options. 15 is the largest 4-bit
    // value.
    if (value < 5)
        throw Exception(kIPv4File, "IHL_Field::validateValue", 0,
                        "An IPv4 Internet Header Length (IHL) field value of %u is less than the minimum allowed value "
                        "of 5",
                        value);
    if (value > 15)
        throw Exception(kIPv4File, "IHL_Field::validateValue", 0,
                        "An IPv4 Internet Header Length (IHL) field value of %u is greater than the maximum allowed "
                        "value of 15",
                        value);
}

void DSCP_Field::validateValue(uint32_t value) {
    // 63 is the largest 6-bit value; for example, 46 passes and 64 throws.
    if (value > 63)
        throw Exception(kIPv4File, "DSCP_Field::validateValue", 0,
                        "An IPv4 Differentiated Services Code Point (DSCP) field value of %u is greater than the "
                        "maximum allowed value of 63",
                        value);
}

void ECN_Field::validateValue(uint32_t value) {
    // Two bits, so 0 to 3.
    if (value > 3)
        throw Exception(kIPv4File, "ECN_Field::validateValue", 0,
                        "An IPv4 Explicit Congestion Notification (ECN) field value of %u is greater than the maximum "
                        "allowed value of 3",
                        value);
}

void TotalLengthField::validateValue(uint32_t value) {
    // The total length must at least cover the 20-byte header, so 19 throws and 20 passes.
    if (value < 20)
        throw Exception(kIPv4File, "TotalLengthField::validateValue", 0,
                        "An IPv4 Total Length field value of %u is less than the minimum allowed value of 20", value);
}

void ReservedField::validateValue(uint32_t value) {
    // Any non-zero value throws, so the reserved flag is always stored false.
    if (value > 0)
        throw Exception(kIPv4File, "ReservedField::validateValue", 0,
                        "An IPv4 reserved bit field value of %u is greater than the minimum allowed value of 0", value);
}

void DF_Field::validateValue(uint32_t value) {
    // One-bit flag: only 0 and 1 pass.
    if (value > 1)
        throw Exception(kIPv4File, "DF_Field::validateValue", 0,
                        "An IPv4 Don't Fragment (DF) bit field value of %u is greater than the maximum allowed value of "
                        "1",
                        value);
}

void MF_Field::validateValue(uint32_t value) {
    // One-bit flag: only 0 and 1 pass; a group stays open while this is 1.
    if (value > 1)
        throw Exception(kIPv4File, "MF_Field::validateValue", 0,
                        "An IPv4 More Fragments (MF) bit field value of %u is greater than the maximum allowed value of "
                        "1",
                        value);
}

void FragmentOffsetField::validateValue(uint32_t bytes) {
    // The model holds bytes, and the wire holds 8-byte units. 1480 passes as 185 units; 1481
    // throws.
    if (bytes % 8 != 0)
        throw Exception(kIPv4File, "FragmentOffsetField::validateValue", 0,
                        "An IPv4 Fragment Offset field value of %u is not a multiple of 8", bytes);
}

void LengthField::validateValue(uint32_t value) {
    // 0 passes as "no length given". 1 to 7 throw because they cannot hold the 8-byte UDP header.
    if (value >= 1 && value < 8)
        throw Exception(kUdpFile, "LengthField::validateValue", 0,
                        "A non-zero UDP datagram Length field value of %u is less than the minimum allowed value of 8",
                        value);
    if (value > kMaximum)
        throw Exception(kUdpFile, "LengthField::validateValue", 0,
                        "A UDP datagram Length field value of %u is greater than the maximum allowed value of 65,515",
                        value);
}

void IPv4Header::setIhl(uint32_t value) {
    IHL_Field::validateValue(value);
    // After validation the value fits in 4 bits, so narrowing to uint8_t loses nothing.
    ihl_ = static_cast<uint8_t>(value);
}

void IPv4Header::setDscp(uint32_t value) {
    DSCP_Field::validateValue(value);
    dscp_ = static_cast<uint8_t>(value);
}

void IPv4Header::setEcn(uint32_t value) {
    ECN_Field::validateValue(value);
    ecn_ = static_cast<uint8_t>(value);
}

void IPv4Header::setTotalLength(uint32_t value) {
    TotalLengthField::validateValue(value);
    totalLength_ = static_cast<uint16_t>(value);
}

void IPv4Header::setReserved(uint32_t value) {
    ReservedField::validateValue(value);
    // Stored as a bool; validation has already restricted the value to 0.
    reserved_ = value != 0;
}

void IPv4Header::setDf(uint32_t value) {
    DF_Field::validateValue(value);
    df_ = value != 0;
}

void IPv4Header::setMf(uint32_t value) {
    MF_Field::validateValue(value);
    // Stored as a bool after validation limits it to 0 or 1.
    mf_ = value != 0;
}

void IPv4Header::setFragmentOffset(uint32_t bytes) {
    FragmentOffsetField::validateValue(bytes);
    // The offset is kept in bytes, not in 8-byte wire units.
    fragmentOffset_ = static_cast<uint16_t>(bytes);
}

void UdpHeader::setLength(uint32_t value) {
    LengthField::validateValue(value);
    // After validation the value is at most kMaximum, which fits in uint16_t.
    length_ = static_cast<uint16_t>(value);
}

}  // namespace netsim
