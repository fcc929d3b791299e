#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/kernel/Event.h"
#include "simulator/kernel/Task.h"
#include "simulator/os/ExecutionTime.h"

namespace netsim {

class Cpu;
class InterruptTask;
class OsScheduler;
class TaskQueue;

// The commence event of a CPU task: the task's answer to onCommence is the job's colour code.
class CpuTaskCommEvent final : public Event {
public:
    using Event::Event;
    void fire() override;
};

class CpuTaskTermEvent final : public Event {
public:
    using Event::Event;
    void fire() override;
};

// Ends an interrupt and hands the CPU back, in the event itself, so that nothing queued at
// the same instant sees a CPU that is neither interrupted nor running its next job.
class InterruptTaskTermEvent final : public Event {
public:
    using Event::Event;
    void fire() override;
};

// Software activity on an end device's CPU. Each activation becomes one job that waits in
// the OS's ready queue and then holds the CPU for one drawn execution time.
class CpuTask : public Task {
public:
    CpuTask(std::string name, Cpu& cpu, std::unique_ptr<ExecutionTime> executionTime);
    ~CpuTask() override;

    virtual bool isIpduProducer() const { return false; }
    virtual bool isAlarmActivated() const { return false; }
    virtual bool isInterrupt() const { return false; }

    void afterTermination() override;
    std::string_view jobName() override;

    Cpu& cpu() const { return *cpu_; }
    OsScheduler& scheduler() const;

    // Jobs never start before the release time (the task's offset, device clock).
    void setReleaseTime(double seconds);
    bool hasReleaseTime() const { return releaseTimeValid_; }
    double releaseTime() const { return releaseTime_; }

    // Each annotation is appended to the recorded job name after a space, consecutive ones
    // separated by " | ": "T A |  B" for annotations A and B.
    void addAnnotation(const std::string& annotation);
    const std::vector<std::string>& annotations() const { return annotations_; }
    const std::string& description() const { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }

    ExecutionTime& executionTime() { return *executionTime_; }
    void setExecutionTime(std::unique_ptr<ExecutionTime> executionTime);
    // Receive tasks take their module's time at every activation; a static time is
    // overwritten in place so that this allocates nothing.
    void setExecutionTime(double seconds);

private:
    friend class OsScheduler;
    friend class TaskQueue;

    enum class Activity { Idle, Running, Interrupted };

    Cpu* cpu_;
    double releaseTime_ = 0.0;
    bool releaseTimeValid_ = false;
    std::vector<std::string> annotations_;
    std::string annotationSuffix_;  // built when annotations change, appended per job
    std::string annotatedName_;     // the job name with the suffix, for the job being recorded
    std::string description_;
    std::unique_ptr<ExecutionTime> executionTime_;

    // Scheduler state: membership of one intrusive list (ready queue or waiting list) and
    // what the CPU is doing with the task. A task on the CPU may be ready again as well.
    TaskQueue* list_ = nullptr;
    CpuTask* previous_ = nullptr;
    CpuTask* next_ = nullptr;
    Activity activity_ = Activity::Idle;
    // A job taken back before it commenced keeps the duration it already drew.
    double keptDuration_ = 0.0;
    bool hasKeptDuration_ = false;
};

// A task declared on a device, periodic when it has a period text: every periodic task is
// activated by its cyclic alarm and waits for the next alarm after each job.
class ScheduledTask : public CpuTask {
public:
    // A period text that is not empty must be a finite positive number of seconds.
    ScheduledTask(std::string name, Cpu& cpu, std::unique_ptr<ExecutionTime> executionTime,
                  std::string periodText = std::string());

    bool isAlarmActivated() const override { return !periodText_.empty(); }
    void jobCompleted(double time) override;

    const std::string& periodText() const { return periodText_; }
    double period() const { return period_; }
    // A declaration configures a task the model made: an empty text makes it aperiodic.
    void setPeriodText(const std::string& periodText);
    CpuTask* chainedTask() const { return chainedTask_; }
    void setChainedTask(CpuTask* task) { chainedTask_ = task; }

private:
    std::string periodText_;
    double period_ = 0.0;
    CpuTask* chainedTask_ = nullptr;
};

// A task that preempts whatever runs on the CPU instead of waiting in the ready queue.
class InterruptTask : public CpuTask {
public:
    InterruptTask(std::string name, Cpu& cpu, std::unique_ptr<ExecutionTime> executionTime);

    bool isInterrupt() const override { return true; }
    // The interrupt's termination event already handed the CPU over.
    void afterTermination() override {}

    CpuTask* interruptedJob() const { return interruptedJob_; }

private:
    friend class OsScheduler;
    CpuTask* interruptedJob_ = nullptr;
};

}  // namespace netsim
