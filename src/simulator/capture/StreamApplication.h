#pragma once

#include <cstdint>
#include <vector>

#include "simulator/os/SoftwareComponent.h"

namespace netsim {

class OS;
class StreamCpuTask;
class StreamFlow;

// The application on the source device's operating system that replays a captured stream:
// one CPU job per released frame. Its tasks are pooled: a finished task waits for the next
// release, and a new one is made (and handed to the operating system, which owns it) only
// when none is free, so a replay in steady state allocates nothing.
class StreamApplication final : public Application {
public:
    // A release takes 2 us up to 100 Mbit/s and proportionally less on faster ports:
    // 2 us / (bit rate / 100 Mbit/s), the quotient taken whole.
    static double executionTimeFor(uint64_t bitRate);

    StreamApplication(OS& os, StreamFlow& stream, uint64_t bitRate);

    StreamFlow& stream() const { return stream_; }
    double executionTime() const { return executionTime_; }

    // Activates a task whose job starts at the release time (never before now).
    void release(double releaseTime, double now);
    void giveBack(StreamCpuTask& task) { free_.push_back(&task); }

    std::size_t taskCount() const { return taskCount_; }

private:
    OS& os_;
    StreamFlow& stream_;
    double executionTime_;
    std::vector<StreamCpuTask*> free_;
    std::size_t taskCount_ = 0;
};

}  // namespace netsim
