/*
 * Runs a captured stream's releases as CPU tasks on the source device's operating system, reusing
 * tasks handed back by giveBack before making new ones.
 */
#include "simulator/capture/StreamApplication.h"

#include <memory>

#include "simulator/capture/StreamCpuTask.h"
#include "simulator/capture/StreamFlow.h"
#include "simulator/os/OS.h"

namespace netsim {

double StreamApplication::executionTimeFor(uint64_t bitRate) {
    constexpr uint64_t kBaseRate = 100'000'000;
    if (bitRate <= kBaseRate) return kDefaultExecutionTime;
    // The quotient is whole and at least 1 here, so 250 Mbit/s gives half the default time and 1
    // Gbit/s a tenth.
    return kDefaultExecutionTime / static_cast<double>(bitRate / kBaseRate);
}

StreamApplication::StreamApplication(OS& os, StreamFlow& stream, uint64_t bitRate)
    : Application(&os, stream.name(), executionTimeFor(bitRate)),
      os_(os),
      stream_(stream),
      executionTime_(executionTimeFor(bitRate)) {}

void StreamApplication::release(double releaseTime, double now) {
    StreamCpuTask* task;
    if (free_.empty()) {
        task = &static_cast<StreamCpuTask&>(os_.addTask(std::make_unique<StreamCpuTask>(*this, os_.cpu())));
        // Counts only tasks made, not releases; a reused task leaves it unchanged.
        ++taskCount_;
    } else {
        task = free_.back();
        free_.pop_back();
    }
    task->setReleaseTime(releaseTime);
    os_.activate(*task, now);
}

}  // namespace netsim
