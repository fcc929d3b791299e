#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TsnRunSupport.h"
#include "TsnTestSupport.h"
#include "common/Exception.h"

namespace netsim::test {
namespace {

constexpr double kPropagation = 1e-9;

// Four classes: priorities 0 and 1 in queue 0, 6 and 7 in queue 3; 6 and 7 are express.
std::string preemptingNetwork(const std::string& speed, const std::string& extra = "") {
    return senderAndReceiver("fpActive=\"true\" fpst=\"P P P P P P E E\" " + extra, "", speed);
}

// 100 Mbit/s: an express frame offered 2 us after a 1518-byte preemptable frame started must
// wait for the first fragment of 480 bit times (4.8 us); a "Preempt" job cuts there, the
// express frame goes, and the rest of the first frame (123.04 - 4.8 us) follows. The far end,
// 2.5 us of propagation away, learns of the cut as it would of a frame; it receives both
// parts on one task and hands the frame on once, after the last part.
TEST(FramePreemption, ExpressFrameCutsInAfterTheFirstFragment) {
    NetworkRun run(senderAndReceiver("fpActive=\"true\" fpst=\"P P P P P P E E\"", "", "100000000", "250"));
    run.send(0.0, "H1.P1", 1500, "BE", "H2.P1", 0);
    run.send(2e-6, "H1.P1", 46, "EX", "H2.P1", 7);
    run.run(0.001);

    const double cut = 4.8e-6;
    const double express = 6.72e-6;
    const double whole = 123.04e-6;
    expectJobs(run.jobs("H1.P1.EI.Q3"), {{"Preempt", cut, cut}});
    expectJobs(run.jobs("H1.P1.EI.Tx"),
               {{"EthHwTx BE", 0.0, cut}, {"EthHwTx EX", cut, cut + express}, {"EthHwTx BE", cut + express, whole + express}});
    const double p = 2.5e-6;
    expectJobs(run.jobs("L1"),
               {{"Guide BE", 0.0, p}, {"Guide EX", cut, cut + p}, {"Guide BE", cut + express, cut + express + p}});
    expectJobs(run.jobs("H2.P1.II.Rx"), {{"EthHwRx BE", p, cut + p},
                                         {"EthHwRx EX", cut + p, cut + express + p},
                                         {"EthHwRx BE", cut + express + p, whole + express + p}});
    expectArrivals(run, {{"EX", cut + express + p}, {"BE", whole + express + p}});

    // Counted once, with its whole length.
    auto statistics = run.results().rows("select flow_name, bit_count, frame_count from port_stat order by flow_name");
    ASSERT_EQ(statistics.size(), 2u);
    EXPECT_EQ(std::get<std::string>(statistics[0][0]), "BE");
    EXPECT_EQ(std::get<int64_t>(statistics[0][1]), 1518 * 8 - 32);
    EXPECT_EQ(std::get<int64_t>(statistics[0][2]), 1);
}

// 1 Gbit/s, a 1518-byte preemptable frame from 0 to 12.304 us and a 64-byte express frame
// (672 ns) offered at various moments.
TEST(FramePreemption, WhenTheCutComes) {
    struct Case {
        const char* label;
        double offeredAt;
        bool plannedCut;      // a "Preempt" job rather than a cut at once
        double expressStart;  // when the express frame starts
        std::vector<std::pair<std::string, double>> arrivals;
    };
    const double whole = 12.304e-6;
    const double express = 0.672e-6;
    const double p = kPropagation;
    const std::vector<Case> cases = {
        {"200 ns in: cut planned at 480 ns", 200e-9, true, 480e-9,
         {{"EX", 480e-9 + express + p}, {"BE", whole + express + p}}},
        {"480 ns in: cut at once", 480e-9, false, 480e-9, {{"EX", 480e-9 + express + p}, {"BE", whole + express + p}}},
        {"1 us in: cut at once", 1e-6, false, 1e-6, {{"EX", 1e-6 + express + p}, {"BE", whole + express + p}}},
        {"under 512 bit times left: waits for the end", whole - 400e-9, false, whole,
         {{"BE", whole + p}, {"EX", whole + express + p}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(preemptingNetwork("1000000000"));
        run.send(0.0, "H1.P1", 1500, "BE", "H2.P1", 0);
        run.send(c.offeredAt, "H1.P1", 46, "EX", "H2.P1", 7);
        run.run(0.001);
        std::vector<double> preempts = jobStarts(run, "H1.P1.EI.Q3", "Preempt");
        if (c.plannedCut) {
            ASSERT_EQ(preempts.size(), 1u);
            EXPECT_NEAR(preempts[0], c.expressStart, kTolerance);
        } else {
            EXPECT_TRUE(preempts.empty());
        }
        EXPECT_NEAR(jobStarts(run, "H1.P1.EI.Tx", "EthHwTx EX").at(0), c.expressStart, kTolerance);
        expectArrivals(run, c.arrivals);
    }
}

// Two express frames arriving while a frame is suspended both go before it resumes; a second
// cut of the resumed frame needs a full 512 bit times of its continuation on the wire.
TEST(FramePreemption, SuspendedFrameWaitsForEveryExpressFrameAndASecondCutNeeds512BitTimes) {
    NetworkRun run(preemptingNetwork("1000000000"));
    const double express = 0.672e-6;
    run.send(0.0, "H1.P1", 1500, "BE", "H2.P1", 0);
    run.send(1e-6, "H1.P1", 46, "EX1", "H2.P1", 7);
    run.send(1e-6, "H1.P1", 46, "EX2", "H2.P1", 6);
    const double resumed = 1e-6 + 2 * express;
    run.send(resumed + 200e-9, "H1.P1", 46, "EX3", "H2.P1", 7);
    run.run(0.001);
    const double secondCut = resumed + 512e-9;
    expectJobs(run.jobs("H1.P1.EI.Tx"), {{"EthHwTx BE", 0.0, 1e-6},
                                         {"EthHwTx EX1", 1e-6, 1e-6 + express},
                                         {"EthHwTx EX2", 1e-6 + express, resumed},
                                         {"EthHwTx BE", resumed, secondCut},
                                         {"EthHwTx EX3", secondCut, secondCut + express},
                                         {"EthHwTx BE", secondCut + express, 12.304e-6 + 3 * express}});
    ASSERT_EQ(run.received.size(), 4u);
    EXPECT_EQ(run.received.back().frame, "BE");
    EXPECT_NEAR(run.received.back().time, 12.304e-6 + 3 * express + kPropagation, kTolerance);
}

// Cases where an express frame must wait for the end of the frame on the wire.
TEST(FramePreemption, NoCutWithoutAPreemptableFrameInAnotherQueue) {
    struct Case {
        const char* label;
        std::string attributes;
        int32_t firstPriority;
        int32_t secondPriority;
    };
    const std::vector<Case> cases = {
        {"preemption not active", "fpst=\"P P P P P P E E\"", 0, 7},
        {"every priority express by default", "fpActive=\"true\"", 0, 7},
        {"express behind preemptable in one queue", "fpActive=\"true\" fpst=\"E P P P P P E E\"", 1, 0},
        {"TAS port", "fpActive=\"true\" fpst=\"P P P P P P E E\" schedulingPolicy=\"TAS\" srClassCount=\"0\"", 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(senderAndReceiver(c.attributes, "", "100000000"));
        run.send(0.0, "H1.P1", 1500, "First", "H2.P1", c.firstPriority);
        run.send(2e-6, "H1.P1", 46, "Second", "H2.P1", c.secondPriority);
        run.run(0.001);
        expectJobs(run.jobs("H1.P1.EI.Tx"),
                   {{"EthHwTx First", 0.0, 123.04e-6}, {"EthHwTx Second", 123.04e-6, 123.04e-6 + 6.72e-6}});
    }
}

TEST(FramePreemption, StatusTableMarksFramesAtEnqueue) {
    struct Case {
        const char* label;
        std::string fpst;
        std::string message;  // empty when accepted
        std::vector<bool> express;  // per priority 0..7
    };
    const std::string wrong =
        "'net.orvo': element EthernetPort, attribute 'fpst': attribute 'fpst' must be an array containg 8 element and "
        "be on the form \"E P P E E E P E\", where E represent Express and P Preemptive";
    const std::vector<Case> cases = {
        {"mixed", "E P P E E E P E", "", {true, false, false, true, true, true, false, true}},
        {"top two express", "P P P P P P E E", "", {false, false, false, false, false, false, true, true}},
        {"empty", "", "", {true, true, true, true, true, true, true, true}},
        {"seven entries", "E P P E E E P", wrong, {}},
        {"nine entries", "E P P E E E P E E", wrong, {}},
        {"no spaces", "EPPEEEPE", wrong, {}},
        {"two spaces", "E  P P E E E P E", wrong, {}},
        {"lower case", "e p p e e e p e", wrong, {}},
        {"other letter", "E P P E E E P X", wrong, {}},
        {"trailing space", "E P P E E E P E ", wrong, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PortFixture fixture;
        std::string attributes = "fpActive=\"true\" fpst=\"" + c.fpst + "\"";
        if (!c.message.empty()) {
            try {
                fixture.build(attributes);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), c.message);
            }
            continue;
        }
        fixture.build(attributes);
        for (uint32_t priority = 0; priority < 8; ++priority) {
            EthernetFrame* frame = fixture.send("F", 64, priority);
            EXPECT_EQ(frame->isExpress(), c.express[priority]) << "priority " << priority;
            EXPECT_EQ(frame->isPreemptable(), !c.express[priority]) << "priority " << priority;
        }
    }
}

}  // namespace
}  // namespace netsim::test
