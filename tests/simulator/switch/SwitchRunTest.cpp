#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SwitchNetwork.h"
#include "common/Exception.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/ethernet/SwitchEthernetPort.h"

namespace netsim::test {
namespace {

constexpr double kTolerance = 1e-9;
constexpr double kPropagation = 1e-9;  // a link of the default length
constexpr double kFabric = 1e-8;


std::vector<Row> bufferRows(const NetworkRun& run) {
    return run.results().rows(
        "select r.name, f.max_memory, f.percentage, f.dropped_frame_count, f.transmitted_frame_count "
        "from frame_buffer_utilization f join active_resource r on r.id = f.active_resource_id order by f.rowid");
}

std::vector<Value> buffer(const std::string& name, int64_t capacity, double peak, int64_t dropped, int64_t passed) {
    return {text(name), integer(capacity), real(peak), integer(dropped), integer(passed)};
}

const std::string kVlan1 = vlans(vlan("name=\"V1\" vid=\"1\"", {{"SW1.P1", false}, {"SW1.P2", false}}));

struct OverflowCase {
    const char* label;
    std::string switchAttributes;
    uint32_t payloadBytes;
    int frames;
    const char* inSpeed;
    double frameBytes;
    int64_t blockBytes;
    int64_t capacityBits;
    double peak;
    int64_t passed;
};

// Frames arriving faster than the output port sends them fill its low-priority buffer until
// the next one does not fit: that one is dropped with reason 1 and a 10 ns drop job.
TEST(SwitchRunTest, LowPriorityBufferOverflows) {
    const OverflowCase cases[] = {
        // 145 blocks of 128 bytes; a 1518-byte frame takes 12, so the 13th does not fit.
        {"defaults", "", 1500, 13, "1000000000", 1518, 128, 145 * 128 * 8, 144.0 / 145.0 * 100.0, 12},
        // A 64-byte untagged frame counts 68 bytes: 5 blocks of 16, so a second one exceeds 9.
        {"tag room counted", "blockByteSize=\"16\" lowBufferBlockSize=\"9\"", 46, 2, "100000000", 64, 16, 9 * 16 * 8,
         5.0 / 9.0 * 100.0, 1},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(starNetwork({{c.inSpeed, ""}, {"10000000", ""}}, c.switchAttributes, kVlan1));
        run.unicastTo("H2", 1);
        for (int i = 0; i < c.frames; ++i) run.send(0.0, "H1.P1", c.payloadBytes, "F1", "H2.P1");
        run.run(0.05);

        double speed = std::stod(c.inSpeed);
        double in = transmission(c.frameBytes, speed);
        double delay = SwitchEthernetPort::defaultIngressDelay(static_cast<uint64_t>(speed));
        double dropTime = c.frames * in + kPropagation + delay + kFabric;
        expectRows(run.drops(), {{text("SW1.P2.FBM.LoBuf"), text("F1"), integer(1), real(dropTime)}});
        expectRows(run.jobs("SW1.P2.FBM"), {{text("Drop F1"), real(dropTime), real(dropTime + kFabric)}});
        expectRows(bufferRows(run), {buffer("SW1.P1.FBM.HiBuf", 25 * c.blockBytes * 8, 0.0, 0, 0),
                                     buffer("SW1.P1.FBM.LoBuf", c.capacityBits, 0.0, 0, 0),
                                     buffer("SW1.P2.FBM.HiBuf", 25 * c.blockBytes * 8, 0.0, 0, 0),
                                     buffer("SW1.P2.FBM.LoBuf", c.capacityBits, c.peak, 1, c.passed)});
        EXPECT_EQ(run.received.size(), static_cast<std::size_t>(c.passed));
    }
}

// A buffer of no blocks takes nothing and reports a peak of 0 %.
TEST(SwitchRunTest, EmptyBufferDropsEverything) {
    NetworkRun run(starNetwork({{}, {}}, "lowBufferBlockSize=\"0\"", kVlan1));
    run.unicastTo("H2", 1);
    run.send(0.0, "H1.P1", 46, "F1", "H2.P1");
    run.run(0.01);
    EXPECT_TRUE(run.received.empty());
    auto rows = bufferRows(run);
    ASSERT_EQ(rows.size(), 4u);
    expectRow(rows[3], buffer("SW1.P2.FBM.LoBuf", 0, 0.0, 1, 0));
}

struct BufferChoiceCase {
    const char* label;
    const char* limit;  // attribute of the output port; "" for none
    int32_t pcp;
    bool high;
};

// Traffic classes (by the default four-class table 0 0 1 1 2 2 3 3) below the output port's
// limit use the low-priority buffer, the others the high-priority one.
TEST(SwitchRunTest, TrafficClassLimitChoosesTheBuffer) {
    const BufferChoiceCase cases[] = {
        {"no limit, class 3", "", 7, false},
        {"limit 2, class 1", "trafficClassLimit=\"2\"", 3, false},
        {"limit 2, class 2", "trafficClassLimit=\"2\"", 4, true},
        {"limit 2, class 3", "trafficClassLimit=\"2\"", 7, true},
        {"limit 0, class 0", "trafficClassLimit=\"0\"", 0, true},
    };
    for (const BufferChoiceCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(starNetwork({{}, {"100000000", c.limit}}, "", kVlan1));
        run.unicastTo("H2", 1);
        run.send(0.0, "H1.P1", 46, "F1", "H2.P1", c.pcp, true, 1);
        run.run(0.01);
        auto rows = bufferRows(run);
        ASSERT_EQ(rows.size(), 4u);
        expectRow(rows[2], buffer("SW1.P2.FBM.HiBuf", 25 * 1024, c.high ? 100.0 / 25 : 0.0, 0, c.high ? 1 : 0));
        expectRow(rows[3], buffer("SW1.P2.FBM.LoBuf", 145 * 1024, c.high ? 0.0 : 100.0 / 145, 0, c.high ? 0 : 1));
    }
}

struct FabricOrderCase {
    const char* label;
    int32_t pcpOfB;  // -1: untagged
    std::vector<std::string> order;
};

// Frames that reach the fabric at one instant leave by priority, then by the lower slot id,
// whichever arrived first among equals.
TEST(SwitchRunTest, FabricOrderAtOneInstant) {
    const FabricOrderCase cases[] = {
        {"equal priorities: lower slot first", -1, {"A", "B"}},
        {"higher priority first", 5, {"B", "A"}},
    };
    for (const FabricOrderCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(starNetwork({{}, {}, {}}, "",
                                   vlans(vlan("name=\"V1\" vid=\"1\"", {{"SW1.P1", false}, {"SW1.P2", false}, {"SW1.P3", false}}))));
        run.unicastTo("H3", 2);
        // B (from the port with the higher slot id) is handed over first.
        run.send(0.0, "H2.P1", 42, "B", "H3.P1", c.pcpOfB < 0 ? 0 : c.pcpOfB, c.pcpOfB >= 0, 1);
        run.send(0.0, "H1.P1", 42, "A", "H3.P1");
        run.run(0.01);
        double arrival = transmission(64, 1e8) + kPropagation + 3e-6;
        expectRows(run.jobs("SW1.SwitchFabric"),
                   {{text("SfFwd " + c.order[0]), real(arrival), real(arrival + kFabric)},
                    {text("SfFwd " + c.order[1]), real(arrival + kFabric), real(arrival + 2 * kFabric)}});
        ASSERT_EQ(run.received.size(), 2u);
        EXPECT_EQ(run.received[0].frame, c.order[0]);
        EXPECT_EQ(run.received[1].frame, c.order[1]);
    }
}

struct Seen {
    std::string port;
    bool tagged;
    int vid;
    int pcp;
    double time;
    bool operator==(const Seen& other) const {
        return port == other.port && tagged == other.tagged && vid == other.vid && pcp == other.pcp;
    }
};

// Records what each host receives, tag included.
std::vector<Seen>& watchHosts(NetworkRun& run, std::vector<Seen>& seen, int hosts) {
    for (int i = 1; i <= hosts; ++i) {
        static_cast<EndDevice&>(run.model().findDevice("H" + std::to_string(i)))
            .setReceiveObserver([&seen](double time, EthernetPort& port, const EthernetFrame& frame) {
                bool tagged = frame.isTagged();
                seen.push_back({port.name(), tagged, tagged ? frame.vid() : -1, tagged ? frame.pcp() : -1, time});
            });
    }
    return seen;
}

// A broadcast goes to the VLAN's untagged members, then its tagged ones, each in the order
// they were listed, never back where it came from; each output port tags its own copy, and
// the VLAN's priority replaces the frame's.
TEST(SwitchRunTest, BroadcastWithinTheVlan) {
    NetworkRun run(starNetwork({{}, {}, {}, {}, {}}, "",
                               vlans(vlan("name=\"V10\" vid=\"10\" priority=\"5\"",
                                          {{"SW1.P1", false}, {"SW1.P4", false}, {"SW1.P3", true}, {"SW1.P2", true}}) +
                                     vlan("name=\"V11\" vid=\"11\"", {{"SW1.P5", false}}))));
    std::vector<Seen> seen;
    watchHosts(run, seen, 5);
    run.send(0.0, "H1.P1", 42, "F1", "", 2, true, 0);
    run.run(0.01);
    EXPECT_EQ(seen, (std::vector<Seen>{{"H4.P1", false, -1, -1, 0},
                                       {"H3.P1", true, 10, 5, 0},
                                       {"H2.P1", true, 10, 5, 0}}));
    // All copies are 64 bytes and leave at one instant, so they arrive in delivery order.
    double arrival = 2 * transmission(64, 1e8) + 2 * kPropagation + 3e-6 + kFabric;
    for (const Seen& s : seen) EXPECT_NEAR(s.time, arrival, kTolerance);
}

// VID 0 only carries a priority: the frame joins the port's VLAN. A frame of a VLAN the
// port is not in is dropped at ingress with reason 2.
TEST(SwitchRunTest, IngressClassification) {
    NetworkRun run(starNetwork({{}, {}}, "",
                               vlans(vlan("name=\"V20\" vid=\"20\"", {{"SW1.P1", false}, {"SW1.P2", true}}) +
                                     vlan("name=\"V30\" vid=\"30\"", {{"SW1.P2", false}}))));
    std::vector<Seen> seen;
    watchHosts(run, seen, 2);
    run.send(0.0, "H1.P1", 42, "Z", "", 3, true, 0);
    run.send(100e-6, "H1.P1", 42, "X", "", 3, true, 30);
    run.run(0.01);
    EXPECT_EQ(seen, (std::vector<Seen>{{"H2.P1", true, 20, 3, 0}}));
    double dropTime = 100e-6 + transmission(64, 1e8) + kPropagation + 3e-6;
    expectRows(run.drops(), {{text("SW1.P1.II"), text("X"), integer(2), real(dropTime)}});
}

// One switch between two hosts: received at t0 + P + T, ingress delay D, 10 ns in the fabric,
// then sent at the output port's speed.
TEST(SwitchRunTest, OneSwitchBetweenTwoHosts) {
    NetworkRun run(starNetwork({{"100000000", "ingressDelay=\"5e-6\""}, {"1000000000", ""}}, "",
                               kVlan1 + "<Timers><Timer name=\"T1\" object=\"F1\" start=\"SW1.P1\" stop=\"SW1.P2\"/></Timers>"));
    run.unicastTo("H2", 1);
    const double t0 = 1e-3;
    run.send(t0, "H1.P1", 1500, "F1", "H2.P1");
    run.run(0.01);
    double in = transmission(1518, 1e8);
    double out = transmission(1518, 1e9);
    double received = t0 + kPropagation + in;
    double egress = received + 5e-6 + kFabric;
    expectRows(run.jobs("SW1.P1.II"), {{text("EthIiRx F1"), real(received), real(received + 5e-6)}});
    expectRows(run.jobs("SW1.SwitchFabric"), {{text("SfFwd F1"), real(received + 5e-6), real(egress)}});
    expectRows(run.jobs("SW1.P2.EI.Tx"), {{text("EthHwTx F1"), real(egress), real(egress + out)}});
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_NEAR(run.received[0].time, egress + out + kPropagation, kTolerance);
    auto latencies = run.results().rows("select latency_time from latency");
    ASSERT_EQ(latencies.size(), 1u);
    EXPECT_NEAR(std::get<double>(latencies[0][0]), (5e-6 + kFabric + out) * 1000, kTolerance);
    expectRows(bufferRows(run), {buffer("SW1.P1.FBM.HiBuf", 25 * 1024, 0.0, 0, 0),
                                 buffer("SW1.P1.FBM.LoBuf", 145 * 1024, 0.0, 0, 0),
                                 buffer("SW1.P2.FBM.HiBuf", 25 * 1024, 0.0, 0, 0),
                                 buffer("SW1.P2.FBM.LoBuf", 145 * 1024, 12.0 / 145 * 100, 0, 1)});
    EXPECT_TRUE(run.drops().empty());
}

struct RunErrorCase {
    const char* label;
    std::string rest;
    bool fillTable;
    std::string message;  // "@" stands for H2.P1's MAC address
};

TEST(SwitchRunTest, ForwardingErrorsEndTheRun) {
    const RunErrorCase cases[] = {
        {"no VLANs", "", true, "No DeviceVlanRecord associated with VID 1 found"},
        {"unknown unicast address", kVlan1, false, "No MAC address matching '@' found in MAC address table"},
        {"output port outside the VLAN", vlans(vlan("name=\"V1\" vid=\"1\"", {{"SW1.P1", false}})), true,
         "Port 1 is not associated with the calling VLAN!\n"},
    };
    for (const RunErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(starNetwork({{}, {}}, "", c.rest));
        if (c.fillTable) run.unicastTo("H2", 1);
        std::string expected = c.message;
        if (auto at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, run.port("H2.P1").macAddress().toString());
        run.send(0.0, "H1.P1", 46, "F1", "H2.P1");
        try {
            run.run(0.01);
            ADD_FAILURE() << "the run went through";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
}

// A copy gives back exactly the blocks it was admitted with, although the tag its output
// port adds is absorbed by its padding: 68 bytes counted at admission (5 blocks of 16), 64
// bytes sent (4 blocks). Giving back 4 would leave the second frame no room.
TEST(SwitchRunTest, ReleaseGivesBackTheAdmittedBlocks) {
    NetworkRun run(starNetwork({{}, {}}, "blockByteSize=\"16\" lowBufferBlockSize=\"5\"",
                               vlans(vlan("name=\"V1\" vid=\"1\"", {{"SW1.P1", false}, {"SW1.P2", true}}))));
    run.unicastTo("H2", 1);
    run.send(0.0, "H1.P1", 42, "F1", "H2.P1");
    run.send(50e-6, "H1.P1", 42, "F1", "H2.P1");
    run.run(0.01);
    EXPECT_EQ(run.received.size(), 2u);
    EXPECT_EQ(bufferRows(run)[3], (Row{text("SW1.P2.FBM.LoBuf"), integer(5 * 16 * 8), real(100.0), integer(0), integer(2)}));
}

// A frame the switch port sends without having admitted it (B, handed to the egress
// directly) frees nothing and does not count as passed: A still holds the whole buffer when
// D arrives, and E finds it empty.
TEST(SwitchRunTest, OnlyAdmittedCopiesAreReleased) {
    NetworkRun run(starNetwork({{}, {"10000000", ""}}, "blockByteSize=\"16\" lowBufferBlockSize=\"5\"", kVlan1));
    run.unicastTo("H2", 1);
    run.send(0.0, "SW1.P2", 1500, "B", "H2.P1");  // on the wire until 1230.4 us
    run.send(0.0, "H1.P1", 46, "A", "H2.P1");     // admitted at 9.731 us, sent until 1297.6 us
    run.send(1235e-6, "H1.P1", 46, "D", "H2.P1");
    run.send(1400e-6, "H1.P1", 46, "E", "H2.P1");
    run.run(0.01);
    auto drops = run.drops();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0][1], text("D"));
    EXPECT_EQ(bufferRows(run)[3], (Row{text("SW1.P2.FBM.LoBuf"), integer(5 * 16 * 8), real(100.0), integer(1), integer(2)}));
    ASSERT_EQ(run.received.size(), 3u);
    EXPECT_EQ(run.received[2].frame, "E");
}

}  // namespace
}  // namespace netsim::test
