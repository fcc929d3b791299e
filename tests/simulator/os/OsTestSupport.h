#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/kernel/TestEngine.h"
#include "simulator/os/OS.h"

namespace netsim::test {

// Execution times that differ per draw, so that a test sees whether a job drew again.
class SequenceTime : public ExecutionTime {
public:
    explicit SequenceTime(std::vector<double> values) : values_(std::move(values)) {}
    double get() override {
        double value = values_[next_ % values_.size()];
        ++next_;
        return value;
    }

private:
    std::vector<double> values_;
    std::size_t next_ = 0;
};

inline std::unique_ptr<ExecutionTime> fixed(double seconds) { return std::make_unique<StaticExecutionTime>(seconds); }
inline std::unique_ptr<ExecutionTime> sequence(std::vector<double> values) {
    return std::make_unique<SequenceTime>(std::move(values));
}

// Something other parts of the model do at a time (a frame arrives, a route releases a job):
// a task without resource, so it leaves no job and never counts as CPU work.
class Trigger : public Task {
public:
    explicit Trigger(std::function<void(double)> action) : Task("trigger"), action_(std::move(action)) {}
    int32_t onCommence(double time) override {
        action_(time);
        return 0;
    }

private:
    std::function<void(double)> action_;
};

struct Job {
    std::string task;
    double start;
    double end;
};

inline void PrintTo(const Job& job, std::ostream* out) {
    *out << job.task << "[" << job.start << ", " << job.end << "]";
}

// One end device "ECU1" with its OS, driven by the kernel's run loop.
class OsFixture : public ::testing::Test {
protected:
    static constexpr double kMs = 1e-3;

    TestEngine engine_;
    TestDevice device_{"ECU1"};
    OS os_{device_, nullptr};
    std::deque<Trigger> triggers_;

    Simulator& sim() { return engine_.sim; }

    void at(double time, std::function<void(double)> action) {
        triggers_.emplace_back(std::move(action));
        triggers_.back().scheduleGlobal(time, time);
    }
    ScheduledTask& task(const std::string& name, std::unique_ptr<ExecutionTime> time, std::string period = "") {
        return static_cast<ScheduledTask&>(
            os_.addTask(std::make_unique<ScheduledTask>(name, os_.cpu(), std::move(time), std::move(period))));
    }
    InterruptTask& interrupt(const std::string& name, std::unique_ptr<ExecutionTime> time) {
        return static_cast<InterruptTask&>(
            os_.addTask(std::make_unique<InterruptTask>(name, os_.cpu(), std::move(time))));
    }

    // The recorded jobs of one resource, in recording order.
    std::vector<Job> jobsOn(const std::string& resource) const {
        std::vector<Job> jobs;
        for (const auto& job : engine_.sink.jobs)
            if (job.resource == resource) jobs.push_back({job.task, job.start, job.end});
        return jobs;
    }
    std::vector<Job> cpuJobs() const { return jobsOn("ECU1.CPU"); }

    static void expectJobs(const std::vector<Job>& actual, const std::vector<Job>& expected) {
        ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("job " + std::to_string(i));
            EXPECT_EQ(actual[i].task, expected[i].task);
            EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9);
            EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9);
        }
    }
};

}  // namespace netsim::test
