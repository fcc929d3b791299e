#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "simulator/kernel/Event.h"
#include "simulator/kernel/Name.h"

namespace netsim {

class ActiveResource;
class EventQueue;

// An activity that takes simulated time. A job is the interval between the task's commence
// and termination events; the task owns both and re-times them for each job, so a task runs
// at most one job at a time.
class Task : public Name {
public:
    explicit Task(std::string name, ActiveResource* resource = nullptr);
    ~Task() override;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Times called "task clock" below are local to the task's clock when it has one.
    void schedule(double time);                                // both events at time (task clock)
    void schedule(double commence, double termination);        // task clock
    void scheduleGlobal(double commence, double termination);  // global times
    void release(double time);                                 // commence now, end decided later
    void release(double time, int32_t colourCode);
    void scheduleTermination(double time);                     // global time
    void setTimes(double commence, double termination);        // task clock, no insert
    void setTimes(double commence, double termination, int32_t colourCode);
    void setTimes(double commence, double termination, LocalClock* clock);
    void configure(ActiveResource* resource, std::string name, double commence, double termination,
                   int32_t colourCode, LocalClock* clock);
    bool isQueued() const;
    void abort(double time);
    double duration() const;
    double busyPart(double endTime) const;

    virtual void jobCompleted(double time);
    virtual int32_t onCommence(double time);
    virtual void onTerminate(double time);
    virtual void afterTermination() {}
    virtual bool isStreamCpuTask() const { return false; }
    virtual void preempt(double time);
    // Saves the job from commence to termination for the trace, unless the run discards its
    // jobs; nothing is copied or formatted then.
    void recordJob();
    // The name the trace gives the job being recorded: the task's name unless a task names
    // its jobs otherwise. Asked only when the job is kept.
    virtual std::string_view jobName() { return name_; }

    const std::string& name() const { return name_; }
    // Assigns into the existing text, so renaming a task per job reuses its storage.
    void setName(const std::string& name) { name_ = name; }
    ActiveResource* resource() const { return resource_; }
    void setResource(ActiveResource* resource) {
        resource_ = resource;
        counted_ = Counted::Unknown;
    }
    LocalClock* clock() const { return clock_; }
    void bindClock(LocalClock* clock) {
        if (clock_ == nullptr) clock_ = clock;
    }
    // A task whose events do not count as work queued for its resource: it records its jobs
    // there but is no job of the resource's own (a CPU's clock ticks, say).
    bool countsOnResource() const { return countsOnResource_; }
    void setCountedOnResource(bool counted) {
        countsOnResource_ = counted;
        counted_ = Counted::Unknown;
    }
    // The resource the queue counts the task's events for: only a CPU's count is ever read
    // (its scheduler's checks), so no other resource is touched per event. Settled on the
    // first event after a change, when the resource knows what it is.
    ActiveResource* countedResource() {
        if (counted_ == Counted::Unknown) counted_ = countsOnCpu() ? Counted::Yes : Counted::No;
        return counted_ == Counted::Yes ? resource_ : nullptr;
    }
    // A task whose events wait long in the queue, as a periodic alarm waits out its period
    // for every expiry: the queue keeps them apart from the short-lived events of frames.
    // Only where the queue keeps an event changes, never the order of events.
    bool waitsLong() const { return waitsLong_; }
    void setWaitsLong() { waitsLong_ = true; }
    // The colour code its jobs are saved with (the database's color_code): the flow identifier
    // of the frame or IPDU in hand (6 and up), or one of the fixed codes below 6 of engine tasks.
    int32_t colourCode() const { return colourCode_; }
    void setColourCode(int32_t colourCode) { colourCode_ = colourCode; }
    Event& commenceEvent() { return *commence_; }
    Event& terminationEvent() { return *termination_; }
    const Event& commenceEvent() const { return *commence_; }
    const Event& terminationEvent() const { return *termination_; }
    double commenceTime() const { return commence_->time().global(); }
    double terminationTime() const { return termination_->time().global(); }

protected:
    // Tasks with their own kinds of events (CPU tasks) install them from their constructor.
    void useEvents(std::unique_ptr<Event> commence, std::unique_ptr<Event> termination);
    EventQueue& queue();

private:
    enum class Counted : uint8_t { Unknown, Yes, No };
    bool countsOnCpu() const;

    ActiveResource* resource_;
    LocalClock* clock_ = nullptr;
    std::unique_ptr<Event> commence_;
    std::unique_ptr<Event> termination_;
    int32_t colourCode_ = -1;
    bool countsOnResource_ = true;
    Counted counted_ = Counted::Unknown;
    bool waitsLong_ = false;
    EventQueue* queue_ = nullptr;  // looked up on first use: tasks may be built before the simulator
};

// Whether the run keeps its jobs for the trace: a job name that costs work to build is built
// only then.
bool jobsKept();

// Saves one job of a resource that is no task's (a flag's or a gate's states) the way a task
// saves its own, unless the run discards its jobs.
void recordJob(const ActiveResource& resource, std::string_view task, double start, double end, int32_t colourCode = -1);

}  // namespace netsim
