#pragma once

#include <cstdint>

#include "simulator/ethernet/IPv4Address.h"

namespace netsim {

// The header fields of RFC 791 without options and of the UDP header, with the value rules
// that datagrams built by the engine and datagrams read from captures both go through. Each
// field class names its display name and wire width; the values live in the header structs
// below, so a datagram's header is one flat block that pooling reuses as it is.
struct VersionField {
    static constexpr const char* kDisplayName = "Version";
    static constexpr unsigned kBits = 4;
};
struct IHL_Field {
    static constexpr const char* kDisplayName = "IHL";
    static constexpr unsigned kBits = 4;
    static void validateValue(uint32_t value);
};
struct DSCP_Field {
    static constexpr const char* kDisplayName = "DSCP";
    static constexpr unsigned kBits = 6;
    static void validateValue(uint32_t value);
};
struct ECN_Field {
    static constexpr const char* kDisplayName = "ECN";
    static constexpr unsigned kBits = 2;
    static void validateValue(uint32_t value);
};
struct TotalLengthField {
    static constexpr const char* kDisplayName = "TotalLength";
    static constexpr unsigned kBits = 16;
    static void validateValue(uint32_t value);
};
struct IdentificationField {
    static constexpr const char* kDisplayName = "Identification";
    static constexpr unsigned kBits = 16;
};
struct ReservedField {
    static constexpr const char* kDisplayName = "Reserved";
    static constexpr unsigned kBits = 1;
    static void validateValue(uint32_t value);
};
struct DF_Field {
    static constexpr const char* kDisplayName = "DF";
    static constexpr unsigned kBits = 1;
    static void validateValue(uint32_t value);
};
struct MF_Field {
    static constexpr const char* kDisplayName = "MF";
    static constexpr unsigned kBits = 1;
    static void validateValue(uint32_t value);
};
// Thirteen bits on the wire in units of 8 bytes; the model holds the offset in bytes.
struct FragmentOffsetField {
    static constexpr const char* kDisplayName = "FragmentOffset";
    static constexpr unsigned kBits = 13;
    static void validateValue(uint32_t bytes);
};
struct TTL_Field {
    static constexpr const char* kDisplayName = "TTL";
    static constexpr unsigned kBits = 8;
};
struct ProtocolField {
    static constexpr const char* kDisplayName = "Protocol";
    static constexpr unsigned kBits = 8;
};
struct HeaderChecksumField {
    static constexpr const char* kDisplayName = "HeaderChecksum";
    static constexpr unsigned kBits = 16;
};
struct SourceIPAddressField {
    static constexpr const char* kDisplayName = "SourceIPAddress";
    static constexpr unsigned kBits = 32;
};
struct DestinationIPAddressField {
    static constexpr const char* kDisplayName = "DestinationIPAddress";
    static constexpr unsigned kBits = 32;
};

struct SourcePortField {
    static constexpr const char* kDisplayName = "SourcePort";
    static constexpr unsigned kBits = 16;
};
struct DestinationPortField {
    static constexpr const char* kDisplayName = "DestinationPort";
    static constexpr unsigned kBits = 16;
};
// 0 is accepted (no length given); 1 to 7 cannot hold the UDP header itself.
struct LengthField {
    static constexpr const char* kDisplayName = "Length";
    static constexpr unsigned kBits = 16;
    static constexpr uint32_t kMaximum = 65515;
    static void validateValue(uint32_t value);
};
struct ChecksumField {
    static constexpr const char* kDisplayName = "Checksum";
    static constexpr unsigned kBits = 16;
};

// An IPv4 header. The setters validate; fields the engine never reads (TTL, checksum,
// source address) stay 0 in simulated datagrams.
class IPv4Header {
public:
    static constexpr uint32_t kBytes = 20;
    static constexpr uint8_t kProtocolUdp = 17;
    static constexpr uint8_t kProtocolExperimental = 253;

    uint8_t version() const { return 4; }
    uint8_t ihl() const { return ihl_; }
    uint8_t dscp() const { return dscp_; }
    uint8_t ecn() const { return ecn_; }
    uint16_t totalLength() const { return totalLength_; }
    uint16_t identification() const { return identification_; }
    bool reserved() const { return reserved_; }
    bool df() const { return df_; }
    bool mf() const { return mf_; }
    uint16_t fragmentOffset() const { return fragmentOffset_; }
    uint8_t ttl() const { return ttl_; }
    uint8_t protocol() const { return protocol_; }
    uint16_t headerChecksum() const { return headerChecksum_; }
    const IPv4Address& source() const { return source_; }
    const IPv4Address& destination() const { return destination_; }

    void setIhl(uint32_t value);
    void setDscp(uint32_t value);
    void setEcn(uint32_t value);
    void setTotalLength(uint32_t value);
    void setIdentification(uint16_t value) { identification_ = value; }
    void setReserved(uint32_t value);
    void setDf(uint32_t value);
    void setMf(uint32_t value);
    void setFragmentOffset(uint32_t bytes);
    void setTtl(uint8_t value) { ttl_ = value; }
    void setProtocol(uint8_t value) { protocol_ = value; }
    void setHeaderChecksum(uint16_t value) { headerChecksum_ = value; }
    void setSource(const IPv4Address& address) { source_ = address; }
    void setDestination(const IPv4Address& address) { destination_ = address; }

private:
    uint8_t ihl_ = 5;
    uint8_t dscp_ = 0;
    uint8_t ecn_ = 0;
    uint16_t totalLength_ = kBytes;
    uint16_t identification_ = 0;
    bool reserved_ = false;
    bool df_ = false;
    bool mf_ = false;
    uint16_t fragmentOffset_ = 0;
    uint8_t ttl_ = 0;
    uint8_t protocol_ = kProtocolUdp;
    uint16_t headerChecksum_ = 0;
    IPv4Address source_;
    IPv4Address destination_;
};

// A UDP header; ports and checksum stay 0 in simulated datagrams.
class UdpHeader {
public:
    static constexpr uint32_t kBytes = 8;

    uint16_t sourcePort() const { return sourcePort_; }
    uint16_t destinationPort() const { return destinationPort_; }
    uint16_t length() const { return length_; }
    uint16_t checksum() const { return checksum_; }

    void setSourcePort(uint16_t value) { sourcePort_ = value; }
    void setDestinationPort(uint16_t value) { destinationPort_ = value; }
    void setLength(uint32_t value);
    void setChecksum(uint16_t value) { checksum_ = value; }

private:
    uint16_t sourcePort_ = 0;
    uint16_t destinationPort_ = 0;
    uint16_t length_ = 0;
    uint16_t checksum_ = 0;
};

}  // namespace netsim
