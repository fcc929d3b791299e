#include "simulator/os/CyclicAlarmExpirationInterruptTask.h"

#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/os/Cpu.h"
#include "simulator/os/CpuTask.h"
#include "simulator/os/OsScheduler.h"

namespace netsim {

CyclicAlarmExpirationInterruptTask::CyclicAlarmExpirationInterruptTask(OsScheduler& scheduler, HwCounter& counter,
                                                                       CpuTask& task, double offset, double period,
                                                                       LocalClock* clock)
    : Task("Rel " + task.name(), &counter), scheduler_(&scheduler), task_(&task), offset_(offset), period_(period) {
    setColour(1);
    bindClock(clock);
}

void CyclicAlarmExpirationInterruptTask::start() { schedule(offset_, offset_); }

void CyclicAlarmExpirationInterruptTask::afterTermination() {
    ++activations_;
    scheduler_->activateWaiting(*task_, terminationTime());
    const double next = static_cast<double>(activations_) * period_ + offset_;
    setTimes(next, next);
    Simulator& simulator = engine().simulator();
    if (simulator.endTime() > commenceEvent().time().global())
        queue().insert(commenceEvent());
    else
        simulator.disableTimeSamplers();
}

}  // namespace netsim
