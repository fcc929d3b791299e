#include "simulator/timesync/LocalClockUpdateTimeTask.h"

#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/timesync/PtpInstance.h"

namespace netsim {

LocalClockUpdateTimeTask::LocalClockUpdateTimeTask(ActiveResource& cpu, double period, PtpInstance& instance)
    : Task("Update LC Time", &cpu), period_(period), instance_(instance) {
    setColour(kColour);
    setCountedOnResource(false);
}

void LocalClockUpdateTimeTask::start() { scheduleGlobal(0.0, kJobDuration); }

int32_t LocalClockUpdateTimeTask::onCommence(double time) {
    instance_.updateLocalClock(time);
    return colour();
}

void LocalClockUpdateTimeTask::afterTermination() {
    const double next = commenceTime() + period_;
    if (engine().simulator().endTime() > next) scheduleGlobal(next, next + kJobDuration);
}

}  // namespace netsim
