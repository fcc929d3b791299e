/*
 * These tests check the OS scheduler on a simulated device. Tasks with fixed run times are
 * activated at set instants through at() triggers, the simulation runs, and the CPU jobs recorded
 * by the engine's sink are checked for order, start and end times, name, resource and colour.
 * TEST_F cases use the fixture's os_, engine_ and device_. The SchedulerCaseTest loops build a
 * fresh engine, device and OS for each case so cases cannot affect one another.
 */
#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "common/Exception.h"

namespace netsim::test {
namespace {

class SchedulerTest : public OsFixture {};

// Simulation times here are in seconds; kMs scales a count of milliseconds.
constexpr double kMs = 1e-3;

TEST_F(SchedulerTest, TasksActivatedAtOneInstantRunInActivationOrder) {
    ScheduledTask& a = task("A", fixed(1 * kMs));
    ScheduledTask& b = task("B", fixed(2 * kMs));
    // B is activated first at the same instant, so B runs from 0 to 2 ms and A runs after it from
    // 2 to 3 ms. Neither the task's name nor its length decides the order.
    at(0.0, [&](double t) {
        os_.activate(b, t);
        os_.activate(a, t);
    });
    sim().simulate();
    expectJobs(cpuJobs(), {{"B", 0, 2 * kMs}, {"A", 2 * kMs, 3 * kMs}});
}

TEST_F(SchedulerTest, TaskActivatedAgainWhileReadyIsQueuedOnce) {
    ScheduledTask& j = task("J", fixed(1 * kMs));
    ScheduledTask& k = task("K", fixed(0.5 * kMs));
    at(0.0, [&](double t) { os_.activate(j, t); });
    at(0.1 * kMs, [&](double t) { os_.activate(k, t); });
    // At 0.2 ms J is still running and K is already ready, so this second activation adds no job:
    // one K runs from 1 to 1.5 ms.
    at(0.2 * kMs, [&](double t) { os_.activate(k, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"J", 0, 1 * kMs}, {"K", 1 * kMs, 1.5 * kMs}});
}

// A task activated while its job runs is ready again and runs once more afterwards.
TEST_F(SchedulerTest, TaskActivatedWhileRunningRunsAgainAfterwards) {
    ScheduledTask& j = task("J", fixed(1 * kMs));
    at(0.0, [&](double t) { os_.activate(j, t); });
    at(0.5 * kMs, [&](double t) { os_.activate(j, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"J", 0, 1 * kMs}, {"J", 1 * kMs, 2 * kMs}});
}

// A job starts at the later of its activation and its release time. With activation 1 ms and
// offset 5 ms it starts at 5 ms; with activation 7 ms and offset 5 ms it starts at 7 ms.
TEST(SchedulerCaseTest, JobsStartNoEarlierThanTheReleaseTime) {
    struct Case {
        const char* name;
        double activation;
        double offset;
        double start;
    };
    for (const Case& c : {Case{"offset later than the activation", 0.001, 0.005, 0.005},
                          Case{"offset earlier than the activation", 0.007, 0.005, 0.007},
                          Case{"offset at the activation", 0.005, 0.005, 0.005}}) {
        SCOPED_TRACE(c.name);
        TestEngine engine;
        TestDevice device("ECU1");
        OS os(device, nullptr);
        auto& t = os.addTask(std::make_unique<ScheduledTask>("T", os.cpu(), fixed(1 * kMs)));
        t.setReleaseTime(c.offset);
        Trigger trigger([&](double time) { os.activate(t, time); });
        trigger.scheduleGlobal(c.activation, c.activation);
        engine.sim.simulate();
        ASSERT_EQ(engine.sink.jobs.size(), 1u);
        EXPECT_NEAR(engine.sink.jobs[0].start, c.start, 1e-9);
        EXPECT_NEAR(engine.sink.jobs[0].end, c.start + 1 * kMs, 1e-9);
    }
}

TEST_F(SchedulerTest, ChainedTaskIsActivatedWhenTheChainingJobEnds) {
    ScheduledTask& a = task("A", fixed(1 * kMs));
    ScheduledTask& b = task("B", fixed(1 * kMs));
    ScheduledTask& c = task("C", fixed(1 * kMs));
    a.setChainedTask(&b);
    at(0.0, [&](double t) { os_.activate(a, t); });
    // C is ready before A ends, so the chained B queues behind it.
    at(0.5 * kMs, [&](double t) { os_.activate(c, t); });
    at(5 * kMs, [&](double t) { os_.activate(a, t); });
    sim().simulate();
    expectJobs(cpuJobs(), {{"A", 0, 1 * kMs},
                           {"C", 1 * kMs, 2 * kMs},
                           {"B", 2 * kMs, 3 * kMs},
                           {"A", 5 * kMs, 6 * kMs},
                           {"B", 6 * kMs, 7 * kMs}});
}

TEST(SchedulerCaseTest, RecordedJobNameCarriesTheAnnotations) {
    struct Case {
        std::vector<std::string> annotations;
        const char* recorded;
    };
    // The recorded name is the task name, a space and the first annotation, with each later
    // annotation appended after " |  " (two spaces before it).
    for (const Case& c : {Case{{}, "T"}, Case{{"A"}, "T A"}, Case{{"A", "B"}, "T A |  B"},
                          Case{{"A", "B", "C"}, "T A |  B |  C"}}) {
        TestEngine engine;
        TestDevice device("ECU1");
        OS os(device, nullptr);
        auto& t = os.addTask(std::make_unique<ScheduledTask>("T", os.cpu(), fixed(1 * kMs)));
        for (const std::string& annotation : c.annotations) t.addAnnotation(annotation);
        Trigger trigger([&](double time) { os.activate(t, time); });
        trigger.scheduleGlobal(0.0, 0.0);
        engine.sim.simulate();
        ASSERT_EQ(engine.sink.jobs.size(), 1u);
        EXPECT_EQ(engine.sink.jobs[0].task, c.recorded);
        // The job is recorded against the CPU's name, not the task's.
        EXPECT_EQ(engine.sink.jobs[0].resource, "ECU1.CPU");
    }
}

TEST_F(SchedulerTest, JobColourIsWhatTheTaskAnswersAtCommence) {
    struct Coloured : ScheduledTask {
        Coloured(Cpu& cpu) : ScheduledTask("P", cpu, fixed(1 * kMs)) {}
        // Whatever onCommence returns is stored as the job's colourCode.
        int32_t onCommence(double) override { return 9; }
    };
    auto& p = os_.addTask(std::make_unique<Coloured>(os_.cpu()));
    at(0.0, [&](double t) { os_.activate(p, t); });
    sim().simulate();
    ASSERT_EQ(engine_.sink.jobs.size(), 1u);
    EXPECT_EQ(engine_.sink.jobs[0].colourCode, 9);
}

TEST_F(SchedulerTest, JobsAreTimedOnTheDeviceClock) {
    // The device's clock runs twice as fast as global time: a 1 ms job takes 0.5 ms.
    LocalClock clock(&device_, 2.0);
    TestDevice device("ECU2");
    OS os(device, &clock);
    auto& t = os.addTask(std::make_unique<ScheduledTask>("T", os.cpu(), fixed(1 * kMs)));
    // The job starts at the global activation time of 1 ms. jobsOn selects this OS's CPU, keeping
    // its job apart from any on the fixture's ECU1.
    at(1 * kMs, [&](double time) { os.activate(t, time); });
    sim().simulate();
    expectJobs(jobsOn("ECU2.CPU"), {{"T", 1 * kMs, 1.5 * kMs}});
}

TEST_F(SchedulerTest, CpuCounterAndOsAreNamedUnderTheDevice) {
    EXPECT_EQ(os_.name(), "ECU1.OS");
    EXPECT_EQ(os_.cpu().name(), "ECU1.CPU");
    EXPECT_EQ(os_.cpu().counter().name(), "ECU1.CPU.Counter");
    EXPECT_TRUE(os_.cpu().isCpu());
    EXPECT_FALSE(os_.cpu().counter().isCpu());
    EXPECT_EQ(os_.canIf().name(), "ECU1.OS.CanIf");
    EXPECT_EQ(os_.ipStack().name(), "ECU1.OS.EthTp");
}

TEST_F(SchedulerTest, PendingEventCheckAcceptsLoadTimeActivationsAndRefusesTwoJobs) {
    ScheduledTask& a = task("A", fixed(1 * kMs));
    ScheduledTask& b = task("B", fixed(1 * kMs));
    os_.activate(a, 0.0);
    os_.activate(b, 0.0);
    // Activations made before simulate() has run leave one pending job for each task; the check
    // accepts these.
    EXPECT_NO_THROW(os_.checkPendingEvents());

    // Two jobs queued on the CPU behind the scheduler's back.
    ScheduledTask& c = task("C", fixed(1 * kMs));
    c.schedule(0.0, 1 * kMs);
    try {
        os_.checkPendingEvents();
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        // The message names the CPU as the host whose queue holds too many events.
        EXPECT_STREQ(e.what(), "Too many events in queue for host ECU1.CPU");
    }
}

}  // namespace
}  // namespace netsim::test
