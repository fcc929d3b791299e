#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "StreamNetwork.h"
#include "simulator/ethernet/NetworkRun.h"

namespace netsim::test {
namespace {

constexpr double kTolerance = 1e-9;
constexpr double kSend = 4e-6;        // PduSwTx and EthIfTx of 2 us each before a frame leaves its talker
constexpr double kHop = 6.721e-6;     // a 64-byte frame at 100 Mbit/s and 1 ns of link
constexpr double kSwitch = 3.01e-6;   // ingress delay and fabric

const std::string kTerminate = "<FRERSwitchOutputRecoveryTerminatePort name=\"L\"/>";

// Each frame of F1 goes both ways; the copy over the fast path reaches L, the one over the
// slow path (one switch more) is discarded at SW2's port to L with reason 3 and a 3 ns
// "Discard F1" job, whichever algorithm recovers.
TEST(FrerRunTest, ReplicatedFramesAreDeliveredOnceAndTheirCopiesDiscarded) {
    for (const char* algorithm : {"Match", "Vector"}) {
        SCOPED_TRACE(algorithm);
        RedundantPaths network;
        network.frerTables = frerTable("F1", "T", std::string("<FRERSwitchOutputRecoveryTerminatePort name=\"L\" "
                                                               "algorithm=\"") +
                                                       algorithm + "\"/>");
        NetworkRun run(redundantPaths(network));
        run.run(0.0035);

        double fast = kSend + kHop + kSwitch + kHop + kSwitch;  // at SW2's port to L
        double slow = fast + kHop + kSwitch;
        std::vector<std::vector<Value>> drops;
        std::vector<std::vector<Value>> jobs;
        ASSERT_EQ(run.received.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            double t = k * 1e-3;
            EXPECT_EQ(run.received[k].port, "L.P1");
            EXPECT_EQ(run.received[k].frame, "F1");
            EXPECT_EQ(run.received[k].length, 64u);
            EXPECT_NEAR(run.received[k].time, t + fast + kHop, kTolerance);
            drops.push_back({text("SW2.L.EI.SeqRcvyFunc"), text("F1"), integer(3), real(t + slow)});
            jobs.push_back({text("Discard F1"), real(t + slow), real(t + slow + 3e-9)});
        }
        expectRows(run.drops(), drops);
        expectRows(run.jobs("SW2.L.EI.SeqRcvyFunc"), jobs);
    }
}

// SW1 also identifies F1 at its input for its own filter; the redundancy tables still number
// the frames there (a Vector recovery would discard every unnumbered copy).
TEST(FrerRunTest, AnotherIdentityOfTheStreamDoesNotHideItsGeneration) {
    RedundantPaths network;
    network.sw1Children =
        "<StreamIdentities><StreamIdentity method=\"256\" flow=\"F1\"><InPort portNumber=\"1\"/></StreamIdentity>"
        "</StreamIdentities><StreamFilters><StreamFilter streamIdentity=\"1\" sduSize=\"1522\"/></StreamFilters>";
    network.frerTables = frerTable("F1", "T", "<FRERSwitchOutputRecoveryTerminatePort name=\"L\" "
                                              "algorithm=\"Vector\"/>");
    NetworkRun run(redundantPaths(network));
    run.run(0.0025);
    EXPECT_EQ(run.received.size(), 3u);
    EXPECT_EQ(run.drops().size(), 3u);
}

struct OutputCase {
    const char* label;
    std::string recovery;
    uint32_t length;  // as L receives it
};

// A terminating output port sends the frames on without their redundancy tag; a continuing
// one tags them again with the number read at SW2's input. (A 100-byte IPDU makes frames of
// 118 bytes, 124 with the tag.)
TEST(FrerRunTest, TerminateAndContinuePorts) {
    const OutputCase cases[] = {
        {"terminate", kTerminate, 118},
        {"continue", "<FRERSwitchOutputRecoveryContinuePort name=\"L\" algorithm=\"Vector\" historyLength=\"4\"/>", 124},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.label);
        RedundantPaths network;
        network.ipduBits = "800";
        network.frerTables = frerTable("F1", "T", c.recovery);
        NetworkRun run(redundantPaths(network));
        run.run(0.0015);

        // 118 bytes from T, 124 with the tag between SW1 and SW2, then the output's length.
        double atL = kSend + (944 + 160) / 1e8 + 1e-9 + kSwitch + (992 + 160) / 1e8 + 1e-9 + kSwitch +
                     (8.0 * c.length + 160) / 1e8 + 1e-9;
        ASSERT_EQ(run.received.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(run.received[k].length, c.length);
            EXPECT_NEAR(run.received[k].time, k * 1e-3 + atL, kTolerance);
        }
        EXPECT_EQ(run.drops().size(), 2u);
    }
}

// The talker numbers and tags its frames itself; the switches pass the tag on untouched until
// SW2 reads it at its inputs. (A 100-byte IPDU: 118 bytes, 124 with the tag.)
TEST(FrerRunTest, TalkerNumbersItsOwnFrames) {
    RedundantPaths network;
    network.ipduBits = "800";
    network.frerTables =
        "<FRERTable flow=\"F1\"><FRERHost name=\"T\"><FRERHostOutputGeneratePort name=\"P1\"/></FRERHost>"
        "<FRERSwitch name=\"SW2\"><FRERSwitchInputPort name=\"A\"/><FRERSwitchInputPort name=\"B\"/>" +
        kTerminate + "</FRERSwitch></FRERTable>";
    NetworkRun run(redundantPaths(network));
    run.run(0.0025);

    double tagged = (992 + 160) / 1e8 + 1e-9;
    double fast = kSend + tagged + kSwitch + tagged + kSwitch;
    double slow = fast + tagged + kSwitch;
    ASSERT_EQ(run.received.size(), 3u);
    std::vector<std::vector<Value>> drops;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(run.received[k].length, 118u);
        EXPECT_NEAR(run.received[k].time, k * 1e-3 + fast + (944 + 160) / 1e8 + 1e-9, kTolerance);
        drops.push_back({text("SW2.L.EI.SeqRcvyFunc"), text("F1"), integer(3), real(k * 1e-3 + slow)});
    }
    expectRows(run.drops(), drops);
}

// Two talkers' streams numbered by two generators (so with the same numbers) are recovered
// under one merged entry at SW2's port to L: neither takes the other's frames for copies.
TEST(FrerRunTest, TwoStreamsThroughOneRecoveryEntry) {
    RedundantPaths network;
    network.secondTalker = true;
    network.frerTables = frerTable("F1", "T", kTerminate) + frerTable("F2", "T2", kTerminate);
    NetworkRun run(redundantPaths(network));
    run.run(0.0035);

    std::vector<std::string> seen;
    for (const auto& r : run.received) seen.push_back(r.frame);
    EXPECT_EQ(seen, (std::vector<std::string>{"F1", "F2", "F1", "F2", "F1", "F2", "F1", "F2"}));
    std::vector<Row> drops = run.drops();
    ASSERT_EQ(drops.size(), 8u);
    for (const Row& drop : drops) EXPECT_EQ(drop[2], integer(3));
}

// SW2 numbers again whatever enters at A and B (the ports of F1's identity entry there),
// though it has just read the numbers SW1 gave, and F3, a stream of no table that takes only
// the fast way, draws from A's counter too. So the copies of one frame no longer carry one
// number (F1: 1, 4, 7, ... over A; 1, 3, 5, ... over B): after the first period each copy
// of F1 and F2 is new to its stream's Match recovery, and L takes both.
TEST(FrerRunTest, GenerationNumbersEveryPassingFrameAgain) {
    RedundantPaths network;
    network.secondTalker = true;
    network.frerTables = frerTable("F1", "T", kTerminate + "<FRERSwitchInputGeneratePort name=\"A\"/>") +
                         frerTable("F2", "T2", kTerminate);
    network.extraFrames =
        "<EthernetFrame name=\"F3\" delivery=\"multicast\" macAddress=\"01:00:5e:00:00:03\" sourcePort=\"T2.P1\" "
        "ipdu=\"I2\" priority=\"5\"><Path><Node name=\"T2\"/><Node name=\"SW1\"/><Node name=\"SW2\"/>"
        "<Node name=\"L\"/></Path></EthernetFrame>";
    NetworkRun run(redundantPaths(network));
    run.run(0.0035);

    std::map<std::string, int> received;
    for (const auto& r : run.received) ++received[r.frame];
    EXPECT_EQ(received, (std::map<std::string, int>{{"F1", 7}, {"F2", 7}, {"F3", 4}}));
    double slow = kSend + kHop + kSwitch + kHop + kSwitch + kHop + kSwitch;
    expectRows(run.drops(), {{text("SW2.L.EI.SeqRcvyFunc"), text("F1"), integer(3), real(slow)},
                             {text("SW2.L.EI.SeqRcvyFunc"), text("F2"), integer(3), real(0.0002 + slow)}});
}

struct ListenerCase {
    const char* label;
    std::string frerHost;          // L's part of the FRERTable
    std::string listenerChildren;  // or L's own tables
};

// A listener with a port on each path recovers at both ports with one state per stream: the
// later copy is discarded at the port it arrives at. The listener's own tables (which always
// match, with a history of 2, and merge the two recovery entries into one) do the same as
// its part of the FRERTables section.
TEST(FrerRunTest, DualHomedListenerRecoversAcrossItsPorts) {
    const ListenerCase cases[] = {
        {"FRERHost elements",
         "<FRERHost name=\"L\"><FRERHostInputRecoveryPort name=\"P1\" algorithm=\"Vector\"/>"
         "<FRERHostInputRecoveryPort name=\"P2\" algorithm=\"Vector\"/></FRERHost>",
         ""},
        {"the listener's own tables", "",
         "<StreamIdentities><StreamIdentity method=\"256\" flow=\"F1\" outFacInputPort=\"P1\"/>"
         "<StreamIdentity method=\"256\" flow=\"F1\" outFacInputPort=\"P2\"/></StreamIdentities>"
         "<SequenceIdentificationTable><Entry port=\"P1\" stream=\"F1\" frerSeqEncActive=\"false\"/>"
         "<Entry port=\"P2\" stream=\"F1\"/></SequenceIdentificationTable>"
         "<SequenceRecoveryTable><Entry port=\"P1\" stream=\"F1\" direction=\"true\"/>"
         "<Entry port=\"P2\" stream=\"F1\" direction=\"true\"/></SequenceRecoveryTable>"},
    };
    for (const ListenerCase& c : cases) {
        SCOPED_TRACE(c.label);
        RedundantPaths network;
        network.dualHomedListener = true;
        network.frerTables =
            "<FRERTable flow=\"F1\"><FRERSwitch name=\"SW1\"><FRERSwitchInputGeneratePort name=\"T\"/>"
            "<FRERSwitchOutputPort name=\"A\"/><FRERSwitchOutputPort name=\"B\"/></FRERSwitch>"
            "<FRERSwitch name=\"SW2\"><FRERSwitchInputPort name=\"A\"/><FRERSwitchOutputPort name=\"L\"/>"
            "</FRERSwitch>" +
            c.frerHost + "</FRERTable>";
        network.listenerChildren = c.listenerChildren;
        NetworkRun run(redundantPaths(network));
        run.run(0.0025);

        // Over SW2: two switches; over SW3: the same number of hops, SW3 in place of SW2.
        double arrival = kSend + kHop + kSwitch + kHop + kSwitch + kHop;
        ASSERT_EQ(run.received.size(), 3u);
        std::vector<std::vector<Value>> drops;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(run.received[k].time, k * 1e-3 + arrival, kTolerance);
            drops.push_back({text(run.received[k].port == "L.P1" ? "L.P2.II.SeqRcvyFunc" : "L.P1.II.SeqRcvyFunc"),
                             text("F1"), integer(3), real(k * 1e-3 + arrival)});
        }
        expectRows(run.drops(), drops);
    }
}

}  // namespace
}  // namespace netsim::test
