/*
 * Tests the egress side of a simulated Ethernet port. Covered here are priority bounds, the
 * mapping from priority to traffic class for each scheduling kind, the order in which queued
 * frames go on the wire, VLAN tagging, the stream-services hook and the placement of AVB
 * credit-based shapers. Most tests build one port with `PortFixture` from XML attribute text, hand
 * it frames and inspect its queues or the recorded transmissions. Error cases run through
 * `raisedMessage`, so the exact text and the raising function become part of what is checked.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Exception.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/ethernet/PortStreamServices.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/tsn/CreditBasedShaper.h"
#include "simulator/tsn/EthernetAvbEgressInterface.h"
#include "TsnTestSupport.h"

namespace netsim::test {
namespace {

// Runs the action and returns the message of the first `netsim` `Exception` it throws. If
// `function` is given, the raising function's name is also written there. When nothing is thrown,
// the returned text "(nothing raised)" makes a failing comparison show that outright. Exceptions
// of other types are not caught.
template <typename Action>
std::string raisedMessage(Action action, std::string* function = nullptr) {
    try {
        action();
    } catch (const Exception& e) {
        if (function != nullptr) *function = e.function();
        return e.message();
    }
    return "(nothing raised)";
}

// Each width N accepts values up to 2^N - 1 and refuses 2^N. The recorded function name carries
// the width, so the bound is checked per instantiation, e.g. 1u << 29 = 536870912 for
// `Priority<29>`.
TEST(Priority, RefusesValuesAtOrAboveItsLevelsWithItsOwnWidthInTheSource) {
    struct Case {
        std::function<void()> set;
        std::string function;
        std::string message;
    };
    const std::string tail = " is larger or equal to the number of available priority levels, which is ";
    const std::vector<Case> cases = {
        {[] { Priority<3>(8); }, "Priority<3>::validate", "Priority out of bound: the priority 8" + tail + "8"},
        {[] { Priority<6>(64); }, "Priority<6>::validate", "Priority out of bound: the priority 64" + tail + "64"},
        {[] { Priority<29>(1u << 29); }, "Priority<29>::validate",
         "Priority out of bound: the priority 536870912" + tail + "536870912"},
    };
    for (const Case& c : cases) {
        std::string function;
        EXPECT_EQ(raisedMessage(c.set, &function), c.message);
        EXPECT_EQ(function, c.function);
    }
    // The top level of each width is still a priority.
    EXPECT_EQ(Priority<3>(7).getValueAsUInteger3(), 7);
    EXPECT_EQ(Priority<6>(63).value(), 63u);
    EXPECT_EQ(Priority<29>((1u << 29) - 1).value(), (1u << 29) - 1);
    // A default-constructed priority is unset. Asking it for a 3-bit value throws, and the message
    // reports the unset value as 4294967295.
    EXPECT_EQ(raisedMessage([] { Priority<3>().getValueAsUInteger3(); }),
              "Unable to store the priority value 4294967295 in a 3 bit unsigned integer");
    // Comparison and equality follow the numeric value; `isSet` is false only for the
    // default-constructed form.
    EXPECT_LT(Priority<3>(2), Priority<3>(5));
    EXPECT_EQ(Priority<3>(4), Priority<3>(4));
    EXPECT_FALSE(Priority<3>().isSet());
}

// The port attributes of a kind with n traffic classes; the TAS kind is not built as a port
// yet, so its table is asked of the table function alone.
struct TableCase {
    // Scheduling policy text as written in the port's `schedulingPolicy` attribute.
    const char* kind;
    // Number of traffic classes, used as `queueCount`.
    unsigned n;
    // Expected traffic class for priorities 0 to 7, indexed by priority.
    std::array<unsigned, 8> classOfPriority;
};

// Builds the port's attribute text. AVB ports must also get one bandwidth fraction per SR class:
// one entry when there are 2 queues and two otherwise, matching the class counts the refusal test
// below expects.
std::string portAttributes(const TableCase& c) {
    std::string attributes = "queueCount=\"" + std::to_string(c.n) + "\" schedulingPolicy=\"" + c.kind + "\"";
    if (std::string(c.kind) == "AVB") attributes += c.n == 2 ? " bandwidthFraction=\"10\"" : " bandwidthFraction=\"10 10\"";
    return attributes;
}

TEST(TrafficClassTable, EachPriorityLandsInTheQueueOfItsKindAndClassCount) {
    const std::vector<TableCase> cases = {
        {"SPS", 1, {0, 0, 0, 0, 0, 0, 0, 0}}, {"SPS", 2, {0, 0, 0, 0, 1, 1, 1, 1}},
        {"SPS", 3, {0, 0, 0, 0, 1, 1, 2, 2}}, {"SPS", 4, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"SPS", 5, {0, 0, 1, 1, 2, 2, 3, 4}}, {"SPS", 6, {1, 0, 2, 2, 3, 3, 4, 5}},
        {"SPS", 7, {1, 0, 2, 3, 4, 4, 5, 6}}, {"SPS", 8, {1, 0, 2, 3, 4, 5, 6, 7}},
        {"AVB", 2, {0, 0, 1, 1, 0, 0, 0, 0}}, {"AVB", 3, {0, 0, 1, 2, 0, 0, 0, 0}},
        {"AVB", 4, {0, 0, 2, 3, 1, 1, 1, 1}}, {"AVB", 5, {0, 0, 3, 4, 1, 1, 2, 2}},
        {"AVB", 6, {0, 0, 4, 5, 1, 1, 2, 3}}, {"AVB", 7, {0, 0, 5, 6, 1, 2, 3, 4}},
        {"AVB", 8, {1, 0, 6, 7, 2, 3, 4, 5}}, {"TAS", 3, {0, 0, 0, 0, 0, 0, 1, 2}},
        {"TAS", 4, {0, 0, 0, 0, 0, 1, 2, 3}}, {"TAS", 5, {0, 0, 0, 0, 1, 2, 3, 4}},
        {"TAS", 6, {0, 0, 0, 1, 2, 3, 4, 5}}, {"TAS", 7, {0, 0, 1, 2, 3, 4, 5, 6}},
        {"TAS", 8, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " with " + std::to_string(c.n) + " classes");
        // The TAS row is compared entry by entry against the table function's result, with no port
        // involved.
        if (std::string(c.kind) == "TAS") {
            TrafficClassTable table = timeAwareDefaultTrafficClassTable(c.n);
            for (unsigned p = 0; p < 8; ++p) EXPECT_EQ(table[p], c.classOfPriority[p]) << "priority " << p;
            continue;
        }
        PortFixture fixture;
        fixture.build(portAttributes(c));
        // The first frame goes on the wire and stays at the head of its queue; every frame
        // is at the back of its queue right after it was handed over.
        for (unsigned p = 0; p < 8; ++p) {
            EthernetFrame* sent = fixture.send("F" + std::to_string(p), 64, p);
            // A row need not be monotone: SPS with 6 classes sends priority 0 to class 1 and
            // priority 1 to class 0.
            TrafficClassQueue& queue = fixture.egress().queue(c.classOfPriority[p]);
            ASSERT_FALSE(queue.empty()) << "priority " << p;
            // Checking the last entry rather than the only entry lets earlier priorities of the
            // same class stay queued ahead of this frame.
            EXPECT_EQ(queue.at(queue.size() - 1), sent) << "priority " << p;
        }
    }
}

// Allowed class counts are [1, 8] for SPS, [2, 8] for AVB and [3, 8] for TAS. The error names
// `initializeTrafficClassTable` whether it is reached by building a port or by calling
// `defaultTrafficClassTable` directly.
TEST(TrafficClassTable, ClassCountsOutsideAKindsRangeAreRefusedWithItsText) {
    struct Case {
        std::function<void()> build;
        std::string function;
        std::string message;
    };
    const std::string sps = " is outside the allowed range [1, 8] for a Bridge Port supporting only Strict Priority "
                            "Scheduling (SPS)";
    const std::string avb = " is outside the allowed range [2, 8] for a Bridge Port supporting Audio Video Briding (AVB)";
    const std::string tas = " is outside the allowed range [3, 8] for a Bridge Port supporting Time-Aware Shaper (TAS)";
    const std::vector<Case> cases = {
        {[] { PortFixture().build("queueCount=\"0\""); }, "EthernetSpsEgressInterface::initializeTrafficClassTable",
         "A traffic class count of 0" + sps},
        {[] { EthernetSpsEgressInterface::defaultTrafficClassTable(9); },
         "EthernetSpsEgressInterface::initializeTrafficClassTable", "A traffic class count of 9" + sps},
        {[] { PortFixture().build("queueCount=\"1\" schedulingPolicy=\"AVB\" bandwidthFraction=\"10 10\""); },
         "EthernetAvbEgressInterface::initializeTrafficClassTable", "A traffic class count of 1" + avb},
        {[] { EthernetAvbEgressInterface::defaultTrafficClassTable(9); },
         "EthernetAvbEgressInterface::initializeTrafficClassTable", "A traffic class count of 9" + avb},
        {[] { timeAwareDefaultTrafficClassTable(2); }, "EthernetTasEgressInterface::initializeTrafficClassTable",
         "A traffic class count of 2" + tas},
        {[] { timeAwareDefaultTrafficClassTable(9); }, "EthernetTasEgressInterface::initializeTrafficClassTable",
         "A traffic class count of 9" + tas},
    };
    for (const Case& c : cases) {
        std::string function;
        EXPECT_EQ(raisedMessage(c.build, &function), c.message);
        EXPECT_EQ(function, c.function);
    }
}

// With 8 classes, priority 0 maps to class 1 and goes on the wire at once. `high` arrives while it
// is still sending, yet when the transmitter frees it picks class 7, then class 2, then class 0,
// ignoring arrival order.
TEST(EgressInterface, FreedTransmitterServesTheHighestWaitingClassNotTheEarliestFrame) {
    PortFixture fixture;
    fixture.build("queueCount=\"8\"");
    fixture.send("first", 64, 0);   // class 1, on the wire at once
    fixture.send("low", 64, 1);     // class 0
    fixture.send("middle", 64, 2);  // class 2
    fixture.sendAt(1e-6, "high", 64, 7);
    fixture.run();
    // t is the wire time of one 64-byte frame, so each frame starts exactly when the previous one
    // ends.
    const double t = 6.72e-6;
    const std::vector<std::pair<std::string, double>> expected = {
        {"EthHwTx first", 0.0}, {"EthHwTx high", t}, {"EthHwTx middle", 2 * t}, {"EthHwTx low", 3 * t}};
    auto sent = fixture.transmissions();
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].first, expected[i].first);
        EXPECT_NEAR(sent[i].second, expected[i].second, 1e-9);
    }
}

TEST(EgressInterface, TaggingAddsFourBytesAndUntaggingRestoresTheLength) {
    PortFixture fixture;
    fixture.build("queueCount=\"8\"");
    EthernetFrame* frame = fixture.frame("F", 64);
    FrameDescriptor descriptor;
    descriptor.frame = frame;
    descriptor.priority = 5;
    descriptor.vid = 12;
    // The last argument asks for a tagged frame. The tag takes its VID and PCP from the descriptor
    // and grows 64 bytes to 68.
    fixture.egress().transmitRequest(0.0, descriptor, true);
    EXPECT_EQ(frame->length(), 68u);
    EXPECT_EQ(frame->vid(), 12);
    EXPECT_EQ(frame->pcp(), 5);
    // The same frame sent untagged loses the tag and its 4 bytes again.
    fixture.egress().transmitRequest(0.0, descriptor, false);
    EXPECT_EQ(frame->length(), 64u);
    EXPECT_FALSE(frame->isTagged());
}

// Priority 8 exceeds 3 bits. `transmitRequest` and `enqueue` both reject it with the `Priority<3>`
// bound message instead of clamping.
TEST(EgressInterface, APriorityBeyondThreeBitsEndsTheRunAtEitherDoor) {
    PortFixture fixture;
    fixture.build("queueCount=\"8\"");
    FrameDescriptor descriptor;
    descriptor.frame = fixture.frame("F", 64);
    descriptor.priority = 8;
    std::string function;
    const std::string message = "Priority out of bound: the priority 8 is larger or equal to the number of available "
                                "priority levels, which is 8";
    EXPECT_EQ(raisedMessage([&] { fixture.egress().transmitRequest(0.0, descriptor, false); }, &function), message);
    EXPECT_EQ(function, "Priority<3>::validate");
    EXPECT_EQ(raisedMessage([&] { fixture.egress().enqueue(0.0, descriptor.frame, 8); }), message);
}

// Sees each frame the egress interface hands it and, when told to, encodes it.
class FakeStreamServices final : public PortStreamServices {
public:
    Verdict switchIngress(double, FrameDescriptor&) override { return Verdict::Pass; }
    Verdict hostIngress(double, EthernetFrame&) override { return Verdict::Pass; }
    Verdict recoverAtOutput(double, const FrameDescriptor&) override { return Verdict::Pass; }
    // Records whether the tag was already present, then stamps sequence number 0xFFFF. The
    // redundancy tag is added only when `encode` is set.
    void egress(double, FrameDescriptor& descriptor) override {
        sawTagged = descriptor.frame->isTagged();
        descriptor.sequenceNumber = 0xFFFF;
        if (encode) descriptor.frame->setRedundancyTag(*descriptor.sequenceNumber);
    }

    // Whether `egress` writes a redundancy tag into the frame.
    bool encode = false;
    // Tag state seen on the last call to `egress`.
    bool sawTagged = false;
};

// The stream services see the frame once its VLAN tag is set, and what they add to it is
// queued and counted with it.
TEST(EgressInterface, StreamServicesActAfterTaggingAndBeforeQueueing) {
    struct Case {
        bool encode;
        uint32_t length;
    };
    // 68 is 64 plus the 4-byte VLAN tag. 74 adds 6 more bytes from the redundancy tag, showing
    // that bytes added by the services count in the queued length.
    for (const Case& c : {Case{false, 68}, Case{true, 74}}) {
        SCOPED_TRACE(c.encode ? "encoded" : "numbered only");
        PortFixture fixture;
        fixture.build("queueCount=\"8\"");
        FakeStreamServices services;
        services.encode = c.encode;
        fixture.egress().port().setStreamServices(&services);
        FrameDescriptor descriptor;
        descriptor.frame = fixture.frame("F", 64);
        fixture.egress().transmitRequest(0.0, descriptor, true);
        EXPECT_TRUE(services.sawTagged);
        // The sequence number set by the services is visible in the caller's descriptor after
        // `transmitRequest` returns.
        EXPECT_EQ(descriptor.sequenceNumber, std::optional<uint16_t>(0xFFFF));
        EXPECT_EQ(descriptor.frame->hasRedundancyTag(), c.encode);
        EXPECT_EQ(descriptor.frame->length(), c.length);
    }
}

TEST(EgressInterface, AvbPortRefusesConfigurationsItCannotShape) {
    struct Case {
        std::string attributes;
        std::string message;
    };
    // Builds the expected text for a bad `bandwidthFraction` given the number of SR classes in
    // effect. The attribute must hold exactly that many positive integers whose sum is at most
    // 100.
    const auto fraction = [](unsigned c) {
        return "In file 'net.orvo', EthernetPort-element 'P1', attribute 'bandwidthFraction': as the selected number "
               "of stream reservation (SR) classes is " +
               std::to_string(c) + ", attribute bandwidthFraction must be an array specifying " + std::to_string(c) +
               " positive integers whose sum is not greater than 100";
    };
    const std::string avb = "schedulingPolicy=\"AVB\" ";
    // Without `srClassCount`, 4 queues imply 2 SR classes and 2 queues imply 1. Lists that are
    // missing, empty, of the wrong length, non-integer, negative, zero or summing above 100 (e.g.
    // 60 + 41 = 101) all give the same message.
    const std::vector<Case> cases = {
        {avb + "queueCount=\"4\" srClassCount=\"two\" bandwidthFraction=\"10 10\"",
         "net.orvo, EthernetPort-element: Unable to parse attribute 'srClassCount'"},
        {avb + "queueCount=\"4\" srClassCount=\"70000\" bandwidthFraction=\"10 10\"",
         "net.orvo, EthernetPort-element: Unable to parse attribute 'srClassCount'"},
        {avb + "queueCount=\"4\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"10\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"10 10 10\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"10 x\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"10 2.5\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"101 0\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"60 41\"", fraction(2)},
        {avb + "queueCount=\"4\" bandwidthFraction=\"-10 50\"", fraction(2)},
        {avb + "queueCount=\"2\" bandwidthFraction=\"10 10\"", fraction(1)},
        {avb + "queueCount=\"3\" srClassCount=\"4\" bandwidthFraction=\"10 10 10 10\"",
         "EthernetPort 'H.P1': 4 stream reservation (SR) classes need as many credit-based shapers, but only 3 of "
         "its 3 traffic classes can have one"},
        {avb + "queueCount=\"8\" srClassCount=\"8\" bandwidthFraction=\"10 10 10 10 10 10 10 10\"",
         "EthernetPort 'H.P1': 8 stream reservation (SR) classes exceed the 7 classes A to G"},
        // The top class of a gated port has no shaper.
        {"schedulingPolicy=\"TAS\" queueCount=\"3\" srClassCount=\"3\" bandwidthFraction=\"10 10 10\"",
         "EthernetPort 'H.P1': 3 stream reservation (SR) classes need as many credit-based shapers, but only 2 of "
         "its 3 traffic classes can have one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(raisedMessage([&] { PortFixture().build(c.attributes); }), c.message);
    }
}

TEST(EgressInterface, AvbShapersTakeTheTopClassesWithFractionsInLetterOrder) {
    PortFixture fixture;
    // Three SR classes on five traffic classes. Fractions are given in percent, first for A.
    fixture.build("schedulingPolicy=\"AVB\" queueCount=\"5\" srClassCount=\"3\" bandwidthFraction=\"30 20 10\"");
    auto& egress = dynamic_cast<EthernetAvbEgressInterface&>(fixture.egress());
    struct Expected {
        char letter;
        unsigned trafficClass;
        double fraction;
        const char* name;
    };
    // A takes the top class 4, B class 3 and C class 2. Each percentage becomes a fraction of 1,
    // e.g. 30 becomes 0.3. Each shaper's name is the port path plus ".EI.CBS " and its letter.
    for (const Expected& e : {Expected{'A', 4, 0.3, "H.P1.EI.CBS A"}, Expected{'B', 3, 0.2, "H.P1.EI.CBS B"},
                              Expected{'C', 2, 0.1, "H.P1.EI.CBS C"}}) {
        CreditBasedShaper& shaper = egress.shaperOfClass(e.letter);
        EXPECT_EQ(shaper.queue().index(), e.trafficClass);
        EXPECT_DOUBLE_EQ(shaper.fraction(), e.fraction);
        EXPECT_EQ(shaper.name(), e.name);
        // A shaped queue feeds its shaper rather than the selector, so the shaper sits between the
        // queue and transmission selection.
        EXPECT_EQ(egress.queue(e.trafficClass).downstream(), &shaper);
    }
    // Class 1 has no shaper, so its queue feeds the selector directly.
    EXPECT_EQ(egress.queue(1).downstream(), &egress.selector());
}

}  // namespace
}  // namespace netsim::test
