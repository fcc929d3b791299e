/*
 * Implements the events and bookkeeping of tasks that run on a CPU under an OsScheduler. When a
 * job ends, afterTermination first tells the scheduler, then lets the subclass react through
 * jobCompleted, then has the scheduler dispatch the next job. Interrupt tasks use their own
 * termination event, which hands the CPU back inside the event, so their afterTermination does
 * nothing. A scheduled task waits for its alarm again after each job when it is periodic, and then
 * activates its chained task if it has one.
 */
#include "simulator/os/CpuTask.h"

#include <cmath>

#include "common/Exception.h"
#include "simulator/os/Cpu.h"
#include "simulator/os/OsScheduler.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/CpuTask";
}

// The value onCommence returns becomes the job's colour code.
void CpuTaskCommEvent::fire() { task()->setColourCode(task()->onCommence(time().global())); }

void CpuTaskTermEvent::fire() { task()->onTerminate(time().global()); }

void InterruptTaskTermEvent::fire() {
    auto* interrupt = static_cast<InterruptTask*>(task());
    interrupt->onTerminate(time().global());
    // The CPU is handed back right after onTerminate, within the same event.
    interrupt->scheduler().interruptEnded(*interrupt, time().global());
}

CpuTask::CpuTask(std::string name, Cpu& cpu, std::unique_ptr<ExecutionTime> executionTime)
    : Task(std::move(name), &cpu), cpu_(&cpu), executionTime_(std::move(executionTime)) {
    // With no execution time given, a default StaticExecutionTime is used. Neither setter can
    // store a null, so executionTime() always has an object.
    if (!executionTime_) executionTime_ = std::make_unique<StaticExecutionTime>();
    useEvents(std::make_unique<CpuTaskCommEvent>(this), std::make_unique<CpuTaskTermEvent>(this));
    // Jobs are timed on the CPU's clock, which may be null, meaning global time.
    bindClock(cpu.clock());
}

CpuTask::~CpuTask() {
    // Unlinks the task from the scheduler's list and clears the CPU's running job, so neither
    // keeps a pointer to the destroyed task.
    if (list_ != nullptr) list_->remove(*this);
    if (cpu_->runningJob() == this) cpu_->setRunningJob(nullptr);
}

OsScheduler& CpuTask::scheduler() const { return cpu_->scheduler(); }

void CpuTask::afterTermination() {
    const double end = terminationTime();
    OsScheduler& os = scheduler();
    // jobEnded comes first, then jobCompleted, which may put this task or a chained one into the
    // scheduler's lists. dispatchNext runs last, so the next dispatch sees those changes.
    os.jobEnded(*this);
    jobCompleted(end);
    os.dispatchNext(end);
}

std::string_view CpuTask::jobName() {
    // Without annotations, the task's name is returned as it is, with no copy.
    if (annotationSuffix_.empty()) return name();
    // The name may change from job to job; the buffer keeps its storage.
    annotatedName_.assign(name());
    annotatedName_ += annotationSuffix_;
    return annotatedName_;
}

void CpuTask::setReleaseTime(double seconds) {
    // NaN fails isfinite, so it is rejected along with infinities and negative values, while zero
    // is accepted.
    if (!std::isfinite(seconds) || seconds < 0.0)
        throw Exception(kFile, "CpuTask::setReleaseTime", 50,
                        "%s: task '%s': attribute 'offset' must be a finite non-negative number of seconds, not %g",
                        cpu_->device().name().c_str(), name().c_str(), seconds);
    releaseTime_ = seconds;
    releaseTimeValid_ = true;
}

void CpuTask::addAnnotation(const std::string& annotation) {
    // For example, adding "A" and then "B" makes the suffix " A" and then " A |  B".
    annotationSuffix_ += annotationSuffix_.empty() ? " " : " |  ";
    annotationSuffix_ += annotation;
    annotations_.push_back(annotation);
}

void CpuTask::setExecutionTime(std::unique_ptr<ExecutionTime> executionTime) {
    // A null pointer leaves the current execution time in place.
    if (executionTime) executionTime_ = std::move(executionTime);
}

void CpuTask::setExecutionTime(double seconds) {
    if (auto* fixed = dynamic_cast<StaticExecutionTime*>(executionTime_.get())) {
        fixed->set(seconds);
        return;
    }
    // Any other kind of execution time is replaced by a static one with this value.
    executionTime_ = std::make_unique<StaticExecutionTime>(seconds);
}

ScheduledTask::ScheduledTask(std::string name, Cpu& cpu, std::unique_ptr<ExecutionTime> executionTime,
                             std::string periodText)
    : CpuTask(std::move(name), cpu, std::move(executionTime)) {
    setPeriodText(periodText);
}

void ScheduledTask::setPeriodText(const std::string& periodText) {
    periodText_ = periodText;
    // The period is reset first, so an empty text leaves the task aperiodic with a period of 0.
    period_ = 0.0;
    if (periodText_.empty()) return;
    period_ = secondsFromText(periodText_);
    if (!std::isfinite(period_) || period_ <= 0.0)
        throw Exception(kFile, "ScheduledTask::ScheduledTask", 90,
                        "%s: task '%s': attribute 'period' must be a finite positive number of seconds, not '%s'",
                        cpu().device().name().c_str(), this->name().c_str(), periodText_.c_str());
}

void ScheduledTask::jobCompleted(double time) {
    // A periodic task goes back to waiting for its alarm. Any chained task is then activated at
    // the job's end time, whether or not this task is periodic.
    if (!periodText_.empty()) scheduler().wait(*this);
    if (chainedTask_ != nullptr) scheduler().activate(*chainedTask_, time);
}

InterruptTask::InterruptTask(std::string name, Cpu& cpu, std::unique_ptr<ExecutionTime> executionTime)
    : CpuTask(std::move(name), cpu, std::move(executionTime)) {
    // Installs InterruptTaskTermEvent in place of the plain termination event, so the scheduler's
    // interruptEnded runs within the event.
    useEvents(std::make_unique<CpuTaskCommEvent>(this), std::make_unique<InterruptTaskTermEvent>(this));
}

}  // namespace netsim
