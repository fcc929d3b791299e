/*
 * Holds one counter kind per PacketCounterType and maps a configured type text, or a PTP
 * messageType nibble, to its kind. Lookups by type index the table directly and lookups by text
 * scan it. The two messageType maps pick the PTP-over-UDP rows or the gPTP rows.
 */
#include "simulator/counters/PacketCounter.h"

#include <array>

namespace netsim {
namespace {

using T = PacketCounterType;

// Rows must stay in enum order: kind() indexes this array by the type's value, so a moved row
// would report a count under another row's name.
const std::array<PacketCounterKind, kPacketCounterTypeCount> kKinds = {{
    {T::IPv4Datagram, "IPv4 Datagram", "IPv4 Datagram"},
    {T::UdpDatagram, "UDP Datagram", "UDP Datagram"},
    {T::PtpMessage, "PTP Message", "PTP Message"},
    {T::PtpSyncMessage, "PTP Sync Message", "Sync"},
    {T::PtpFollowUpMessage, "PTP Follow_Up Message", "Follow_Up"},
    {T::PtpDelayReqMessage, "PTP Delay_Req Message", "Delay_Req"},
    {T::PtpDelayRespMessage, "PTP Delay_Resp Message", "Delay_Resp"},
    {T::PtpAnnounceMessage, "PTP Announce Message", "Announce"},
    {T::GptpMessage, "gPTP Message", "PTP Message"},
    {T::GptpSyncMessage, "gPTP Sync Message", "Sync"},
    {T::GptpFollowUpMessage, "gPTP Follow_Up Message", "Follow_Up"},
    {T::GptpAnnounceMessage, "gPTP Announce Message", "Announce"},
    {T::GptpPeerDelayReqMessage, "gPTP Peer_Delay_Req Message", "Peer_Delay_Req"},
    {T::GptpPeerDelayRespMessage, "gPTP Peer_Delay_Resp Message", "Peer_Delay_Resp"},
    {T::GptpPdelayRespFollowUpMessage, "gPTP Peer_Delay_Resp_Follow_Up Message", "Peer_Delay_Resp_Follow_Up"},
    {T::ProfinetRTFrame, "PROFINET RT Frame", "PROFINET RT Frame"},
}};

// No bounds check is made, so every enumerator must stay below kPacketCounterTypeCount.
const PacketCounterKind& kind(T type) { return kKinds[static_cast<std::size_t>(type)]; }

}  // namespace

// The comparison is exact and case-sensitive. For example, "ptp sync message" matches nothing and
// yields nullptr, which createPacketCounter turns into an error.
const PacketCounterKind* findPacketCounterKind(const std::string& typeName) {
    for (const PacketCounterKind& candidate : kKinds)
        if (typeName == candidate.typeName) return &candidate;
    return nullptr;
}

// Sync 0, Delay_Req 1, Follow_Up 8, Delay_Resp 9, Announce 11: the end-to-end messages.
const PacketCounterKind* ptpMessageTypeCounter(uint8_t messageType) {
    // Types not listed here, such as Pdelay_Req 2, return nullptr, so the message is still counted
    // as "PTP Message" but at no finer level.
    switch (messageType) {
    case 0x0: return &kind(T::PtpSyncMessage);
    case 0x1: return &kind(T::PtpDelayReqMessage);
    case 0x8: return &kind(T::PtpFollowUpMessage);
    case 0x9: return &kind(T::PtpDelayRespMessage);
    case 0xB: return &kind(T::PtpAnnounceMessage);
    default: return nullptr;
    }
}

// Sync 0, Pdelay_Req 2, Pdelay_Resp 3, Follow_Up 8, Pdelay_Resp_Follow_Up 10, Announce 11: the
// messages of IEEE 802.1AS with its peer delay mechanism.
const PacketCounterKind* gptpMessageTypeCounter(uint8_t messageType) {
    // Delay_Req 1 and Delay_Resp 9 have no gPTP row and return nullptr here.
    switch (messageType) {
    case 0x0: return &kind(T::GptpSyncMessage);
    case 0x2: return &kind(T::GptpPeerDelayReqMessage);
    case 0x3: return &kind(T::GptpPeerDelayRespMessage);
    case 0x8: return &kind(T::GptpFollowUpMessage);
    case 0xA: return &kind(T::GptpPdelayRespFollowUpMessage);
    case 0xB: return &kind(T::GptpAnnounceMessage);
    default: return nullptr;
    }
}

}  // namespace netsim
