#pragma once

#include <cstdint>

#include "simulator/kernel/Task.h"

namespace netsim {

class CpuTask;
class HwCounter;
class LocalClock;
class OsScheduler;

// The alarm of one periodic CPU task: a zero-length job on the CPU's counter at offset +
// n x period (device clock) that activates the task if it is waiting. It stops re-arming
// once the next expiry is not before the run's end time, compared in global time.
class CyclicAlarmExpirationInterruptTask : public Task {
public:
    CyclicAlarmExpirationInterruptTask(OsScheduler& scheduler, HwCounter& counter, CpuTask& task, double offset,
                                       double period, LocalClock* clock);

    // Queues the first expiry, at the offset.
    void start();
    void afterTermination() override;

    CpuTask& task() const { return *task_; }
    double offset() const { return offset_; }
    double period() const { return period_; }
    uint64_t activationCount() const { return activations_; }

private:
    OsScheduler* scheduler_;
    CpuTask* task_;
    double offset_;
    double period_;
    uint64_t activations_ = 0;
};

}  // namespace netsim
