#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/counters/PacketCounter.h"
#include "simulator/ethernet/FrameCounters.h"

namespace netsim {

class EthernetFramePayload;
class EthernetPort;
class IPv4Datagram;

// The packet counters of one transmitter or receiver, in configuration order, and the spotters
// that recognise the protocols they count.
//
// The spotters form a fixed tree (IPv4 > UDP > PTP over UDP > message types; gPTP > message
// types; PROFINET RT), so instead of a tree of objects a frame is classified once, top down,
// and each level it reaches adds one to the count of its type: one array indexed by counter
// type, no lookup, no allocation. A level is looked into only when a configured counter sits
// at or below it. Counts of types no counter names are kept but never reported.
class PacketCounterManager final : public FrameCounters {
public:
    // Adds a counter of the configured type text. Fails with "Invalid Packet Counter PDU
    // type: '%s'" for a text that names no counter, and when a counter with the same short
    // name exists (verifyCounterUniqness).
    void createPacketCounter(const std::string& typeName);

    void inspect(const EthernetFrame& frame) override;
    void report(const std::string& resourceName, ISimulationPersistence& sink) const override;

    std::size_t counterCount() const { return counters_.size(); }
    const PacketCounterKind& counter(std::size_t index) const { return *counters_[index]; }
    // What the spotter of the type has recognised so far.
    uint64_t count(PacketCounterType type) const { return counts_[static_cast<std::size_t>(type)]; }

private:
    void verifyCounterUniqness(const PacketCounterKind& kind) const;
    void inspectIPv4(const EthernetFramePayload* payload);
    void countMessageType(const EthernetFramePayload* payload, const PacketCounterKind* (*counterOf)(uint8_t));
    void add(PacketCounterType type) { ++counts_[static_cast<std::size_t>(type)]; }

    std::vector<const PacketCounterKind*> counters_;
    std::array<uint64_t, kPacketCounterTypeCount> counts_{};
    // How deep frames are looked into.
    bool inspectUdp_ = false;           // protocol of IPv4 datagrams
    bool inspectPtpOverUdp_ = false;    // destination port of first fragments
    bool inspectPtpTypes_ = false;      // messageType of PTP over UDP
    bool inspectGptpTypes_ = false;     // messageType of gPTP over Ethernet
};

// Gives the port's transmitter and receiver the counters configured under its EgressInterface
// and IngressInterface elements; a side without any gets none. Fails as createPacketCounter.
void attachPacketCounters(EthernetPort& port);

}  // namespace netsim
