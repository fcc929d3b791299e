/*
 * Drives PacketCounterManager directly, without a network. Frames builds Ethernet frames from
 * pools with opaque, PTP or IPv4 payloads and optional VLAN and redundancy tags, and each manager
 * is configured from a list of counter type names. A frame goes through inspect, then report
 * writes one row per configured counter into RecordingSink, and the tests compare those rows with
 * the ones they expect. Configuration errors come out as exceptions from createPacketCounter and
 * are read through messageOf. Frames must outlive every inspection of its frames, because its
 * destructor releases them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "simulator/ModelLoad.h"
#include "simulator/counters/PacketCounterManager.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/timesync/PtpMessagePayload.h"

// The spotters of one manager against frames as the network carries them: typed payloads,
// VLAN and redundancy tags, fragments.
namespace netsim::test {
namespace {

// Holds the arguments of one savePacketCounter call; the defaulted equality lets a whole vector of
// rows be compared in one EXPECT_EQ.
struct CounterRow {
    std::string resource;
    std::string type;
    uint64_t count;
    bool operator==(const CounterRow&) const = default;
};

class RecordingSink final : public NoPersistence {
public:
    // Rows are appended in call order, so an expected vector must list counters in the order
    // report writes them.
    void savePacketCounter(const std::string& resource, const std::string& type, uint64_t count) override {
        rows.push_back({resource, type, count});
    }
    std::vector<CounterRow> rows;
};

// Counters are created in list order; an unknown or colliding type throws from
// createPacketCounter, which ConfigurationErrors relies on.
PacketCounterManager managerOf(const std::vector<std::string>& types) {
    PacketCounterManager manager;
    for (const std::string& type : types) manager.createPacketCounter(type);
    return manager;
}

// Every counter of one side can hold at once: the gPTP ones exclude their PTP twins.
const std::vector<std::string> kEthernetLevel = {
    "IPv4 Datagram",          "UDP Datagram",          "gPTP Message",
    "gPTP Sync Message",      "gPTP Follow_Up Message", "gPTP Announce Message",
    "gPTP Peer_Delay_Req Message", "gPTP Peer_Delay_Resp Message",
    "gPTP Peer_Delay_Resp_Follow_Up Message", "PROFINET RT Frame"};
// These PTP types collide with their gPTP twins, so they need a second manager. Delay_Req and
// Delay_Resp have no gPTP counterpart in the first list.
const std::vector<std::string> kPtpOverUdp = {"PTP Message",           "PTP Sync Message",
                                              "PTP Follow_Up Message", "PTP Delay_Req Message",
                                              "PTP Delay_Resp Message", "PTP Announce Message"};

// Builds the frames of the cases and frees them with the pools.
class Frames {
public:
    EthernetFrame* opaque(uint16_t etherType, uint64_t payloadBytes) {
        // payloadBytes is turned into bits, the unit create takes for a bare payload.
        return keep(frames_.create(names(), 6, source_, target_, etherType, 8 * payloadBytes));
    }
    EthernetFrame* ptp(PtpMessageType type) {
        // The payload is a pooled PtpMessage of the given type under kPtpEtherType, so the
        // counters can read its message type.
        return keep(frames_.create(names(), 1, source_, target_, kPtpEtherType, ptp_.create(PtpMessage(type))));
    }
    // An IPv4 datagram of the protocol, whole or a fragment, without a UDP datagram to go
    // with it: as a captured fragment after the first one arrives.
    EthernetFrame* ipv4(uint8_t protocol, bool mf, uint32_t fragmentOffset) {
        IPv4Datagram* datagram = datagrams_.createIPv4Datagram();
        // The last argument is nullptr, so no upper-layer datagram is attached; mf and
        // fragmentOffset alone mark the datagram as whole or as a fragment.
        datagram->set(1500, protocol, 0, 1, mf, fragmentOffset, nullptr);
        return keep(frames_.create(names(), 6, source_, target_, 0x0800, datagram));
    }

    // The destructor body runs before the pool members are destroyed, so every kept frame goes
    // back to its pool while the pools still exist.
    ~Frames() {
        for (EthernetFrame* frame : kept_) frame->release();
    }

private:
    const FrameNames& names() { return frames_.names("F"); }
    // Records the frame for the destructor, so callers never release the frames themselves.
    EthernetFrame* keep(EthernetFrame* frame) {
        kept_.push_back(frame);
        return frame;
    }

    PtpMessagePool ptp_;
    DatagramPool datagrams_;
    FramePool frames_;
    std::vector<EthernetFrame*> kept_;
    MacAddress source_ = MacAddress({0x02, 0, 0, 0, 0, 0x01});
    MacAddress target_ = MacAddress({0x01, 0x80, 0xC2, 0, 0, 0x0E});
};

void tagged(EthernetFrame* frame) { frame->setVlanTag(10, 7); }
void redundancyTagged(EthernetFrame* frame) { frame->setRedundancyTag(17); }
// VLAN first, then redundancy. FrameTest shows that, in this order, the redundancy tag stands
// ahead of the VLAN tag, so the counters must look past both tags.
void bothTags(EthernetFrame* frame) {
    frame->setVlanTag(10, 7);
    frame->setRedundancyTag(17);
}

TEST(PacketCounterTest, EachFrameCountsOnceAtEveryLevelItReaches) {
    struct Case {
        const char* label;
        std::function<EthernetFrame*(Frames&)> frame;
        std::set<std::string> counted;  // every other counter stays at 0
    };
    // The PTP-over-UDP manager stays at 0 in every case, because no frame here carries PTP inside
    // a UDP datagram. A later UDP fragment still counts as a UDP datagram although it holds no UDP
    // header, and EtherType 0x88B5 matches no configured counter.
    const std::vector<Case> cases = {
        {"an IPDU directly in Ethernet", [](Frames& f) { return f.opaque(0x88B5, 8); }, {}},
        {"IPv4 of an unread payload", [](Frames& f) { return f.opaque(0x0800, 100); }, {"IPv4 Datagram"}},
        {"IPv4, experimental protocol", [](Frames& f) { return f.ipv4(253, false, 0); }, {"IPv4 Datagram"}},
        {"UDP, whole", [](Frames& f) { return f.ipv4(17, false, 0); }, {"IPv4 Datagram", "UDP Datagram"}},
        {"UDP, first fragment", [](Frames& f) { return f.ipv4(17, true, 0); }, {"IPv4 Datagram", "UDP Datagram"}},
        {"UDP, later fragment: no UDP header to read",
         [](Frames& f) { return f.ipv4(17, true, 1480); }, {"IPv4 Datagram", "UDP Datagram"}},
        {"UDP, last fragment", [](Frames& f) { return f.ipv4(17, false, 2960); }, {"IPv4 Datagram", "UDP Datagram"}},
        {"PROFINET RT", [](Frames& f) { return f.opaque(0x8892, 40); }, {"PROFINET RT Frame"}},
        {"gPTP of an unread payload", [](Frames& f) { return f.opaque(0x88F7, 44); }, {"gPTP Message"}},
        {"gPTP Sync", [](Frames& f) { return f.ptp(PtpMessageType::Sync); }, {"gPTP Message", "gPTP Sync Message"}},
        {"gPTP Follow_Up", [](Frames& f) { return f.ptp(PtpMessageType::Follow_Up); },
         {"gPTP Message", "gPTP Follow_Up Message"}},
        {"gPTP Announce", [](Frames& f) { return f.ptp(PtpMessageType::Announce); },
         {"gPTP Message", "gPTP Announce Message"}},
        {"gPTP Pdelay_Req", [](Frames& f) { return f.ptp(PtpMessageType::Pdelay_Req); },
         {"gPTP Message", "gPTP Peer_Delay_Req Message"}},
        {"gPTP Pdelay_Resp", [](Frames& f) { return f.ptp(PtpMessageType::Pdelay_Resp); },
         {"gPTP Message", "gPTP Peer_Delay_Resp Message"}},
        {"gPTP Pdelay_Resp_Follow_Up", [](Frames& f) { return f.ptp(PtpMessageType::Pdelay_Resp_Follow_Up); },
         {"gPTP Message", "gPTP Peer_Delay_Resp_Follow_Up Message"}},
        {"end-to-end Delay_Req over Ethernet: no gPTP message type", [](Frames& f) {
             // Delay_Req has no gPTP counter of its own, so only gPTP Message rises.
             return f.ptp(PtpMessageType::Delay_Req); }, {"gPTP Message"}},
        {"gPTP Sync, VLAN-tagged", [](Frames& f) {
             EthernetFrame* frame = f.ptp(PtpMessageType::Sync);
             tagged(frame);
             return frame;
         }, {"gPTP Message", "gPTP Sync Message"}},
        {"gPTP Sync, redundancy-tagged", [](Frames& f) {
             EthernetFrame* frame = f.ptp(PtpMessageType::Sync);
             redundancyTagged(frame);
             return frame;
         }, {"gPTP Message", "gPTP Sync Message"}},
        {"UDP with both tags", [](Frames& f) {
             EthernetFrame* frame = f.ipv4(17, false, 0);
             bothTags(frame);
             return frame;
         }, {"IPv4 Datagram", "UDP Datagram"}},
        {"PROFINET RT with both tags", [](Frames& f) {
             EthernetFrame* frame = f.opaque(0x8892, 40);
             bothTags(frame);
             return frame;
         }, {"PROFINET RT Frame"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh Frames per case releases each case's frames before the next case builds new
        // ones.
        Frames frames;
        EthernetFrame* frame = c.frame(frames);
        PacketCounterManager ethernet = managerOf(kEthernetLevel);
        PacketCounterManager udp = managerOf(kPtpOverUdp);
        // Both managers inspect the same frame, one with the Ethernet-level types and one with the
        // PTP-over-UDP types.
        ethernet.inspect(*frame);
        udp.inspect(*frame);

        RecordingSink sink;
        // The resource names only label the rows, which keeps the two managers' rows apart.
        ethernet.report("SW1.P1.II.Rx", sink);
        udp.report("SW1.P1.EI.Tx", sink);
        std::vector<CounterRow> expected;
        // set::count gives 0 or 1, so a listed type expects a count of 1 and every other
        // configured counter a row with 0, in configuration order.
        for (const std::string& type : kEthernetLevel) expected.push_back({"SW1.P1.II.Rx", type, c.counted.count(type)});
        for (const std::string& type : kPtpOverUdp) expected.push_back({"SW1.P1.EI.Tx", type, c.counted.count(type)});
        EXPECT_EQ(sink.rows, expected);
    }
}

// A counter counts from where it sits in the tree, whatever else is configured: a Sync counter
// alone still sees Syncs, a UDP counter alone still sees datagrams.
TEST(PacketCounterTest, ALoneCounterDeepInTheTreeStillCounts) {
    Frames frames;
    EthernetFrame* sync = frames.ptp(PtpMessageType::Sync);
    EthernetFrame* followUp = frames.ptp(PtpMessageType::Follow_Up);
    EthernetFrame* udp = frames.ipv4(17, false, 0);
    PacketCounterManager syncs = managerOf({"gPTP Sync Message"});
    PacketCounterManager datagrams = managerOf({"UDP Datagram"});
    // The frames arrive as Sync, Follow_Up, Sync, UDP, so the Sync counter should reach 2 and the
    // UDP counter 1, with no gPTP Message or IPv4 counter configured above them.
    for (EthernetFrame* frame : {sync, followUp, sync, udp}) {
        syncs.inspect(*frame);
        datagrams.inspect(*frame);
    }
    // count is read by the enum value, not by the configured name.
    EXPECT_EQ(syncs.count(PacketCounterType::GptpSyncMessage), 2u);
    EXPECT_EQ(datagrams.count(PacketCounterType::UdpDatagram), 1u);
}

TEST(PacketCounterTest, ConfigurationErrors) {
    struct Case {
        std::vector<std::string> types;
        const char* message;
    };
    // Type names match exactly, case included, so "ipv4 datagram" is unknown. A PTP type and its
    // gPTP twin collide, as does the same type given twice, and the message names the shared type.
    const Case cases[] = {
        {{"Sync"}, "Invalid Packet Counter PDU type: 'Sync'"},
        {{"ipv4 datagram"}, "Invalid Packet Counter PDU type: 'ipv4 datagram'"},
        {{"gPTP Sync Message", "PTP Sync Message"}, "A packet counter for PTP Sync already exists\n"},
        {{"PTP Message", "gPTP Message"}, "A packet counter for PTP PTP Message already exists\n"},
        {{"UDP Datagram", "PTP Announce Message", "gPTP Announce Message"},
         "A packet counter for PTP Announce already exists\n"},
        {{"IPv4 Datagram", "IPv4 Datagram"}, "A packet counter for PTP IPv4 Datagram already exists\n"},
        // Same message type, different short names: both accepted.
        {{"PTP Follow_Up Message", "gPTP Peer_Delay_Resp_Follow_Up Message", "PTP Delay_Req Message",
          "gPTP Peer_Delay_Req Message"},
         ""},
    };
    // The last type of each list labels a failure; an empty message means every type was accepted.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { managerOf(c.types); }), c.message) << c.types.back();
}

}  // namespace
}  // namespace netsim::test
