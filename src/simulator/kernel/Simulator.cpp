/*
 * Runs one simulation. run boots the model and, when no positive end time was set, uses five times
 * the longest period that bootDevices reports as the end time. It then schedules actions and buses
 * and drives simulate, which pops events in time order until the queue is empty. A commence event
 * fires its task and queues the task's termination if that has a time. Any other event goes
 * through terminate, which adds busy time, records the job and fires. A stop request, polled every
 * kStopPollInterval events, makes the current time the end time and moves the shutdown task there.
 */
#include "simulator/kernel/Simulator.h"

#include <algorithm>

#include "common/Exception.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/SimulationControl.h"
#include "simulator/kernel/SimulationModel.h"
#include "simulator/kernel/SwitchableSampler.h"
#include "simulator/kernel/Task.h"

namespace netsim {

void Simulator::run(SimulationModel& model) {
    keepsJobs_ = engine().resultsSink().keepsJobs();
    double longestPeriod = 0.0;
    model.bootDevices(longestPeriod);
    // The negated test also catches the unset -1 and NaN. For example, a longest period of 10 ms
    // gives an end time of 50 ms.
    if (!(endTime_ > 0.0)) {
        endTime_ = 5.0 * longestPeriod;
        scheduleShutdown(endTime_);
    }
    model.scheduleActions();
    model.startFlexRayBuses();
    try {
        simulate();
        // Work under way at the end time still finishes, so devices end at whichever is later: the
        // last termination or the end time.
        model.endDevices(std::max(latestTermination_, endTime_));
        model.finish(endTime_);
    } catch (const Exception&) {
        // The run's own error is what the host must see; closing the results is best effort.
        try {
            engine().abortRun();
        } catch (...) {
        }
        throw;
    }
}

void Simulator::setEndTime(double endTime) {
    endTime_ = endTime;
    if (endTime > 0.0) scheduleShutdown(endTime);
}

void Simulator::scheduleShutdown(double time) { engine().shutdownTask().scheduleGlobal(time, time); }

void Simulator::moveShutdownTo(double time) {
    Task& shutdown = engine().shutdownTask();
    // The queued shutdown is taken out before it is inserted again at the new time.
    queue_.remove(shutdown.commenceEvent(), false);
    shutdown.scheduleGlobal(time, time);
}

void Simulator::simulate() {
    SimulationControl& control = engine().simulationControl();
    uint64_t iterations = 0;
    while (!queue_.empty()) {
        Event& event = *queue_.popFront();
        Task& task = *event.task();
        currentTime_ = event.time().global();

        if (++iterations % kStopPollInterval == 0 && control.takeStopRequest()) {
            endTime_ = currentTime_;
            moveShutdownTo(currentTime_);
        }
        // Only this loop writes the counter, so a relaxed load and store replace an atomic
        // increment.
        processedEvents_.store(processedEvents_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

        if (isTaskCommenceEvent(event)) {
            // This release store pairs with the acquire load in publishedTime.
            publishedTime_.store(currentTime_, std::memory_order_release);
            event.fire();
            Event& termination = task.terminationEvent();
            if (termination.time().isScheduled()) queue_.insert(termination);
            // After its termination is queued, a counted CPU must have exactly one event in the
            // queue. Any other count means overlapping jobs on one host.
            if (ActiveResource* cpu = task.countedResource(); cpu != nullptr && queue_.countForResource(cpu) != 1)
                throw Exception("simulator/Simulator", "Simulator::simulate", 250,
                                "Too many events in queue for host %s", cpu->name().c_str());
        } else {
            terminate(event, task);
        }
        previousTime_ = currentTime_;
    }
}

void Simulator::terminate(Event& event, Task& task) {
    latestTermination_ = std::max(latestTermination_, currentTime_);
    // Busy time counts only for tasks begun before the end time, and busyPart clips it there.
    if (ActiveResource* resource = task.resource(); resource != nullptr && endTime_ > task.commenceTime())
        resource->addBusyTime(task.busyPart(endTime_));
    task.recordJob();
    event.fire();
    task.afterTermination();
}

void Simulator::unregisterTimeSampler(SwitchableSampler* sampler) {
    samplers_.erase(std::remove(samplers_.begin(), samplers_.end(), sampler), samplers_.end());
}

void Simulator::disableTimeSamplers() {
    if (!samplingEnabled_) return;
    for (SwitchableSampler* sampler : samplers_) sampler->switchOff();
    samplingEnabled_ = false;
}

}  // namespace netsim
