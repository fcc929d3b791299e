#include "simulator/timesync/LocalClockUpdateTimeTask.h"

#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/timesync/PtpInstance.h"

namespace netsim {

LocalClockUpdateTimeTask::LocalClockUpdateTimeTask(ActiveResource& cpu, double period, PtpInstance& instance)
    : Task("Update LC Time", &cpu), period_(period), instance_(instance) {
    setColourCode(kColour);
    setCountedOnResource(false);
}

void LocalClockUpdateTimeTask::start() {
    ticks_ = 0;
    scheduleGlobal(0.0, kTimeResolution);
}

int32_t LocalClockUpdateTimeTask::onCommence(double time) {
    instance_.updateLocalClock(time);
    return colourCode();
}

// Tick n comes at n periods, not at the sum of n periods, which would drift by rounding.
void LocalClockUpdateTimeTask::afterTermination() {
    const double next = static_cast<double>(++ticks_) * period_;
    if (!engine().simulator().isOver(next)) scheduleGlobal(next, next + kTimeResolution);
}

}  // namespace netsim
