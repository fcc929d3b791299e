#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamNetwork.h"
#include "simulator/ethernet/NetworkRun.h"

namespace netsim::test {
namespace {

constexpr double kPropagation = 1e-9;  // a link of the default length
constexpr double kIngressDelay = 3e-6;
constexpr double kFabric = 1e-8;


struct Send {
    std::string flow;
    uint32_t payloadBytes;
    int32_t pcp = -1;  // tagged with this priority; untagged when negative
};

// Frame length on the wire: 18 bytes of header and FCS, 4 more with a tag, at least 64.
double lengthOf(const Send& s) {
    double untagged = std::max(64.0, s.payloadBytes + 18.0);
    return s.pcp >= 0 ? std::max(64.0, s.payloadBytes + 22.0) : untagged;
}

struct PolicingCase {
    const char* label;
    std::string switchChildren;
    std::vector<Send> sends;       // all handed to H1.P1 at time 0, in this order
    std::vector<std::size_t> dropped;  // indexes of the sends the switch drops
};

// H1 sends its frames back to back; each one the switch's filter refuses is dropped with
// reason 2 at SW1.P1.II as its ingress delay ends, and never reaches H2.
TEST(StreamFilterRunTest, SwitchPolicesAtIngress) {
    const PolicingCase cases[] = {
        // Two 64-byte frames fill the 128-octet committed burst; nothing refills it.
        {"meter: burst, then red", policing("flowMeter=\"1\"", "cir=\"0\" cbs=\"128\" eir=\"0\" ebs=\"0\""),
         {{"F1", 46}, {"F1", 46}, {"F1", 46}, {"F2", 46}}, {2}},
        // A yellow frame passes unless the meter drops yellow.
        {"meter: yellow passes", policing("flowMeter=\"1\"", "cir=\"0\" cbs=\"64\" eir=\"0\" ebs=\"64\""),
         {{"F1", 46}, {"F1", 46}, {"F1", 46}}, {2}},
        {"meter: drop on yellow", policing("flowMeter=\"1\"", "cir=\"0\" cbs=\"64\" eir=\"0\" ebs=\"64\" doy=\"true\""),
         {{"F1", 46}, {"F1", 46}, {"F1", 46}}, {1, 2}},
        {"size: at the limit and one byte over", policing("sduSize=\"100\""),
         {{"F1", 82}, {"F1", 83}, {"F1", 82}}, {1}},
        {"size: one byte over blocks the stream", policing("sduSize=\"100\" blockedEnable=\"true\""),
         {{"F1", 82}, {"F1", 83}, {"F1", 46}, {"F2", 83}}, {1, 2}},
        // Only frames of the filter's priority: the tag's PCP at a TAG-mode port.
        {"priority", policing("priority=\"3\" sduSize=\"64\""), {{"F1", 60, 3}, {"F1", 60, 2}, {"F1", 60}}, {0}},
    };
    for (const PolicingCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(streamNetwork(c.switchChildren));
        run.unicastTo("H2", 1);
        for (const Send& s : c.sends)
            run.send(0.0, "H1.P1", s.payloadBytes, s.flow, "H2.P1", std::max(0, s.pcp), s.pcp >= 0, 1);
        run.run(0.01);

        std::vector<std::vector<Value>> expected;
        double sent = 0.0;
        std::size_t next = 0;
        for (std::size_t i = 0; i < c.sends.size(); ++i) {
            sent += transmission(lengthOf(c.sends[i]));
            if (next < c.dropped.size() && c.dropped[next] == i) {
                expected.push_back({text("SW1.P1.II"), text(c.sends[i].flow), integer(2),
                                    real(sent + kPropagation + kIngressDelay)});
                ++next;
            }
        }
        expectRows(run.drops(), expected);
        EXPECT_EQ(run.received.size(), c.sends.size() - c.dropped.size());
    }
}

// A host's port polices what it receives like a switch port, and reports what it drops with
// reason 2. The VLAN offered to identification is the port's own (5 here), as at a switch.
TEST(StreamFilterRunTest, HostPolicesAtIngressInItsVlan) {
    const std::string h2 =
        "<StreamIdentities><StreamIdentity method=\"1\" macAddress=\"02:00:00:00:00:02\" vlan=\"5\">"
        "<InPort portNumber=\"1\"/></StreamIdentity></StreamIdentities>"
        "<StreamFilters><StreamFilter streamIdentity=\"1\" sduSize=\"64\"/></StreamFilters>";
    NetworkRun run(streamNetwork("", h2, "5"));
    run.unicastTo("H2", 1);
    run.send(0.0, "H1.P1", 46, "F1", "H2.P1", 0, false, 5);
    run.send(0.0, "H1.P1", 47, "F1", "H2.P1", 0, false, 5);
    run.run(0.01);

    double t64 = transmission(64);
    double t65 = transmission(65);
    // The second frame leaves the switch as soon as its ingress and fabric time are over
    // (the first left earlier) and is received whole one propagation time after it is sent.
    double received = t64 + t65 + kPropagation + kIngressDelay + kFabric + t65 + kPropagation;
    expectRows(run.drops(), {{text("H2.P1.II"), text("F1"), integer(2), real(received)}});
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_EQ(run.received[0].length, 64u);
}

}  // namespace
}  // namespace netsim::test
