/*
 * Keeps one CPU's jobs in two intrusive TaskQueues, ready_ and waiting_, whose links and list_
 * back-pointer live in each CpuTask. activate moves a task into ready_, and dispatch takes it off,
 * times it on the task's clock and hands it to the CPU. jobEnded frees the CPU for dispatchNext.
 * raiseInterrupt runs an interrupt at once, cutting or taking back the running job, and
 * interruptEnded resumes the cut job with its end pushed back by the time it was off the CPU.
 */
#include "simulator/os/OsScheduler.h"

#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/os/Cpu.h"
#include "simulator/os/CpuTask.h"

namespace netsim {

TaskQueue::~TaskQueue() {
    while (head_ != nullptr) remove(*head_);
}

bool TaskQueue::contains(const CpuTask& task) const { return task.list_ == this; }

void TaskQueue::pushBack(CpuTask& task) {
    // The task's old links are overwritten, not unlinked, so it must be in no queue; callers check
    // contains or remove it first.
    task.list_ = this;
    task.previous_ = tail_;
    task.next_ = nullptr;
    if (tail_ != nullptr) tail_->next_ = &task;
    else head_ = &task;
    tail_ = &task;
    ++size_;
}

void TaskQueue::pushFront(CpuTask& task) {
    task.list_ = this;
    task.previous_ = nullptr;
    task.next_ = head_;
    if (head_ != nullptr) head_->previous_ = &task;
    else tail_ = &task;
    head_ = &task;
    ++size_;
}

void TaskQueue::remove(CpuTask& task) {
    if (task.previous_ != nullptr) task.previous_->next_ = task.next_;
    else head_ = task.next_;
    if (task.next_ != nullptr) task.next_->previous_ = task.previous_;
    else tail_ = task.previous_;
    task.previous_ = task.next_ = nullptr;
    task.list_ = nullptr;
    --size_;
}

OsScheduler::OsScheduler(Cpu& cpu) : cpu_(&cpu) { cpu.setScheduler(this); }

void OsScheduler::activate(CpuTask& task, double time) {
    // A second activation before dispatch merges with the first.
    if (ready_.contains(task)) return;
    if (waiting_.contains(task)) waiting_.remove(task);
    ready_.pushBack(task);
    // Dispatch happens at once only when the new task is the sole ready one on an idle CPU;
    // otherwise it waits for dispatchNext.
    if (cpu_->runningJob() == nullptr && ready_.size() == 1) dispatch(task, time);
}

void OsScheduler::activateWaiting(CpuTask& task, double time) {
    if (waiting_.contains(task)) activate(task, time);
}

void OsScheduler::dispatchNext(double time) {
    if (cpu_->runningJob() == nullptr && !ready_.empty()) dispatch(*ready_.front(), time);
}

void OsScheduler::wait(CpuTask& task) {
    // A task in any queue, ready or waiting, is left where it is.
    if (task.list_ == nullptr) waiting_.pushBack(task);
}

void OsScheduler::dispatch(CpuTask& task, double time) {
    ready_.remove(task);
    double start = task.clock() != nullptr ? task.clock()->toLocal(time) : time;
    // A job never starts before its release time: a local start of 1.0002 with a release of 1.001
    // starts at 1.001.
    if (task.releaseTimeValid_ && task.releaseTime_ > start) start = task.releaseTime_;
    double duration = task.keptDuration_;
    if (!task.hasKeptDuration_) duration = task.executionTime_->get();
    // A duration kept by takeBack is used once instead of a fresh draw, then forgotten.
    task.hasKeptDuration_ = false;
    task.schedule(start, start + duration);
    task.activity_ = CpuTask::Activity::Running;
    cpu_->setRunningJob(&task);
}

void OsScheduler::raiseInterrupt(InterruptTask& interrupt, double time) {
    if (interrupt.activity_ != CpuTask::Activity::Idle || ready_.contains(interrupt))
        throw Exception("simulator/OS", "OsScheduler::raiseInterrupt", 80,
                        "Interrupt '%s' raised on %s while its previous job is pending", interrupt.name().c_str(),
                        cpu_->name().c_str());
    const double start = interrupt.clock() != nullptr ? interrupt.clock()->toLocal(time) : time;
    interrupt.schedule(start, start + interrupt.executionTime_->get());

    // A job that has only been dispatched has executed nothing: it goes back, whole, to the
    // head of the ready queue. Only a job that commenced is cut and resumed later.
    interrupt.interruptedJob_ = nullptr;
    if (CpuTask* running = cpu_->runningJob(); running != nullptr) {
        if (running->commenceEvent().isQueued()) {
            takeBack(*running);
        } else {
            running->preempt(time);
            running->activity_ = CpuTask::Activity::Interrupted;
            interrupt.interruptedJob_ = running;
        }
    }
    interrupt.activity_ = CpuTask::Activity::Running;
    cpu_->setRunningJob(&interrupt);
}

void OsScheduler::takeBack(CpuTask& task) {
    engine().simulator().queue().remove(task.commenceEvent(), true);
    LocalClock* clock = task.clock();
    // Keeps the planned length on the task's clock: commence 2.0 and termination 2.003 keep 0.003
    // for the redispatch.
    task.keptDuration_ = task.terminationEvent().time().get(clock) - task.commenceEvent().time().get(clock);
    task.hasKeptDuration_ = true;
    task.activity_ = CpuTask::Activity::Idle;
    // Activated again since it was dispatched: the two activations become this one.
    if (ready_.contains(task)) ready_.remove(task);
    ready_.pushFront(task);
}

void OsScheduler::jobEnded(CpuTask& task) {
    task.activity_ = CpuTask::Activity::Idle;
    // The guard means that ending a task which no longer holds the CPU leaves the current holder
    // in place.
    if (cpu_->runningJob() == &task) cpu_->setRunningJob(nullptr);
}

void OsScheduler::interruptEnded(InterruptTask& interrupt, double time) {
    jobEnded(interrupt);
    CpuTask* resumed = interrupt.interruptedJob_;
    if (resumed == nullptr) {
        dispatchNext(time);
        return;
    }
    interrupt.interruptedJob_ = nullptr;
    // The job was off the CPU from its cut (its commence time since) until now: that is how
    // much later it ends, whatever the interrupt's execution time would draw today, and
    // including any interrupt that came in front of this one.
    const double end = resumed->terminationTime() + (time - resumed->commenceTime());
    resumed->commenceEvent().time().set(time, nullptr);
    resumed->scheduleTermination(end);
    resumed->activity_ = CpuTask::Activity::Running;
    cpu_->setRunningJob(resumed);
}

}  // namespace netsim
