/*
 * Tests the simulation loop against a fake model and self-repeating tasks: the order of the
 * model's hooks, how the end time is chosen, how busy time is clipped at it, the limit on queued
 * CPU events, when published time moves, and how a stop request ends a run. The fixture's
 * TestEngine is the current engine for each test's whole life, so the tasks a test builds and its
 * shutdown task run on that engine's simulator and record into its sink. PeriodicTask keeps
 * releasing itself until the end time, and FakeModel logs each hook into steps so a test can
 * compare the call order with an exact list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestEngine.h"
#include "common/Exception.h"
#include "simulator/kernel/SimulationModel.h"

namespace netsim::test {
namespace {

// A job of fixed duration released every period, as cyclic tasks are.
class PeriodicTask : public Task {
public:
    PeriodicTask(std::string name, ActiveResource* resource, double period, double duration)
        : Task(std::move(name), resource), period_(period), duration_(duration) {}
    // Releases the next job one period after this job's commence, and only while that release
    // falls strictly before the end time: with period 0.01 and end 0.125, a job commenced at 0.12
    // would release at 0.13, so none is scheduled.
    void afterTermination() override {
        double next = commenceTime() + period_;
        if (engine().simulator().endTime() > next) scheduleGlobal(next, next + duration_);
    }
    double period() const { return period_; }

private:
    double period_;
    double duration_;
};

// A model whose devices are a set of tasks started at boot; it logs the run's steps.
class FakeModel : public SimulationModel {
public:
    // Hook names in call order; end and finish append their time through std::to_string, which
    // gives six decimals, so 0.125 becomes "end 0.125000".
    std::vector<std::string> steps;
    std::vector<std::unique_ptr<PeriodicTask>> cyclic;
    // Optional hook run after the cyclic tasks are scheduled, letting a test add overlapping jobs
    // or throw from inside boot.
    std::function<void()> onBoot;

    // Raises longestPeriod to the largest task period and starts each task at 0 with a 1e-4 s job
    // whatever its own duration; the simulator derives the default end time from this value.
    void bootDevices(double& longestPeriod) override {
        steps.push_back("boot");
        for (auto& task : cyclic) {
            longestPeriod = std::max(longestPeriod, task->period());
            task->scheduleGlobal(0.0, 0.0 + 1e-4);
        }
        if (onBoot) onBoot();
    }
    void scheduleActions() override { steps.push_back("actions"); }
    void startFlexRayBuses() override { steps.push_back("flexray"); }
    void endDevices(double finalTime) override { steps.push_back("end " + std::to_string(finalTime)); }
    void finish(double endTime) override { steps.push_back("finish " + std::to_string(endTime)); }
};

class SimulatorTest : public ::testing::Test {
protected:
    TestEngine engine_;
    Simulator& sim() { return engine_.sim; }
};

// The longest period is 0.025, so the end time is 5 × 0.025 = 0.125, and afterTermination stops
// releasing jobs of both tasks there.
TEST_F(SimulatorTest, DefaultEndTimeIsFiveTimesTheLongestPeriod) {
    FakeModel model;
    model.cyclic.push_back(std::make_unique<PeriodicTask>("a", nullptr, 0.01, 1e-4));
    model.cyclic.push_back(std::make_unique<PeriodicTask>("b", nullptr, 0.025, 1e-4));
    sim().run(model);
    EXPECT_DOUBLE_EQ(sim().endTime(), 0.125);
    // The hooks run in a fixed order: boot, actions and flexray before the loop, then end and
    // finish with the end time.
    EXPECT_EQ(model.steps, (std::vector<std::string>{"boot", "actions", "flexray", "end 0.125000", "finish 0.125000"}));
}

// With no task, longestPeriod stays 0, so the end time is 0 and only the shutdown task's commence
// and termination are processed.
TEST_F(SimulatorTest, WithoutCyclicTasksTheShutdownRunsAtZero) {
    FakeModel model;
    sim().run(model);
    EXPECT_EQ(sim().endTime(), 0.0);
    EXPECT_EQ(sim().processedEventCount(), 2u);  // the shutdown task's two events
    EXPECT_EQ(engine_.shutdown.commenceTime(), 0.0);
}

TEST_F(SimulatorTest, BusyTimeIsClippedAtTheEndTime) {
    TestDevice device("ECU1");
    TestProcessor tx(&device, "Tx");
    Task across("across", &tx);
    Task after("after", &tx);
    // across runs from 0.9 to 1.2, past the end time of 1.0, while after starts exactly at it.
    across.scheduleGlobal(0.9, 1.2);
    after.scheduleGlobal(1.0, 1.1);
    sim().setEndTime(1.0);
    sim().simulate();
    // Busy time counts only the 0.1 s of across before 1.0; after's job, starting at the end time,
    // adds nothing.
    EXPECT_NEAR(tx.busyTime(), 0.1, 1e-12);
    // Both jobs are still recorded in full.
    ASSERT_EQ(engine_.sink.jobs.size(), 2u);
    EXPECT_DOUBLE_EQ(engine_.sink.jobs[1].end, 1.2);
    EXPECT_DOUBLE_EQ(sim().latestTerminationTime(), 1.2);
}

TEST_F(SimulatorTest, ACpuJobMustBeTheOnlyQueuedEventOfItsCpu) {
    TestDevice device("ECU1");
    // The third argument marks the processor as a CPU, which is what enables the queued-event
    // limit.
    TestProcessor cpu(&device, "CPU", true);
    Task first("first", &cpu);
    Task second("second", &cpu);
    first.scheduleGlobal(0.0, 1.0);
    // second commences at 0.5 while first's termination at 1.0 is still queued on the same CPU,
    // which makes the loop throw.
    second.scheduleGlobal(0.5, 1.5);
    try {
        sim().simulate();
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Too many events in queue for host ECU1.CPU");
        EXPECT_EQ(e.function(), "Simulator::simulate");
        // The exception records where it was raised as well as its text, so these checks tie the
        // test to that exact point in Simulator::simulate.
        EXPECT_EQ(e.line(), 250);
    }
}

// A task whose events do not count on its CPU (a clock tick) may overlap the CPU's job, and
// its own commence with no CPU job queued trips nothing; its job is still the CPU's.
TEST_F(SimulatorTest, AnUncountedTaskDoesNotCountAsAQueuedJobOfItsCpu) {
    TestDevice device("ECU1");
    TestProcessor cpu(&device, "CPU", true);
    Task job("job", &cpu);
    Task tick("tick", &cpu);
    // With its events uncounted, tick may overlap job at 0.0 without tripping the limit, and the
    // CPU's count returns to 0 after the run.
    tick.setCountedOnResource(false);
    tick.scheduleGlobal(0.0, 1e-12);
    job.scheduleGlobal(0.0, 1.0);
    sim().simulate();
    EXPECT_EQ(cpu.queuedEventCount(), 0u);
    ASSERT_EQ(engine_.sink.jobs.size(), 2u);
    // tick terminates at 1e-12, before job, so its record comes first, still under the CPU's
    // qualified name.
    EXPECT_EQ(engine_.sink.jobs[0].task, "tick");
    EXPECT_EQ(engine_.sink.jobs[0].resource, "ECU1.CPU");
}

TEST_F(SimulatorTest, UnscheduledTerminationIsNotQueuedAtCommence) {
    Task open("open");
    // release sets only the commence time; the termination has no time, so the loop processes
    // exactly one event and never queues the termination.
    open.release(1.0);
    sim().simulate();
    EXPECT_FALSE(open.terminationEvent().isQueued());
    EXPECT_EQ(sim().processedEventCount(), 1u);
}

TEST_F(SimulatorTest, PublishedTimeMovesOnlyOnCommenceEvents) {
    struct Probe : Task {
        Simulator* sim;
        std::vector<double> seenAtTermination;
        explicit Probe(Simulator* s) : Task("probe"), sim(s) {}
        // Records the published time at the job's termination at 3.0; it is still 1.0 because only
        // commence events advance it.
        void onTerminate(double) override { seenAtTermination.push_back(sim->publishedTime()); }
    };
    Probe probe(&sim());
    probe.scheduleGlobal(1.0, 3.0);
    sim().simulate();
    EXPECT_EQ(probe.seenAtTermination, std::vector<double>{1.0});
    EXPECT_EQ(sim().publishedTime(), 1.0);
}

// Two events per job: the stop request is seen at event 10 000, the termination of job 5 000
// (released at 4.999 s, ending at 4.9995 s), which becomes the end time.
TEST_F(SimulatorTest, StopRequestFromAnotherThreadTakesEffectAtTheNextPoll) {
    PeriodicTask task("p", nullptr, 0.001, 0.0005);
    task.scheduleGlobal(0.0, 0.0005);
    sim().setEndTime(1000.0);
    // The stop is requested and the thread joined before simulate starts, so the flag is already
    // set when the loop first polls.
    std::thread([this] { engine_.control.requestStop(); }).join();
    sim().simulate();
    EXPECT_NEAR(sim().endTime(), 4.9995, 1e-9);
    // The shutdown task commences at the end time the stop produced.
    EXPECT_EQ(engine_.shutdown.commenceTime(), sim().endTime());
    // 10 000 events processed up to the poll, plus the shutdown task's two.
    EXPECT_EQ(sim().processedEventCount(), 10'002u);
    EXPECT_FALSE(engine_.control.takeStopRequest());  // cleared by the loop
}

TEST_F(SimulatorTest, StopWhileRunningEndsTheRunAtAPoll) {
    PeriodicTask task("p", nullptr, 0.001, 0.0005);
    task.scheduleGlobal(0.0, 0.0005);
    sim().setEndTime(1e7);
    std::thread stopper([this] {
        while (sim().publishedTime() < 1.0) std::this_thread::yield();
        engine_.control.requestStop();
    });
    sim().simulate();
    stopper.join();
    // The run ends at a poll long before the distant end time of 1e7 s.
    EXPECT_LT(sim().endTime(), 1e7);
    // The run ended at a poll: every 10 000th event; plus the two shutdown events.
    EXPECT_EQ((sim().processedEventCount() - 2) % Simulator::kStopPollInterval, 0u);
}

TEST_F(SimulatorTest, LoopErrorsAbortTheRunButBootErrorsDoNot) {
    {
        TestDevice device("ECU1");
        TestProcessor cpu(&device, "CPU", true);
        Task first("first", &cpu);
        Task second("second", &cpu);
        FakeModel model;
        // The overlapping CPU jobs are scheduled during boot, so the failure comes from the loop
        // itself, not from boot.
        model.onBoot = [&] {
            first.scheduleGlobal(0.0, 1.0);
            second.scheduleGlobal(0.5, 1.5);
        };
        EXPECT_THROW(sim().run(model), Exception);
        EXPECT_EQ(engine_.abortCount, 1);
        // A loop error calls abortRun once and skips end and finish; the queue is then drained so
        // none of these tasks, destroyed at the closing brace, stays queued.
        EXPECT_EQ(model.steps, (std::vector<std::string>{"boot", "actions", "flexray"}));
        while (!sim().queue().empty()) sim().queue().popFront();
    }
    FakeModel failing;
    // An exception from boot still propagates out of run, but abortRun is not called, so the count
    // stays at 1.
    failing.onBoot = [] { throw Exception("boot failed"); };
    EXPECT_THROW(sim().run(failing), Exception);
    EXPECT_EQ(engine_.abortCount, 1);
}

}  // namespace
}  // namespace netsim::test
