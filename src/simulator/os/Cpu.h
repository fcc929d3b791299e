#pragma once

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/EventTime.h"

namespace netsim {

class CpuTask;
class OsScheduler;

// Resource of the cyclic alarm jobs; a part of the CPU, so "ECU1.CPU.Counter".
class HwCounter : public Processor {
public:
    explicit HwCounter(const Component* cpu) : Processor(cpu, "Counter") {}
};

// The processor of an end device. It holds at most one running job: the CPU task that was
// dispatched to it or the interrupt that displaced that task.
class Cpu : public Processor {
public:
    // The clock is the device's (none: global time); the CPU's tasks time their jobs on it.
    Cpu(const Component& device, LocalClock* clock);

    const Component& device() const { return *device_; }
    LocalClock* clock() const { return clock_; }
    HwCounter& counter() { return counter_; }
    CpuTask* runningJob() const { return runningJob_; }
    void setRunningJob(CpuTask* task) { runningJob_ = task; }
    OsScheduler& scheduler() const { return *scheduler_; }
    void setScheduler(OsScheduler* scheduler) { scheduler_ = scheduler; }

private:
    const Component* device_;
    LocalClock* clock_;
    CpuTask* runningJob_ = nullptr;
    OsScheduler* scheduler_ = nullptr;
    HwCounter counter_;
};

}  // namespace netsim
