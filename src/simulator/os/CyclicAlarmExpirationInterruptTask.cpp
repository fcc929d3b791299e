/*
 * Drives the periodic activation of one CPU task as a zero-length job on the CPU's hardware
 * counter, with all times in device time. start queues the first expiry at the offset. Each time
 * the job ends, afterTermination asks the scheduler to activate the waiting task and sets the next
 * expiry to base_ + (activations_ - baseCount_) x period_. retime moves base_ and baseCount_, so
 * later expiries follow the new offset and period while the activation count carries on. No expiry
 * is queued once one falls at or after the run's end.
 */
#include "simulator/os/CyclicAlarmExpirationInterruptTask.h"

#include <algorithm>

#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/os/Cpu.h"
#include "simulator/os/CpuTask.h"
#include "simulator/os/OsScheduler.h"

namespace netsim {

CyclicAlarmExpirationInterruptTask::CyclicAlarmExpirationInterruptTask(OsScheduler& scheduler, HwCounter& counter,
                                                                       CpuTask& task, double offset, double period,
                                                                       LocalClock* clock)
    : Task("Rel " + task.name(), &counter),
      scheduler_(&scheduler),
      task_(&task),
      offset_(offset),
      period_(period),
      base_(offset) {
    setColourCode(1);
    bindClock(clock);
    setWaitsLong();
}

// Commence and termination are both at the offset, so the job takes no time.
void CyclicAlarmExpirationInterruptTask::start() { schedule(offset_, offset_); }

void CyclicAlarmExpirationInterruptTask::afterTermination() {
    ++activations_;
    // The expiry's local time is kept so that retime can count the next period from it.
    lastExpiry_ = commenceEvent().time().local();
    scheduler_->activateWaiting(*task_, terminationTime());
    // For example, with offset 0.002, period 0.01 and no retime, activations_ is 1 after the first
    // expiry, so the next expiry is 1 x 0.01 + 0.002 = 0.012.
    const double next = static_cast<double>(activations_ - baseCount_) * period_ + base_;
    setTimes(next, next);
    queueUnlessEnded();
}

void CyclicAlarmExpirationInterruptTask::queueUnlessEnded() {
    Simulator& simulator = engine().simulator();
    // Past the end of the run nothing is queued, and the simulator's time samplers are disabled
    // instead.
    if (!simulator.isOver(commenceEvent().time().global()))
        queue().insert(commenceEvent());
    else
        simulator.disableTimeSamplers();
}

void CyclicAlarmExpirationInterruptTask::retime(double offset, double period, double now) {
    offset_ = offset;
    period_ = period;
    // An expiry whose zero-length job has begun but not ended counts as done.
    const bool inProgress = terminationEvent().isQueued();
    const uint64_t done = activations_ + (inProgress ? 1 : 0);
    double next = offset;
    // For example, with a last expiry at 0.05 and a new period of 0.02, the next expiry is 0.07.
    // With no expiry yet, it is the new offset.
    if (done > 0) next = (inProgress ? commenceEvent().time().local() : lastExpiry_) + period;
    const double localNow = clock() != nullptr ? clock()->toLocal(now) : now;
    // An expiry that would lie before now is moved to now, in device time.
    next = std::max(next, localNow);
    base_ = next;
    // From here on, afterTermination counts periods from the new base, so expiry number baseCount_
    // lands on base_.
    baseCount_ = done;
    // In progress, the end of the job queues the next expiry; stopped, nothing comes again.
    if (!commenceEvent().isQueued()) return;
    // The pending expiry is taken off the queue and queued again at its new time.
    queue().remove(commenceEvent(), true);
    setTimes(next, next);
    queueUnlessEnded();
}

}  // namespace netsim
