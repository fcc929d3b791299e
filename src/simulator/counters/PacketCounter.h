#pragma once

#include <cstdint>
#include <string>

namespace netsim {

// What a packet counter counts: one protocol kind, or one message type of PTP over UDP or of
// gPTP directly over Ethernet. The values index the counts of a PacketCounterManager.
enum class PacketCounterType : uint8_t {
    IPv4Datagram,
    UdpDatagram,
    PtpMessage,
    PtpSyncMessage,
    PtpFollowUpMessage,
    PtpDelayReqMessage,
    PtpDelayRespMessage,
    PtpAnnounceMessage,
    GptpMessage,
    GptpSyncMessage,
    GptpFollowUpMessage,
    GptpAnnounceMessage,
    GptpPeerDelayReqMessage,
    GptpPeerDelayRespMessage,
    GptpPdelayRespFollowUpMessage,
    ProfinetRTFrame,
};

constexpr std::size_t kPacketCounterTypeCount = 16;

// A counter type as configured and reported. Counters whose short names agree exclude each
// other in one manager: a PTP and a gPTP counter of the same message, "PTP Message" and
// "gPTP Message".
struct PacketCounterKind {
    PacketCounterType type;
    const char* typeName;   // as configured and as reported
    const char* shortName;  // names the counter in the "already exists" message
};

// The kind of a configured type text; none for a text that names no counter.
const PacketCounterKind* findPacketCounterKind(const std::string& typeName);

// The counter type that counts a PTP message of the messageType (the low nibble of the
// header's first octet) under "PTP Message" (over UDP) or under "gPTP Message" (over
// Ethernet); none for a type that level does not tell apart.
const PacketCounterKind* ptpMessageTypeCounter(uint8_t messageType);
const PacketCounterKind* gptpMessageTypeCounter(uint8_t messageType);

}  // namespace netsim
