/*
 * Tests single Task operations on a processor of one device: aborting a job before and during its
 * run, recording jobs into the sink, how configure and the scheduling calls set times through a
 * local clock, the location reported by a failing lookup, dotted names of nested components,
 * TaskList ownership, and utilisation figures. Every recorded job lands in engine_.sink.jobs, so
 * the checks read that vector and the simulator's queue after each step.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TestEngine.h"
#include "common/Exception.h"
#include "simulator/kernel/TaskList.h"

namespace netsim::test {
namespace {

class TaskTest : public ::testing::Test {
protected:
    TestEngine engine_;
    // Declared after engine_, so the device and CPU are built once the engine is installed and
    // destroyed before it.
    TestDevice device_{"ECU1"};
    TestProcessor cpu_{&device_, "CPU"};
};

TEST_F(TaskTest, AbortOfAQueuedJobLeavesNoTrace) {
    Task task("job", &cpu_);
    task.schedule(1.0, 2.0);
    // Aborting at 0.5, before the commence at 1.0, takes the job out of the queue and records
    // nothing.
    task.abort(0.5);
    EXPECT_FALSE(task.isQueued());
    EXPECT_TRUE(engine_.sink.jobs.empty());
}

TEST_F(TaskTest, AbortOfARunningJobRecordsItCutAtTheAbortTime) {
    Task task("job", &cpu_);
    task.schedule(0.2, 2.0);
    // Pops the commence at 0.2 and queues the termination by hand, leaving the job running as the
    // loop would.
    engine_.sim.queue().popFront();
    engine_.sim.queue().insert(task.terminationEvent());
    // A running job aborted at 0.5 is recorded from its start at 0.2 to the abort time, not to its
    // planned end at 2.0.
    task.abort(0.5);
    EXPECT_FALSE(task.isQueued());
    ASSERT_EQ(engine_.sink.jobs.size(), 1u);
    EXPECT_DOUBLE_EQ(engine_.sink.jobs[0].start, 0.2);
    EXPECT_DOUBLE_EQ(engine_.sink.jobs[0].end, 0.5);
}

TEST_F(TaskTest, RecordedJobsCarryTheResourceTaskTimesAndColour) {
    Task task("EthHwTx f1", &cpu_);
    // Each recordJob appends one record with the times and colour from the latest setTimes, so 100
    // calls give 100 records.
    for (int i = 0; i < 100; ++i) {
        task.setTimes(i, i + 0.5, 9);
        task.recordJob();
    }
    ASSERT_EQ(engine_.sink.jobs.size(), 100u);
    // The resource name is qualified by its device.
    EXPECT_EQ(engine_.sink.jobs[99].resource, "ECU1.CPU");
    EXPECT_EQ(engine_.sink.jobs[99].task, "EthHwTx f1");
    EXPECT_DOUBLE_EQ(engine_.sink.jobs[99].start, 99.0);
    EXPECT_DOUBLE_EQ(engine_.sink.jobs[99].end, 99.5);
    EXPECT_EQ(engine_.sink.jobs[99].colourCode, 9);
}

TEST_F(TaskTest, ATaskWithoutResourceRecordsNothing) {
    // A task built with only a name has no resource, so recordJob sends nothing to the sink.
    Task task("free");
    task.setTimes(0.0, 1.0);
    task.recordJob();
    EXPECT_TRUE(engine_.sink.jobs.empty());
}

TEST_F(TaskTest, SchedulingOperationsSetTimesAsDocumented) {
    // Under this clock a local time is twice the global one: configure's local 1.0 and 3.0 become
    // 0.5 and 1.5 global, a duration of 1.0.
    LocalClock clock(nullptr, 2.0);
    Task task("t", &cpu_);
    task.configure(&cpu_, "renamed", 1.0, 3.0, 4, &clock);
    EXPECT_EQ(task.name(), "renamed");
    EXPECT_EQ(task.clock(), &clock);
    EXPECT_DOUBLE_EQ(task.commenceTime(), 0.5);
    EXPECT_DOUBLE_EQ(task.duration(), 1.0);
    // busyPart(1.0) is the job's part before 1.0: from 0.5 to 1.0, so 0.5.
    EXPECT_DOUBLE_EQ(task.busyPart(1.0), 0.5);
    // configure sets times but queues nothing.
    EXPECT_FALSE(task.isQueued());

    task.scheduleGlobal(1.0, 3.0);  // global, whatever the clock
    EXPECT_DOUBLE_EQ(task.commenceTime(), 1.0);
    EXPECT_DOUBLE_EQ(task.commenceEvent().time().local(), 2.0);

    // release re-times the already queued commence instead of queueing it again, clears the
    // termination time and sets colour 11.
    task.release(5.0, 11);
    EXPECT_FALSE(task.terminationEvent().time().isScheduled());
    EXPECT_EQ(task.colourCode(), 11);
    EXPECT_EQ(engine_.sim.queue().size(), 1u);  // re-timed, not queued twice

    task.scheduleTermination(6.0);
    EXPECT_TRUE(task.terminationEvent().isQueued());
    EXPECT_EQ(engine_.sim.queue().size(), 2u);
}

// Each case runs a call that must throw and checks the message and the function and position the
// exception records.
TEST_F(TaskTest, UnimplementedOperationsFailWithTheirLocations) {
    Task task("t");
    struct Case {
        std::function<void()> call;
        const char* function;
        int line;
        std::string message;
    } cases[] = {
        {[&] {
             TaskList list;
             // An empty list has no task named 't'; indexOf fails through TaskList::findTask.
             list.indexOf(&task);
         },
         "TaskList::findTask", 50, "No task with name 't' found in list"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.function << " did not throw";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.function(), c.function);
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

TEST(NameTest, SubComponentsOfSubComponentsAreQualifiedByEveryParent) {
    Component device("ECU1");
    SubComponent port(&device, "Eth0");
    SubComponent queue(&port, "TC7");
    // Each parent adds its name with a dot, while owner() is the top Component, not the port
    // between them.
    EXPECT_EQ(queue.name(), "ECU1.Eth0.TC7");
    EXPECT_EQ(queue.owner(), &device);
}

TEST_F(TaskTest, TaskListKeepsOrderAndOwnsItsTasks) {
    TaskList list;
    Task* a = new Task("a");
    Task* b = new Task("b");
    list.add(a);
    list.add(b);
    EXPECT_EQ(list.indexOf(b), 1u);
    // removeAt hands the task back to the caller, so a must be deleted by hand, whereas clear
    // destroys b.
    list.removeAt(0);
    EXPECT_FALSE(list.contains(a));
    EXPECT_TRUE(list.contains(b));
    delete a;
    list.clear();  // destroys b; the sanitizer build reports a leak otherwise
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(TaskTest, UtilizationIsBusyTimeOverEndTime) {
    TestProcessor bus(&device_, "Bus", false, true);
    bus.addBusyTime(0.1);
    cpu_.addBusyTime(0.25);
    ActiveResource::computeUtilization(engine_.resources, 1.0, engine_.sink);
    // Utilisation is busy time over end time as a percentage: 0.1 / 1.0 gives 10.0, and 0.25 gives
    // 25.0.
    EXPECT_DOUBLE_EQ(bus.utilization(), 10.0);
    EXPECT_DOUBLE_EQ(cpu_.utilization(), 25.0);
    // Only resources that report their utilisation reach the results.
    ASSERT_EQ(engine_.sink.utilizations.size(), 1u);
    EXPECT_EQ(engine_.sink.utilizations[0].first, "ECU1.Bus");
}

}  // namespace
}  // namespace netsim::test
