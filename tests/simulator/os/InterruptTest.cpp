#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "common/Exception.h"

namespace netsim::test {
namespace {

class InterruptTest : public OsFixture {};

// The interrupt's second draw (0.3 ms) must not be taken: the resumed job is delayed by
// the 0.1 ms the interrupt actually ran.
TEST_F(InterruptTest, InterruptSplitsTheRunningJobAndDelaysItsEndByItsLength) {
    ScheduledTask& j = task("J", fixed(1 * kMs));
    InterruptTask& irq = interrupt("IRQ", sequence({0.1 * kMs, 0.3 * kMs}));
    at(0.0, [&](double t) { os_.activate(j, t); });
    at(0.4 * kMs, [&](double t) { os_.raiseInterrupt(irq, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"J", 0, 0.4 * kMs}, {"IRQ", 0.4 * kMs, 0.5 * kMs}, {"J", 0.5 * kMs, 1.1 * kMs}});
    EXPECT_EQ(os_.cpu().runningJob(), nullptr);
}

// After one interrupt resumed J, a later raise on the idle CPU must not resume J again.
TEST_F(InterruptTest, RaiseOnAnIdleCpuResumesNothing) {
    ScheduledTask& j = task("J", fixed(1 * kMs));
    ScheduledTask& k = task("K", fixed(1 * kMs));
    InterruptTask& irq = interrupt("IRQ", fixed(0.1 * kMs));
    at(0.0, [&](double t) { os_.activate(j, t); });
    at(0.4 * kMs, [&](double t) { os_.raiseInterrupt(irq, t); });
    at(2 * kMs, [&](double t) { os_.raiseInterrupt(irq, t); });
    at(3 * kMs, [&](double t) { os_.activate(k, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"J", 0, 0.4 * kMs},
                           {"IRQ", 0.4 * kMs, 0.5 * kMs},
                           {"J", 0.5 * kMs, 1.1 * kMs},
                           {"IRQ", 2 * kMs, 2.1 * kMs},
                           {"K", 3 * kMs, 4 * kMs}});
}

TEST_F(InterruptTest, ReadyTaskWaitsUntilTheResumedJobEnds) {
    ScheduledTask& j = task("J", fixed(1 * kMs));
    ScheduledTask& k = task("K", fixed(0.5 * kMs));
    InterruptTask& irq = interrupt("IRQ", fixed(0.1 * kMs));
    at(0.0, [&](double t) { os_.activate(j, t); });
    at(0.2 * kMs, [&](double t) { os_.activate(k, t); });
    at(0.4 * kMs, [&](double t) { os_.raiseInterrupt(irq, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"J", 0, 0.4 * kMs},
                           {"IRQ", 0.4 * kMs, 0.5 * kMs},
                           {"J", 0.5 * kMs, 1.1 * kMs},
                           {"K", 1.1 * kMs, 1.6 * kMs}});
}

// The later of two interrupts raised at one instant runs first: the earlier one had not
// commenced and goes back, whole, to the head of the ready queue. J is off the CPU for
// both and ends 0.2 ms late.
TEST_F(InterruptTest, TwoInterruptsAtOneInstant) {
    ScheduledTask& j = task("J", fixed(1 * kMs));
    ScheduledTask& k = task("K", fixed(1 * kMs));
    InterruptTask& a = interrupt("A", sequence({0.1 * kMs, 0.7 * kMs}));
    InterruptTask& b = interrupt("B", fixed(0.1 * kMs));
    at(0.0, [&](double t) { os_.activate(j, t); });
    at(0.2 * kMs, [&](double t) { os_.activate(k, t); });
    at(0.4 * kMs, [&](double t) { os_.raiseInterrupt(a, t); });
    at(0.4 * kMs, [&](double t) { os_.raiseInterrupt(b, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"J", 0, 0.4 * kMs},
                           {"B", 0.4 * kMs, 0.5 * kMs},
                           {"A", 0.5 * kMs, 0.6 * kMs},
                           {"J", 0.6 * kMs, 1.2 * kMs},
                           {"K", 1.2 * kMs, 2.2 * kMs}});
}

// A job that was dispatched but has not commenced has executed nothing: the interrupt takes
// it back to the head of the ready queue and it later runs whole, with the duration it drew
// (1 ms; a second draw would give 5 ms).
TEST(InterruptCaseTest, InterruptTakesBackAJobThatHasNotCommenced) {
    constexpr double kMs = 1e-3;
    struct Case {
        const char* name;
        double activation;
        double offset;  // negative: none
        double raise;
        bool raiseFirst;
        std::vector<Job> jobs;
    };
    const Case cases[] = {
        {"interrupt at the dispatch instant", 0.4 * kMs, -1, 0.4 * kMs, false,
         {{"IRQ", 0.4 * kMs, 0.5 * kMs}, {"J", 0.5 * kMs, 1.5 * kMs}}},
        {"interrupt raised first at the same instant", 0.4 * kMs, -1, 0.4 * kMs, true,
         {{"IRQ", 0.4 * kMs, 0.5 * kMs}, {"J", 0.5 * kMs, 1.5 * kMs}}},
        {"job waiting for its release time", 0.1 * kMs, 2 * kMs, 0.5 * kMs, false,
         {{"IRQ", 0.5 * kMs, 0.6 * kMs}, {"J", 2 * kMs, 3 * kMs}}},
        {"interrupt ending after the release time", 0.1 * kMs, 0.55 * kMs, 0.5 * kMs, false,
         {{"IRQ", 0.5 * kMs, 0.6 * kMs}, {"J", 0.6 * kMs, 1.6 * kMs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine engine;
        TestDevice device("ECU1");
        OS os(device, nullptr);
        auto& j = os.addTask(std::make_unique<ScheduledTask>("J", os.cpu(), sequence({1 * kMs, 5 * kMs})));
        if (c.offset >= 0) j.setReleaseTime(c.offset);
        auto& irq = static_cast<InterruptTask&>(
            os.addTask(std::make_unique<InterruptTask>("IRQ", os.cpu(), fixed(0.1 * kMs))));
        Trigger activation([&](double t) { os.activate(j, t); });
        Trigger raise([&](double t) { os.raiseInterrupt(irq, t); });
        if (c.raiseFirst) raise.scheduleGlobal(c.raise, c.raise);
        activation.scheduleGlobal(c.activation, c.activation);
        if (!c.raiseFirst) raise.scheduleGlobal(c.raise, c.raise);
        engine.sim.simulate();
        std::vector<Job> jobs;
        for (const auto& job : engine.sink.jobs) jobs.push_back({job.task, job.start, job.end});
        ASSERT_EQ(jobs.size(), c.jobs.size()) << ::testing::PrintToString(jobs);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].task, c.jobs[i].task) << i;
            EXPECT_NEAR(jobs[i].start, c.jobs[i].start, 1e-9) << i;
            EXPECT_NEAR(jobs[i].end, c.jobs[i].end, 1e-9) << i;
        }
    }
}

TEST_F(InterruptTest, RaisingAnInterruptWhoseJobIsPendingFails) {
    InterruptTask& irq = interrupt("IRQ", fixed(0.1 * kMs));
    os_.raiseInterrupt(irq, 0.0);
    try {
        os_.raiseInterrupt(irq, 0.0);
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Interrupt 'IRQ' raised on ECU1.CPU while its previous job is pending");
    }
}

}  // namespace
}  // namespace netsim::test
