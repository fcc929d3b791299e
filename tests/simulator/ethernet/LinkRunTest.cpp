/*
 * Runs frames between two hosts over one link with NetworkRun and checks the timing, the jobs each
 * side leaves in the trace, speed negotiation and the rows written to the results database. It
 * also checks the messages a faulty link definition gives on load. Times follow T = (8L + 160) / S
 * for transmission and P = length x 1e-8 s for propagation, so a 64-byte frame at 100 Mbit/s takes
 * (512 + 160) / 1e8 = 6.72 us. Each run test builds its own NetworkRun, while LinkMessages loads
 * files and tears the engine context down between cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "NetworkRun.h"
#include "simulator/ModelLoad.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetReceiver.h"

namespace netsim::test {
namespace {

// Absolute tolerance in seconds, below the shortest time checked, which is 1 ns of propagation.
constexpr double kTolerance = 1e-9;

struct HopCase {
    const char* label;
    const char* speed;
    uint32_t payloadBytes;
    const char* length;
    double transmission;
    double propagation;
};

// A frame that starts at t0 is fully received at t0 + T + P, with T = (8L + 160) / S and
// P = length x 1e-8 s; each side leaves its job in the trace.
TEST(LinkRunTest, OneHopTiming) {
    // A 46-byte payload makes a 64-byte frame, 1500 makes 1518, and 10 is padded to 64. 1518 bytes
    // at 1 Gbit/s take (12144 + 160) / 1e9 = 12.304 us, 64 at 5 Gbit/s take 672 / 5e9 = 134.4 ns,
    // and a length of 250 gives 2.5 us. The empty-length cases expect 1 ns, which the formula
    // gives for a length of 0.1.
    const HopCase cases[] = {
        {"64 bytes at 100 Mbit/s", "100000000", 46, "", 6.72e-6, 1e-9},
        {"1518 bytes at 1 Gbit/s", "1000000000", 1500, "", 12.304e-6, 1e-9},
        {"64 bytes at 5 Gbit/s", "5000000000", 46, "", 134.4e-9, 1e-9},
        {"64 bytes at 10 Mbit/s on a long link", "10000000", 10, "250", 67.2e-6, 2.5e-6},
    };
    for (const HopCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Both ports get the same speed, so negotiation changes nothing.
        NetworkRun run(twoHosts(c.speed, c.speed, c.length));
        const double t0 = 0.001;
        run.send(t0, "H1.P1", c.payloadBytes, "F1", "H2.P1");
        run.run(0.01);
        ASSERT_EQ(run.received.size(), 1u);
        EXPECT_EQ(run.received[0].port, "H2.P1");
        EXPECT_NEAR(run.received[0].time, t0 + c.transmission + c.propagation, kTolerance);

        auto tx = run.jobs("H1.P1.EI.Tx");
        ASSERT_EQ(tx.size(), 1u);
        // The transmitter is busy for T from the send time.
        expectJob(tx[0], "EthHwTx F1", t0, t0 + c.transmission);
        auto guide = run.jobs("L1");
        ASSERT_EQ(guide.size(), 1u);
        // The link's guide job covers only propagation, from the first bit leaving to its arrival.
        expectJob(guide[0], "Guide F1", t0, t0 + c.propagation);
        auto rx = run.jobs("H2.P1.II.Rx");
        ASSERT_EQ(rx.size(), 1u);
        // The receiver starts when the first bit arrives and ends T later, which is the receive
        // time checked above.
        expectJob(rx[0], "EthHwRx F1", t0 + c.propagation, t0 + c.propagation + c.transmission);
    }
}

// Frames handed over at one instant leave back to back and all arrive, in order.
TEST(LinkRunTest, BackToBackFramesAreNotLost) {
    NetworkRun run(twoHosts());
    // All five frames, named F0 to F4, are handed over at time 0.
    for (int i = 0; i < 5; ++i) run.send(0.0, "H1.P1", 46, "F" + std::to_string(i), "H2.P1");
    run.run(0.01);
    const double T = 6.72e-6;
    ASSERT_EQ(run.received.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.received[i].frame, "F" + std::to_string(i));
        // Frame i waits for the i frames ahead of it, so it arrives at (i + 1) x T plus 1 ns of
        // propagation.
        EXPECT_NEAR(run.received[i].time, (static_cast<double>(i) + 1) * T + 1e-9, kTolerance);
    }
    auto tx = run.jobs("H1.P1.EI.Tx");
    ASSERT_EQ(tx.size(), 5u);
    // The last transmission runs from 4T to 5T, with no gap between frames.
    expectJob(tx[4], "EthHwTx F4", 4 * T, 5 * T);
}

TEST(LinkRunTest, BothDirectionsAtOnce) {
    NetworkRun run(twoHosts());
    run.send(0.0, "H1.P1", 46, "A", "H2.P1");
    // The link carries both directions at once, so B does not wait for A; each frame arrives its
    // own T after 0.
    run.send(0.0, "H2.P1", 100, "B", "H1.P1");
    run.run(0.01);
    ASSERT_EQ(run.received.size(), 2u);
    EXPECT_EQ(run.received[0].frame, "A");
    EXPECT_NEAR(run.received[0].time, 6.72e-6 + 1e-9, kTolerance);
    EXPECT_EQ(run.received[1].frame, "B");
    // B's 100-byte payload makes 118 bytes, which take (944 + 160) / 1e8 = 11.04 us.
    EXPECT_NEAR(run.received[1].time, (8.0 * 118 + 160) / 1e8 + 1e-9, kTolerance);
    // There is one guide job per direction.
    EXPECT_EQ(run.jobs("L1").size(), 2u);
}

// The slower port's speed wins, and only the port that changed is reported.
TEST(LinkRunTest, SpeedNegotiationGivesOneMessage) {
    NetworkRun run(twoHosts("1000000000", "100000000"));
    // Both ends settle at the slower 100 Mbit/s.
    EXPECT_EQ(run.port("H1.P1").bitSpeed(), 100'000'000u);
    EXPECT_EQ(run.port("H2.P1").bitSpeed(), 100'000'000u);
    run.send(0.0, "H1.P1", 46, "F1", "H2.P1");
    run.run(0.01);
    // The frame is timed at the negotiated 100 Mbit/s, 6.72 us, not at 1 Gbit/s.
    EXPECT_NEAR(run.received.at(0).time, 6.72e-6 + 1e-9, kTolerance);
    auto messages = run.results().rows("select message_text from message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<std::string>(messages[0][0]),
              "Port 'H1.P1' speed has been set to 100 Mbit/s (Autonegotiation as defined in IEEE 802.3, clause 28)");
}

TEST(LinkRunTest, OnlyTheFasterPortIsReported) {
    NetworkRun run(twoHosts("10000000", "5000000000"));
    // No frame is sent; the message comes from negotiation alone and names H2.P1, the port that
    // was lowered.
    run.run(0.001);
    auto messages = run.results().rows("select message_text from message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<std::string>(messages[0][0]),
              "Port 'H2.P1' speed has been set to 10 Mbit/s (Autonegotiation as defined in IEEE 802.3, clause 28)");
}

// Port statistics count each frame's bits without the FCS, per frame name in the order the
// names were first sent.
TEST(LinkRunTest, PortStatisticsPerFrameName) {
    NetworkRun run(twoHosts());
    for (int i = 0; i < 3; ++i) run.send(0.001 * i, "H1.P1", 46, "B", "H2.P1");
    // A goes out at 0.5 ms, after B's first send at 0, so B's row comes first.
    run.send(0.0005, "H1.P1", 100, "A", "H2.P1");
    run.run(0.01);
    auto rows = run.results().rows(
        "select r.name, p.flow_name, p.bit_count, p.frame_count, p.color_code from port_stat p "
        "join active_resource r on r.id = p.active_resource_id order by p.rowid");
    ASSERT_EQ(rows.size(), 2u);
    // A 64-byte frame less its 4-byte FCS is 480 bits, counted three times. Both rows belong to
    // the transmitter; H2's receiver adds none.
    EXPECT_EQ(rows[0], (Row{text("H1.P1.EI.Tx"), text("B"), integer(3 * (512 - 32)), integer(3), integer(7)}));
    // 118 bytes less 4 of FCS is 912 bits.
    EXPECT_EQ(rows[1], (Row{text("H1.P1.EI.Tx"), text("A"), integer(8 * 118 - 32), integer(1), integer(7)}));
}

// A frame sent by a port without a link goes nowhere, but the port still transmits it; the
// loss is a drop of its transmitter (reason 4) when the transmission ends.
TEST(LinkRunTest, UnconnectedPortTransmitsIntoNothing) {
    NetworkRun run(R"(<Hosts><Host name="H1"><EthernetPorts><EthernetPort name="P1" portNumber="1"/></EthernetPorts></Host></Hosts>)");
    // No name is given, and the drop row shows the frame as F1.
    run.send(0.0, "H1.P1", 46);
    run.run(0.001);
    EXPECT_TRUE(run.received.empty());
    EXPECT_EQ(run.jobs("H1.P1.EI.Tx").size(), 1u);
    auto drops = run.results().rows(
        "select r.name, d.flow_name, d.reason, d.dropped_time from dropped_frame_stat d "
        "join active_resource r on r.id = d.active_resource_id");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0][0], text("H1.P1.EI.Tx"));
    EXPECT_EQ(drops[0][1], text("F1"));
    EXPECT_EQ(drops[0][2], integer(4));
    // The drop comes at the end of the transmission, T = 6.72 us after the send.
    EXPECT_NEAR(std::get<double>(drops[0][3]), 6.72e-6, kTolerance);
}

struct LinkErrorCase {
    const char* label;
    const char* link;
    const char* message;
};

TEST(LinkRunTest, LinkMessages) {
    // H1 has a second port so that two links can be tried on different ports.
    const std::string hosts =
        R"(<Hosts><Host name="H1"><EthernetPorts><EthernetPort name="P1" portNumber="1"/><EthernetPort name="P2" portNumber="2"/></EthernetPorts></Host>
           <Host name="H2"><EthernetPorts><EthernetPort name="P1" portNumber="1"/></EthernetPorts></Host></Hosts>)";
    // A length must parse as a finite number above 0: text and nan are invalid, 1e400 and inf are
    // out of range, and 0 and negatives are rejected. An end without a dot names an empty port,
    // and a port may sit on only one link. Ports may also be given as EthPort children.
    const LinkErrorCase cases[] = {
        {"no name", R"(<Link portA="H1.P1" portB="H2.P1"/>)",
         "Encountered a Link element with a name attribute that is undefined"},
        {"duplicate", R"(<Link name="L" portA="H1.P1" portB="H2.P1"/><Link name="L" portA="H1.P2" portB="H2.P1"/>)",
         "The Link element name 'L' is not unique"},
        {"missing port", R"(<Link name="L" portA="H1.P1"/>)",
         "The Link element with name 'L' has a EthPort element with a name attribute that is not defined"},
        {"bad attribute", R"(<Link name="L" portA="H1.P1" portB="H2.P1" speed="1"/>)",
         "Encountered a Link element with invalid attribute: speed"},
        {"length text", R"(<Link name="L" portA="H1.P1" portB="H2.P1" length="long"/>)",
         "Encountered a Link element with an invalid length attribute"},
        {"length nan", R"(<Link name="L" portA="H1.P1" portB="H2.P1" length="nan"/>)",
         "Encountered a Link element with an invalid length attribute"},
        {"length overflow", R"(<Link name="L" portA="H1.P1" portB="H2.P1" length="1e400"/>)",
         "Encountered a Link element with a length attribute that is out of range"},
        {"length inf", R"(<Link name="L" portA="H1.P1" portB="H2.P1" length="inf"/>)",
         "Encountered a Link element with a length attribute that is out of range"},
        {"length zero", R"(<Link name="L" portA="H1.P1" portB="H2.P1" length="0"/>)",
         "Encountered a Link element with a length attribute value <= 0"},
        {"length negative", R"(<Link name="L" portA="H1.P1" portB="H2.P1" length="-1"/>)",
         "Encountered a Link element with a length attribute value <= 0"},
        {"unknown device", R"(<Link name="L" portA="H9.P1" portB="H2.P1"/>)", "No device with name 'H9'"},
        {"unknown port", R"(<Link name="L" portA="H1.P7" portB="H2.P1"/>)", "Host 'H1' has no EthernetPort named 'P7'"},
        {"no point", R"(<Link name="L" portA="H1" portB="H2.P1"/>)", "Host 'H1' has no EthernetPort named ''"},
        {"same port twice", R"(<Link name="L" portA="H1.P1" portB="H1.P1"/>)",
         "@: Link 'L': both ends name the same port 'H1.P1'"},
        {"port on two links", R"(<Link name="L" portA="H1.P1" portB="H2.P1"/><Link name="M" portA="H1.P2" portB="H2.P1"/>)",
         "@: Link 'M': port 'H2.P1' is already connected by link 'L'"},
        {"ports as children", R"(<Link name="L"><EthPort name="H1.P1"/><EthPort name="H2.P1"/></Link>)", ""},
    };
    for (const LinkErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string path =
            dir.write("links.orvo", "<Network version=\"40\">" + hosts + "<EthernetLinks>" + c.link + "</EthernetLinks></Network>");
        EXPECT_EQ(modelLoadError(path), c.message);
        // Each case tears the engine context down so the next load starts fresh.
        EngineContext::destroy();
    }
}

// Frames that reach a busy receiver wait in arrival order; none is lost.
TEST(LinkRunTest, ReceiverQueuesFramesThatArriveWhileBusy) {
    NetworkRun run(twoHosts());
    FramePool& pool = run.model().framePool();
    EthernetReceiver& receiver = run.port("H2.P1").ingressInterface().receiver();
    // The frames go straight to H2.P1's receiver at time 0, bypassing the link; 368 bits are a
    // 46-byte payload in a 64-byte frame.
    for (const char* name : {"A", "B", "C"}) receiver.receive(0.0, pool.create(pool.names(name), 7, MacAddress(), MacAddress(), 0x0800, 368));
    run.run(0.001);
    ASSERT_EQ(run.received.size(), 3u);
    // With no propagation to add, frame i ends at (i + 1) x 6.72 us, each waiting for the one
    // before.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(run.received[i].time, (static_cast<double>(i) + 1) * 6.72e-6, kTolerance);
    EXPECT_EQ(run.received[2].frame, "C");
}

}  // namespace
}  // namespace netsim::test
