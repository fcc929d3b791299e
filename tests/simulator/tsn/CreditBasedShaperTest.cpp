#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TsnTestSupport.h"
#include "simulator/tsn/CreditBasedShaper.h"
#include "simulator/tsn/EthernetAvbEgressInterface.h"

namespace netsim::test {
namespace {

constexpr const char* kShaperA = "H.P1.EI.CBS A";
constexpr const char* kAllowedA = "H.P1.EI.CBS A.transmitAllowed";

struct Job {
    std::string name;
    double start;
    double end;
};

void expectJobs(const std::vector<RecordingSink::Job>& actual, const std::vector<Job>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        EXPECT_EQ(actual[i].task, expected[i].name);
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9);
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9);
    }
}

std::vector<RecordingSink::Job> firstJobs(std::vector<RecordingSink::Job> jobs, std::size_t count) {
    if (jobs.size() > count) jobs.resize(count);
    return jobs;
}

std::vector<double> starts(const PortFixture& fixture) {
    std::vector<double> times;
    for (const auto& [name, start] : fixture.transmissions()) times.push_back(start);
    return times;
}

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "index " << i;
}

CreditBasedShaper& classA(PortFixture& fixture) {
    return dynamic_cast<EthernetAvbEgressInterface&>(fixture.egress()).shaperOfClass('A');
}

// 100 Mbit/s, half the bandwidth for class A: a 64-byte frame (6.72 us) from credit 0 ends at
// -336 bits, and the class then waits as long again, so class A alone uses half the port.
TEST(CreditBasedShaper, FrameFromZeroCreditClosesTheClassUntilItsCreditRecovers) {
    PortFixture fixture;
    fixture.build("speed=\"100000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"50\"");
    for (int i = 0; i < 3; ++i) fixture.send("A", 64, 3);
    fixture.run();

    const double t = 6.72e-6;
    expectTimes(starts(fixture), {0.0, 2 * t, 4 * t});
    expectJobs(firstJobs(fixture.jobsOn(kShaperA), 2),
               {{"CreditDec 0 \u00bb -336", 0.0, t}, {"CreditInc -336 \u00bb 0", t, 2 * t}});
    // Cleared as the first frame starts, set again when the credit is back at 0.
    expectJobs(firstJobs(fixture.jobsOn(kAllowedA), 2), {{"TRUE", 0.0, 0.0}, {"FALSE", 0.0, 2 * t}});
    EXPECT_EQ(classA(fixture).credit(), 0.0);
    EXPECT_TRUE(classA(fixture).transmitAllowed());
}

// 1 Gbit/s, a quarter for class A (idle slope 2.5e8 bit/s): behind a 1518-byte best-effort
// frame (12.304 us) class A gains 3076 bits before it starts.
TEST(CreditBasedShaper, BlockedClassGainsIdleSlopeTimesItsWaitAndAnEmptyQueueDropsWhatIsLeft) {
    PortFixture fixture;
    fixture.build("speed=\"1000000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"25\"");
    fixture.send("BE", 1518, 0);
    fixture.send("A", 64, 3);
    EXPECT_TRUE(classA(fixture).blocked());
    fixture.run();

    const double blockedFor = 12.304e-6;
    const double frameA = 0.672e-6;
    expectTimes(starts(fixture), {0.0, blockedFor});
    expectJobs(fixture.jobsOn(kShaperA), {{"CreditInc 0 \u00bb 3076", 0.0, blockedFor},
                                          {"CreditDec 3076 \u00bb 2572", blockedFor, blockedFor + frameA}});
    expectJobs(fixture.jobsOn("H.P1.EI.CBS A.blocked"), {{"FALSE", 0.0, 0.0}, {"TRUE", 0.0, blockedFor}});
    // A positive credit is kept only while frames wait.
    EXPECT_EQ(classA(fixture).credit(), 0.0);
    EXPECT_FALSE(classA(fixture).transmit());
    EXPECT_TRUE(classA(fixture).transmitAllowed());
}

// Same wait, but a 1518-byte class A frame: its 3076 bits run out 4.1013 us into the frame,
// where a zero-length job lowers transmitAllowed; the frame ends at -6152 bits.
TEST(CreditBasedShaper, CreditCrossingZeroOnTheWireLowersTransmitAllowedAtTheCrossing) {
    PortFixture fixture;
    fixture.build("speed=\"1000000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"25\"");
    fixture.send("BE", 1518, 0);
    fixture.send("A", 1518, 3);
    fixture.run();

    const double start = 12.304e-6;
    const double crossing = start + 3076.0 / 7.5e8;
    const double end = 2 * start;
    expectJobs(fixture.jobsOn(kShaperA), {{"CreditInc 0 \u00bb 3076", 0.0, start},
                                          {"Lower TransmitAllowed", crossing, crossing},
                                          {"CreditDec 3076 \u00bb -6152", start, end},
                                          {"CreditInc -6152 \u00bb 0", end, end + 6152.0 / 2.5e8}});
    expectJobs(firstJobs(fixture.jobsOn(kAllowedA), 1), {{"TRUE", 0.0, crossing}});
}

// The slopes follow the port's speed at the time of use: a port built at 1 Gbit/s and
// negotiated down to 100 Mbit/s shapes at 100 Mbit/s.
TEST(CreditBasedShaper, SlopesFollowANegotiatedSpeed) {
    PortFixture fixture;
    fixture.build("speed=\"1000000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"50\"");
    fixture.port->setBitSpeed(100'000'000);
    fixture.send("A", 64, 3);
    fixture.run();
    expectJobs(fixture.jobsOn(kShaperA),
               {{"CreditDec 0 \u00bb -336", 0.0, 6.72e-6}, {"CreditInc -336 \u00bb 0", 6.72e-6, 13.44e-6}});
}

// The whole bandwidth: the send slope is 0, so the credit never falls and the frames leave
// back to back.
TEST(CreditBasedShaper, FullFractionHoldsTheCreditAndSendsBackToBack) {
    PortFixture fixture;
    fixture.build("speed=\"100000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"100\"");
    for (int i = 0; i < 3; ++i) fixture.send("A", 64, 3);
    fixture.run();
    const double t = 6.72e-6;
    expectTimes(starts(fixture), {0.0, t, 2 * t});
    expectJobs(fixture.jobsOn(kShaperA),
               {{"CreditHold 0", 0.0, t}, {"CreditHold 0", t, 2 * t}, {"CreditHold 0", 2 * t, 3 * t}});
    EXPECT_TRUE(classA(fixture).transmitAllowed());
}

// No share at all: the idle slope is 0, so a negative credit can never recover and nothing
// is scheduled to try; the run still ends.
TEST(CreditBasedShaper, ZeroFractionSendsOneFrameAndNeverPlansARecovery) {
    PortFixture fixture;
    fixture.build("speed=\"100000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"0\"");
    fixture.send("A", 64, 3);
    fixture.send("A", 64, 3);
    fixture.run();
    expectTimes(starts(fixture), {0.0});
    expectJobs(fixture.jobsOn(kShaperA), {{"CreditDec 0 \u00bb -672", 0.0, 6.72e-6}});
    EXPECT_FALSE(classA(fixture).transmitAllowed());
    EXPECT_FALSE(classA(fixture).queue().empty());
}

// Two classes with half the bandwidth each and equal frames: each frame leaves the other
// class exactly the credit it needs, so rounding decides whether a credit lands a hair above
// or below zero at a frame's end. Neither class may ever be left closed with no recovery
// planned: the port stays busy until every frame is sent.
TEST(CreditBasedShaper, TwoHalfBandwidthClassesWithEqualFramesNeverStall) {
    struct Case {
        uint64_t speed;
        uint32_t length;
    };
    const int framesPerClass = 3000;
    for (const Case& c : {Case{100'000'000, 64}, Case{1'000'000'000, 100}, Case{1'000'000'000, 1518},
                          Case{10'000'000, 333}, Case{5'000'000'000, 777}}) {
        SCOPED_TRACE(std::to_string(c.speed) + " bit/s, " + std::to_string(c.length) + " bytes");
        PortFixture fixture;
        fixture.build("speed=\"" + std::to_string(c.speed) +
                      "\" schedulingPolicy=\"AVB\" queueCount=\"4\" bandwidthFraction=\"50 50\"");
        for (int i = 0; i < framesPerClass; ++i) {
            fixture.send("A", c.length, 3);
            fixture.send("B", c.length, 2);
        }
        fixture.run();
        auto& egress = dynamic_cast<EthernetAvbEgressInterface&>(fixture.egress());
        EXPECT_TRUE(egress.shaperOfClass('A').queue().empty());
        EXPECT_TRUE(egress.shaperOfClass('B').queue().empty());
        const double frameTime = (8.0 * c.length + 160.0) / static_cast<double>(c.speed);
        auto sent = fixture.jobsOn("H.P1.EI.Tx");
        ASSERT_FALSE(sent.empty());
        EXPECT_NEAR(sent.back().end, 2 * framesPerClass * frameTime, 1e-9);
    }
}

// A frame preempted before its credit crosses zero plans the crossing again when it
// resumes; the plan made at its start must not also run.
TEST(CreditBasedShaper, PreemptedAndResumedFrameLowersTransmitAllowedOnceAtTheNewCrossing) {
    PortFixture fixture;
    fixture.build("speed=\"1000000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"25\"");
    fixture.send("BE", 1518, 0);
    fixture.send("A", 1518, 3);
    // Class A starts at 12.304 us with 3076 bits; its first plan is a crossing at 16.405 us.
    const double start = 12.304e-6;
    const double preemptedAt = 14e-6;
    const double resumedAt = 17e-6;
    const double remaining = 12.304e-6 - (preemptedAt - start);
    CreditBasedShaper& shaper = classA(fixture);
    fixture.at(preemptedAt, [&](double now) { shaper.preempt(now); });
    fixture.at(resumedAt, [&](double now) { shaper.resumed(now, remaining); });
    fixture.run();

    const double creditAtPreemption = 3076.0 - 7.5e8 * (preemptedAt - start);
    std::vector<RecordingSink::Job> lowered;
    for (const auto& job : fixture.jobsOn(kShaperA))
        if (job.task == "Lower TransmitAllowed") lowered.push_back(job);
    const double crossing = resumedAt + creditAtPreemption / 7.5e8;
    expectJobs(lowered, {{"Lower TransmitAllowed", crossing, crossing}});
    expectJobs(firstJobs(fixture.jobsOn(kAllowedA), 1), {{"TRUE", 0.0, crossing}});
}

// The end of a frame settles transmitAllowed from the credit it leaves, whatever was planned
// before: a resumption notice that misjudges the frame's end stands in for the rounding that
// can put a plan on the wrong side of the end. Class A starts a frame at
// 12.304 us with 3076 bits; a second class A frame waits behind it.
TEST(CreditBasedShaper, FrameEndDecidesTransmitAllowedFromTheSettledCredit) {
    struct Case {
        const char* label;
        uint32_t length;  // of the first class A frame
        bool preemptFirst;
        double noticeAt;  // when the misjudged notice comes
        double claimedRemaining;
        double secondStart;
    };
    const double start = 12.304e-6;
    const std::vector<Case> cases = {
        // Planned crossing at 16.5 us, but the 64-byte frame ends at 12.976 us with credit
        // left: the plan is dropped and the class stays open.
        {"crossing planned after the end", 64, false, 12.404e-6, 10e-6, start + 0.672e-6},
        // A preemption drops the first plan and the resumption plans none, but the 1518-byte
        // frame ends at -6152 bits: the class closes and recovers before it sends again.
        {"no crossing planned for a negative end", 1518, true, 12.5e-6, 0.1e-6, 2 * start + 6152.0 / 2.5e8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PortFixture fixture;
        fixture.build("speed=\"1000000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"25\"");
        fixture.send("BE", 1518, 0);
        fixture.send("A1", c.length, 3);
        fixture.send("A2", 64, 3);
        CreditBasedShaper& shaper = classA(fixture);
        fixture.at(c.noticeAt, [&](double now) {
            if (c.preemptFirst) shaper.preempt(now);
            shaper.resumed(now, c.claimedRemaining);
        });
        fixture.run();
        auto sent = fixture.transmissions();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[2].first, "EthHwTx A2");
        EXPECT_NEAR(sent[2].second, c.secondStart, 1e-9);
        for (const auto& job : fixture.jobsOn(kShaperA)) EXPECT_NE(job.task, "Lower TransmitAllowed");
    }
}

// Stands for a gate in front of the shaper that closes at a fixed time.
class ClosingGate final : public EthTxDownstreamPipelineElement {
public:
    ClosingGate(EthTxDownstreamPipelineElement& next, double closesAt) : next_(next), closesAt_(closesAt) {}
    // Closes once; it stays open after it has opened again.
    bool staysOpenUntil(double& target) const override {
        if (closed_ || closesAt_ > target) return true;
        closed_ = true;
        target = closesAt_;
        return false;
    }
    void preempt(double time) override { next_.preempt(time); }
    int offer(double time, TrafficClassQueue& queue) override { return next_.offer(time, queue); }
    void transmissionFinished(double time, TrafficClassQueue& queue) override {
        next_.transmissionFinished(time, queue);
    }
    void readyForNextFrame(double time, TrafficClassQueue& queue) override { next_.readyForNextFrame(time, queue); }

private:
    EthTxDownstreamPipelineElement& next_;
    double closesAt_;
    mutable bool closed_ = false;
};

// A gate closing during recovery stops the credit where it is; it recovers the rest once the
// gate opens. A closing time a rounding step before the recovery's end counts as reaching 0.
TEST(CreditBasedShaper, GateClosingDuringRecoveryFreezesTheCreditUntilItOpens) {
    struct Case {
        const char* label;
        double closesAt;
        std::vector<Job> creditJobs;
        std::vector<double> starts;
    };
    const double t = 6.72e-6;
    const double justBeforeRecovered = 2 * t - 1e-18;
    const std::vector<Case> cases = {
        {"closes half way",
         10.01e-6,
         {{"CreditDec 0 \u00bb -336", 0.0, t},
          {"CreditInc -336 \u00bb -171", t, 10.01e-6},
          {"CreditHold -171", 10.01e-6, 20e-6},
          {"CreditInc -171 \u00bb 0", 20e-6, 20e-6 + 171.5 / 5e7}},
         {0.0, 20e-6 + 171.5 / 5e7}},
        {"closes a rounding step before the end",
         justBeforeRecovered,
         {{"CreditDec 0 \u00bb -336", 0.0, t}, {"CreditInc -336 \u00bb 0", t, 2 * t}},
         {0.0, 2 * t}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PortFixture fixture;
        fixture.build("speed=\"100000000\" schedulingPolicy=\"AVB\" queueCount=\"2\" bandwidthFraction=\"50\"");
        CreditBasedShaper& shaper = classA(fixture);
        ClosingGate gate(fixture.egress().selector(), c.closesAt);
        shaper.setDownstream(&gate);
        fixture.send("A", 64, 3);
        fixture.send("A", 64, 3);
        fixture.at(20e-6, [&](double now) { shaper.gateOpened(now); });
        fixture.run();
        expectJobs(firstJobs(fixture.jobsOn(kShaperA), c.creditJobs.size()), c.creditJobs);
        expectTimes(starts(fixture), c.starts);
    }
}

}  // namespace
}  // namespace netsim::test
