#pragma once

#include <cstddef>

namespace netsim {

class Cpu;
class CpuTask;
class InterruptTask;

// An intrusive first-in first-out list of CPU tasks: the links live in the tasks, and a task
// is in at most one such list. Append, prepend, removal of any member, membership test and
// taking the front are O(1) and never allocate, which matters because every activation goes
// through it; a vector would shift at the front and a TaskList would search and allocate.
class TaskQueue {
public:
    TaskQueue() = default;
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    bool contains(const CpuTask& task) const;
    void pushBack(CpuTask& task);
    void pushFront(CpuTask& task);
    void remove(CpuTask& task);
    CpuTask* front() const { return head_; }
    bool empty() const { return head_ == nullptr; }
    std::size_t size() const { return size_; }

private:
    CpuTask* head_ = nullptr;
    CpuTask* tail_ = nullptr;
    std::size_t size_ = 0;
};

// The OS's scheduler: a ready queue served in arrival order, the waiting list of periodic
// tasks between their alarms, and the CPU's hand-over between jobs and interrupts. Times
// handed in are global; jobs are timed on the task's (the device's) clock.
class OsScheduler {
public:
    explicit OsScheduler(Cpu& cpu);

    // Queues the task unless it is ready already; on an idle CPU with nothing else ready it
    // is dispatched at once. A waiting task leaves the waiting list.
    void activate(CpuTask& task, double time);
    // Activates the task only if it is waiting for its alarm; a busy task is left alone.
    void activateWaiting(CpuTask& task, double time);
    // Starts the first ready task unless the CPU holds a job.
    void dispatchNext(double time);
    // Preempts the running job (or takes back a job that has not commenced yet) and runs the
    // interrupt at once. Raising an interrupt whose previous job is still pending fails.
    void raiseInterrupt(InterruptTask& interrupt, double time);

    // Puts a periodic task on the waiting list for its next alarm, unless it is ready (it
    // then waits after the job that is coming).
    void wait(CpuTask& task);

    // Called by the tasks' own events and hooks.
    void jobEnded(CpuTask& task);
    void interruptEnded(InterruptTask& interrupt, double time);

    const TaskQueue& readyQueue() const { return ready_; }
    const TaskQueue& waitingList() const { return waiting_; }
    Cpu& cpu() const { return *cpu_; }

private:
    void dispatch(CpuTask& task, double time);
    void takeBack(CpuTask& task);

    Cpu* cpu_;
    TaskQueue ready_;
    TaskQueue waiting_;
};

}  // namespace netsim
