/*
 * Counts the frames of one transmitter or receiver by protocol level. createPacketCounter turns
 * each configured type text into a kind, refuses a repeated short name and widens how deep frames
 * are looked into. inspect walks each frame from its EtherType through IPv4, the UDP port and the
 * PTP messageType, adding one per level reached. report writes the configured counters' counts to
 * the sink. attachPacketCounters makes one manager per port side that has types configured.
 */
#include "simulator/counters/PacketCounterManager.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "common/Exception.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetReceiver.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/PacketCounterManager";

constexpr uint16_t kIPv4EtherType = 0x0800;
constexpr uint16_t kProfinetRTEtherType = 0x8892;
constexpr uint16_t kPtpEventPort = 319;
constexpr uint16_t kPtpGeneralPort = 320;

// Both range checks rely on each level's message types sitting contiguously in the enum; a type
// added outside its range would not turn on message-type inspection.
bool isPtpMessageLevel(PacketCounterType type) {
    return type >= PacketCounterType::PtpSyncMessage && type <= PacketCounterType::PtpAnnounceMessage;
}
bool isGptpMessageLevel(PacketCounterType type) {
    return type >= PacketCounterType::GptpSyncMessage && type <= PacketCounterType::GptpPdelayRespFollowUpMessage;
}

}  // namespace

void PacketCounterManager::createPacketCounter(const std::string& typeName) {
    const PacketCounterKind* kind = findPacketCounterKind(typeName);
    if (kind == nullptr)
        throw Exception(kFile, "PacketCounterManager::createPacketCounter", 0, "Invalid Packet Counter PDU type: '%s'",
                        typeName.c_str());
    // The check runs before the push, so a refused counter leaves the manager unchanged.
    verifyCounterUniqness(*kind);
    counters_.push_back(kind);
    const PacketCounterType type = kind->type;
    // These flags only ever turn on, and each deeper flag implies the shallower ones. Configuring
    // "PTP Sync Message" sets inspectPtpTypes_, then inspectPtpOverUdp_, then inspectUdp_, so IPv4
    // frames are followed down to the message type. gPTP needs no chain because inspect reaches it
    // straight from the EtherType.
    inspectPtpTypes_ = inspectPtpTypes_ || isPtpMessageLevel(type);
    inspectPtpOverUdp_ = inspectPtpOverUdp_ || inspectPtpTypes_ || type == PacketCounterType::PtpMessage;
    inspectUdp_ = inspectUdp_ || inspectPtpOverUdp_ || type == PacketCounterType::UdpDatagram;
    inspectGptpTypes_ = inspectGptpTypes_ || isGptpMessageLevel(type);
}

void PacketCounterManager::verifyCounterUniqness(const PacketCounterKind& kind) const {
    // Short names are compared, not types, so "PTP Message" collides with "gPTP Message" and "PTP
    // Sync Message" collides with "gPTP Sync Message".
    for (const PacketCounterKind* existing : counters_)
        if (std::string_view(existing->shortName) == kind.shortName)
            throw Exception(kFile, "PacketCounterManager::verifyCounterUniqness", 0,
                            "A packet counter for PTP %s already exists\n", kind.shortName);
}

// The EtherType that names the payload is the one right before it, past any redundancy tag
// and VLAN tag the frame carries.
void PacketCounterManager::inspect(const EthernetFrame& frame) {
    // Finds the first payload field. A frame without one, or one whose payload is its first field,
    // has no EtherType before the payload and counts nothing.
    std::size_t index = 0;
    while (index < frame.fieldCount() && frame.field(index).kind != FieldKind::Payload) ++index;
    if (index == 0 || index == frame.fieldCount()) return;
    const EthernetFrameField& type = frame.field(index - 1);
    if (type.kind != FieldKind::EtherTypeLength) return;
    const EthernetFramePayload* payload = frame.field(index).payload;
    switch (type.value) {
    // gPTP travels directly over Ethernet, so every frame of this EtherType counts as "gPTP
    // Message" before its message type is looked at.
    case kPtpEtherType:
        add(PacketCounterType::GptpMessage);
        if (inspectGptpTypes_) countMessageType(payload, &gptpMessageTypeCounter);
        break;
    case kIPv4EtherType:
        add(PacketCounterType::IPv4Datagram);
        if (inspectUdp_) inspectIPv4(payload);
        break;
    case kProfinetRTEtherType:
        add(PacketCounterType::ProfinetRTFrame);
        break;
    default:
        break;
    }
}

// Only a datagram's first fragment starts with the UDP header: later fragments count as UDP by
// their protocol but have no port to tell PTP by.
void PacketCounterManager::inspectIPv4(const EthernetFramePayload* payload) {
    // Guards against a frame whose EtherType says IPv4 but whose payload is absent or of another
    // kind.
    if (payload == nullptr || !payload->isIPv4Datagram()) return;
    const auto& datagram = static_cast<const IPv4Datagram&>(*payload);
    if (datagram.protocol() != IPv4Header::kProtocolUdp) return;
    add(PacketCounterType::UdpDatagram);
    // Every UDP fragment has been counted by this point. Only a first fragment that holds its
    // datagram goes on to the port check.
    if (!inspectPtpOverUdp_ || datagram.fragmentOffset() != 0 || datagram.datagram() == nullptr) return;
    const UdpDatagram& udp = *datagram.datagram();
    const uint16_t port = udp.header().destinationPort();
    // Only the destination port decides: 319 or 320 makes the datagram a PTP message.
    if (port != kPtpEventPort && port != kPtpGeneralPort) return;
    add(PacketCounterType::PtpMessage);
    if (inspectPtpTypes_) countMessageType(udp.payload(), &ptpMessageTypeCounter);
}

void PacketCounterManager::countMessageType(const EthernetFramePayload* payload,
                                            const PacketCounterKind* (*counterOf)(uint8_t)) {
    if (payload == nullptr || payload->kind() != PayloadKind::PtpMessage) return;
    const auto& message = static_cast<const PtpMessagePayload&>(*payload);
    // Masks to the low nibble. For example, a value of 0x1B gives 0xB, which both maps count as
    // Announce.
    const uint8_t messageType = static_cast<uint8_t>(message.message().messageType()) & 0x0F;
    if (const PacketCounterKind* counter = counterOf(messageType)) add(counter->type);
}

void PacketCounterManager::report(const std::string& resourceName, ISimulationPersistence& sink) const {
    for (const PacketCounterKind* counter : counters_) {
        std::fflush(stdout);
        sink.savePacketCounter(resourceName, counter->typeName, count(counter->type));
    }
}

void attachPacketCounters(EthernetPort& port) {
    // Yields an empty pointer for a side with no types, so that side gets no manager. An invalid
    // or duplicate type throws, and the partly built manager is freed by its unique_ptr.
    auto build = [](const std::vector<std::string>& types) {
        std::unique_ptr<PacketCounterManager> manager;
        if (types.empty()) return manager;
        manager = std::make_unique<PacketCounterManager>();
        for (const std::string& type : types) manager->createPacketCounter(type);
        return manager;
    };
    if (auto egress = build(port.egressPacketCounterTypes()))
        port.egressInterface().transmitter().setPacketCounters(std::move(egress));
    if (auto ingress = build(port.ingressPacketCounterTypes()))
        port.ingressInterface().receiver().setPacketCounters(std::move(ingress));
}

}  // namespace netsim
