/*
 * Drives a task through its two owned events: firing the commence event calls onCommence, and
 * firing the termination event calls onTerminate. Each passes its time local to the task's clock,
 * or global when the task has none. Scheduling sets both times but inserts only the commence
 * event. The simulator queues the termination once the commence has fired, unless
 * scheduleTermination queues it directly. The queue is looked up on first use and cached. Jobs
 * reach the results sink only while the simulator keeps them.
 */
#include "simulator/kernel/Task.h"

#include <algorithm>

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/EventQueue.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/Simulator.h"

namespace netsim {

// EventTime::get gives the local time when the task has a clock and the global time otherwise.
void CommEvent::fire() { task()->onCommence(time().get(task()->clock())); }

void TermEvent::fire() { task()->onTerminate(time().get(task()->clock())); }

Task::Task(std::string name, ActiveResource* resource)
    : Name(std::move(name)),
      resource_(resource),
      commence_(std::make_unique<CommEvent>(this)),
      termination_(std::make_unique<TermEvent>(this)) {}

Task::~Task() {
    // A task that dies while queued must not leave dangling events behind.
    if (commence_->isQueued()) queue_->remove(*commence_, false);
    if (termination_->isQueued()) queue_->remove(*termination_, false);
}

void Task::useEvents(std::unique_ptr<Event> commence, std::unique_ptr<Event> termination) {
    commence_ = std::move(commence);
    termination_ = std::move(termination);
}

EventQueue& Task::queue() {
    if (queue_ == nullptr) queue_ = &engine().simulator().queue();
    return *queue_;
}

void Task::schedule(double time) { schedule(time, time); }

// Only the commence event is inserted here. The simulator inserts the termination after the
// commence fires.
void Task::schedule(double commence, double termination) {
    setTimes(commence, termination);
    queue().insert(*commence_);
}

void Task::scheduleGlobal(double commence, double termination) {
    // With no clock passed, these are global times, and the local times follow any clock the
    // events were bound to earlier.
    commence_->time().set(commence, nullptr);
    termination_->time().set(termination, nullptr);
    queue().insert(*commence_);
}

void Task::release(double time) {
    commence_->time().set(time, nullptr);
    // The termination is left unset, so the simulator queues one after the commence only if the
    // task sets its time while commencing.
    termination_->time().reset();
    queue().insert(*commence_);
}

void Task::release(double time, int32_t colourCode) {
    colourCode_ = colourCode;
    release(time);
}

void Task::scheduleTermination(double time) {
    termination_->time().set(time, nullptr);
    queue().insert(*termination_);
}

void Task::setTimes(double commence, double termination) { setTimes(commence, termination, clock_); }

void Task::setTimes(double commence, double termination, int32_t colourCode) {
    setTimes(commence, termination);
    colourCode_ = colourCode;
}

void Task::setTimes(double commence, double termination, LocalClock* clock) {
    commence_->time().set(commence, clock);
    termination_->time().set(termination, clock);
}

void Task::configure(ActiveResource* resource, std::string name, double commence, double termination,
                     int32_t colourCode, LocalClock* clock) {
    resource_ = resource;
    // The resource has changed, so the counting state goes back to Unknown.
    counted_ = Counted::Unknown;
    name_ = std::move(name);
    bindClock(clock);
    setTimes(commence, termination, clock);
    colourCode_ = colourCode;
}

bool Task::countsOnCpu() const { return countsOnResource_ && resource_ != nullptr && resource_->isCpu(); }

bool Task::isQueued() const { return commence_->isQueued() || termination_->isQueued(); }

// A task that has not commenced leaves the queue with no job recorded. A running task is cut short
// instead: commence 2, termination 5, abort at 3 records a job from 2 to 3.
void Task::abort(double time) {
    if (commence_->isQueued()) {
        queue().remove(*commence_, true);
        queue().remove(*termination_, false);
        return;
    }
    queue().remove(*termination_, false);
    termination_->time().set(time, nullptr);
    recordJob();
}

double Task::duration() const { return terminationTime() - commenceTime(); }

// For example, commence 9, termination 12 and end time 10 give 1. The caller checks that the task
// commenced before the end time.
double Task::busyPart(double endTime) const { return std::min(endTime, terminationTime()) - commenceTime(); }

void Task::jobCompleted(double) {}

int32_t Task::onCommence(double) { return 0; }

void Task::onTerminate(double) {}

void Task::preempt(double time) { queue().preempt(*this, time); }

void Task::recordJob() {
    if (resource_ == nullptr || !queue().simulator()->keepsJobs()) return;
    // The names are only lent as views, and the sink copies whatever it keeps before returning.
    engine().resultsSink().saveJob(JobView{resource_->name(), jobName(), commenceTime(), terminationTime(), colourCode_});
}

bool jobsKept() { return engine().simulator().keepsJobs(); }

// Records a job for a resource that has no Task, with the same keepsJobs check as Task::recordJob.
void recordJob(const ActiveResource& resource, std::string_view task, double start, double end, int32_t colourCode) {
    EngineServices& services = engine();
    if (!services.simulator().keepsJobs()) return;
    services.resultsSink().saveJob(JobView{resource.name(), task, start, end, colourCode});
}

}  // namespace netsim
