/*
 * Checks the release alarms an OS sets up for its periodic tasks. Each test declares tasks on the
 * fixture's OS, boots it with a longest-period accumulator, runs the simulator to an end time, and
 * compares the jobs recorded on ECU1.CPU with the alarm jobs, named "Rel <task>", on
 * ECU1.CPU.Counter. The clock-rate tests build a second OS named ECU2 on a LocalClock, so that
 * local periods and offsets turn into global times.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OsTestSupport.h"
#include "common/Exception.h"
#include "simulator/kernel/SwitchableSampler.h"

namespace netsim::test {
namespace {

class AlarmTest : public OsFixture {
protected:
    // An empty subtype gives the test its own SwitchableSampler instance to register with the
    // simulator and query through isEnabled.
    struct Sampler : SwitchableSampler {};

    // Boots the OS and runs until the end time.
    double bootAndRun(double endTime, double longest = 0.0) {
        sim().setEndTime(endTime);
        os_.boot(longest);
        os_.checkPendingEvents();
        sim().simulate();
        // boot added to this copy of longest, so the result is the longest period seen; with task
        // P at 0.01 and the default 0, it returns 0.01.
        return longest;
    }
    std::vector<double> cpuJobStarts() const {
        std::vector<double> starts;
        for (const Job& job : cpuJobs()) starts.push_back(job.start);
        return starts;
    }
    // The ASSERT stops at a size mismatch and prints the actual list; times match within 1e-9,
    // since they are sums of periods.
    static void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
        ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
    }
};

TEST_F(AlarmTest, PeriodicTaskIsReleasedLastBeforeTheEndTimeWhereSamplersGoOff) {
    Sampler sampler;
    sim().registerTimeSampler(&sampler);
    task("P", fixed(1e-4), "0.01");
    bool onBefore = false;
    bool onAfter = true;
    at(0.985, [&](double) { onBefore = sampler.isEnabled(); });
    at(0.995, [&](double) { onAfter = sampler.isEnabled(); });

    EXPECT_DOUBLE_EQ(bootAndRun(1.0), 0.01);

    const std::vector<Job> jobs = cpuJobs();
    ASSERT_FALSE(jobs.empty());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_NEAR(jobs[i].start, 0.01 * static_cast<double>(i), 1e-9) << i;
        EXPECT_NEAR(jobs[i].end, jobs[i].start + 1e-4, 1e-9) << i;
    }
    // With period 0.01 and end time 1.0, the last release is at 0.99; no job starts at 1.0 itself.
    EXPECT_NEAR(jobs.back().start, 0.99, 1e-9);

    // Alarm jobs go on the Counter resource with colour code 1; the first one expires at boot and
    // ends at 0.0, and the last one comes at 0.99, like the last job.
    const std::vector<Job> alarms = jobsOn("ECU1.CPU.Counter");
    ASSERT_FALSE(alarms.empty());
    EXPECT_EQ(alarms.front().task, "Rel P");
    for (const auto& job : engine_.sink.jobs)
        if (job.resource == "ECU1.CPU.Counter") {
            EXPECT_EQ(job.colourCode, 1);
        }
    EXPECT_NEAR(alarms.front().end, 0.0, 1e-9);
    EXPECT_NEAR(alarms.back().start, 0.99, 1e-9);

    EXPECT_TRUE(onBefore);
    EXPECT_FALSE(onAfter);
    sim().unregisterTimeSampler(&sampler);
}

TEST_F(AlarmTest, AlarmThatFindsItsTaskBusyActivatesNothing) {
    // The last job starts at 0.04, and its end at 0.055 is still recorded, though it lies past the
    // end time of 0.05.
    task("P", fixed(0.015), "0.01");
    bootAndRun(0.05);
    // The alarms at 0.01 and 0.03 find P still running.
    expectJobs(cpuJobs(), {{"P", 0.0, 0.015}, {"P", 0.02, 0.035}, {"P", 0.04, 0.055}});
}

TEST_F(AlarmTest, OffsetShiftsEveryAlarm) {
    task("P", fixed(1e-4), "0.01").setReleaseTime(0.002);
    bootAndRun(0.03);
    expectTimes(cpuJobStarts(), {0.002, 0.012, 0.022});
}

TEST_F(AlarmTest, RateRatioDividesOffsetAndPeriod) {
    task("P", fixed(1e-4), "0.01").setReleaseTime(0.004);
    os_.setRateRatio(2.0);
    // A ratio of 2 halves both values: offset 0.004 becomes 0.002 and period 0.01 becomes 0.005,
    // giving expiries 0.002, 0.007 and 0.012 before 0.015.
    bootAndRun(0.015);
    std::vector<double> alarms;
    for (const Job& job : jobsOn("ECU1.CPU.Counter")) alarms.push_back(job.start);
    expectTimes(alarms, {0.002, 0.007, 0.012});
}

// A clock corrected during the run: the alarms take their configured offset and period divided
// by the ratio from their next expiry on, and never one before the correction.
TEST_F(AlarmTest, ACorrectedRateAppliesFromTheNextExpiry) {
    // Traced for the last case: with ratio 1 the expiries are 0.004 and 0.014; the correction at
    // 0.02 sets a period of 0.01 / 4 = 0.0025, whose next expiry, 0.0165, is already past, so one
    // comes at 0.02 and then 0.0225 and 0.025.
    struct Case {
        const char* what;
        double at;
        double ratio;
        double end;
        std::vector<double> expiries;
    } const cases[] = {
        {"before the first expiry: the new offset", 0.001, 2.0, 0.015, {0.002, 0.007, 0.012}},
        {"after it: a new period after the last", 0.005, 2.0, 0.02, {0.004, 0.009, 0.014, 0.019}},
        {"a slower clock", 0.005, 0.5, 0.05, {0.004, 0.024, 0.044}},
        {"one that would be past comes now", 0.02, 4.0, 0.026, {0.004, 0.014, 0.02, 0.0225, 0.025}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share the engine and its sink, so each case starts from an empty job list and
        // builds a fresh clock with ratio 1.0, a device and an OS.
        engine_.sink.jobs.clear();
        LocalClock clock(&device_, 1.0);
        TestDevice device("ECU2");
        OS os(device, &clock);
        os.addTask(std::make_unique<ScheduledTask>("P", os.cpu(), fixed(1e-4), "0.01")).setReleaseTime(0.004);
        at(c.at, [&](double t) { os.correctRate(c.ratio, t); });
        double longest = 0.0;
        sim().setEndTime(c.end);
        os.boot(longest);
        sim().simulate();
        std::vector<double> alarms;
        for (const Job& job : jobsOn("ECU2.CPU.Counter")) alarms.push_back(job.start);
        expectTimes(alarms, c.expiries);
    }
}

// The device clock runs twice as fast: a 10 ms local period is 5 ms of global time, and the
// end test must compare global times (a local comparison would stop at global 0.01).
TEST_F(AlarmTest, EndTestComparesGlobalTimes) {
    LocalClock clock(&device_, 2.0);
    TestDevice device("ECU2");
    OS os(device, &clock);
    os.addTask(std::make_unique<ScheduledTask>("P", os.cpu(), fixed(1e-4), "0.01"));
    double longest = 0.0;
    sim().setEndTime(0.02);
    os.boot(longest);
    sim().simulate();
    std::vector<double> starts;
    for (const Job& job : jobsOn("ECU2.CPU")) starts.push_back(job.start);
    expectTimes(starts, {0.0, 0.005, 0.01, 0.015});
}

TEST_F(AlarmTest, OnlyPeriodicTasksGetAlarmsAndTheLongestPeriodWins) {
    ScheduledTask& fast = task("Fast", fixed(1e-4), "0.01");
    ScheduledTask& once = task("Once", fixed(1e-4));
    ScheduledTask& slow = task("Slow", fixed(1e-4), "0.02");
    interrupt("IRQ", fixed(1e-4));
    // Of the four tasks only Fast and Slow have a period; they get alarms in the order they were
    // added, start out waiting, and Slow's 0.02 is the longest.
    double longest = 0.0;
    os_.boot(longest);
    EXPECT_DOUBLE_EQ(longest, 0.02);
    std::vector<std::string> names;
    for (const auto* alarm : os_.alarms()) names.push_back(alarm->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Rel Fast", "Rel Slow"}));
    EXPECT_TRUE(os_.scheduler().waitingList().contains(fast));
    EXPECT_TRUE(os_.scheduler().waitingList().contains(slow));
    EXPECT_FALSE(os_.scheduler().waitingList().contains(once));

    // The accumulator only grows.
    TestDevice device("ECU2");
    // An OS without a clock boots with the accumulator already at 0.02, and its 0.01 period does
    // not lower it.
    OS other(device, nullptr);
    other.addTask(std::make_unique<ScheduledTask>("P", other.cpu(), fixed(1e-4), "0.01"));
    other.boot(longest);
    EXPECT_DOUBLE_EQ(longest, 0.02);
}

// Activated again while its job runs, a periodic task is ready, not waiting: it runs once
// more at once and only then waits for its next alarm.
TEST_F(AlarmTest, PeriodicTaskActivatedWhileRunningWaitsForTheAlarmAfterItsNextJob) {
    ScheduledTask& p = task("P", fixed(1e-3), "0.01");
    // The activation at 0.5 ms comes while the first job runs; the check at 1.5 ms falls inside
    // the second job, which ran right after the first.
    at(0.0005, [&](double t) { os_.activate(p, t); });
    at(0.0015, [&](double) {
        EXPECT_FALSE(os_.scheduler().waitingList().contains(p));
        EXPECT_EQ(os_.cpu().runningJob(), &p);
    });
    bootAndRun(0.02);
    expectJobs(cpuJobs(), {{"P", 0.0, 0.001}, {"P", 0.001, 0.002}, {"P", 0.01, 0.011}});
    EXPECT_TRUE(os_.scheduler().waitingList().contains(p));
}

TEST_F(AlarmTest, PeriodicTaskChainsItsFollowerEveryPeriod) {
    ScheduledTask& p = task("P", fixed(1e-3), "0.01");
    ScheduledTask& f = task("F", fixed(2e-3));
    p.setChainedTask(&f);
    bootAndRun(0.02);
    expectJobs(cpuJobs(), {{"P", 0.0, 0.001}, {"F", 0.001, 0.003}, {"P", 0.01, 0.011}, {"F", 0.011, 0.013}});
}

}  // namespace
}  // namespace netsim::test
