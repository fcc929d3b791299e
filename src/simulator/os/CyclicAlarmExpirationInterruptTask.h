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
    // A new offset and period during the run (the device's clock was corrected at a global
    // time). They apply from the next expiry on: the first one at the new offset, any later one
    // a new period after the last; an expiry that would lie before now comes now.
    void retime(double offset, double period, double now);

    CpuTask& task() const { return *task_; }
    double offset() const { return offset_; }
    double period() const { return period_; }
    uint64_t activationCount() const { return activations_; }

private:
    void queueUnlessEnded();

    OsScheduler* scheduler_;
    CpuTask* task_;
    double offset_;
    double period_;
    uint64_t activations_ = 0;
    // Expiry number baseCount_ is at base_ (device clock); the ones after it follow the period.
    double base_;
    uint64_t baseCount_ = 0;
    double lastExpiry_ = 0.0;
};

}  // namespace netsim
