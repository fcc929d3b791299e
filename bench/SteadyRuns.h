#pragma once
// The timed loop of the benchmarks that run the whole engine. After a warm-up run has brought
// pools, queues and job records to their working size, each iteration starts one batch of work
// a little after the current time and simulates it to the end; the allocations and events of
// all iterations are counted, to show that the steady state allocates nothing.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "AllocationCounter.h"
#include "simulator/kernel/Simulator.h"

namespace netsim::bench {

struct SteadyRuns {
    uint64_t iterations = 0;
    uint64_t allocations = 0;
    uint64_t events = 0;
};

// startBatch(time) schedules one iteration's work from that time on.
template <typename StartBatch>
SteadyRuns runSteadily(benchmark::State& state, Simulator& simulator, double gap, StartBatch startBatch) {
    SteadyRuns runs;
    const uint64_t eventsBefore = simulator.processedEventCount();
    const uint64_t allocationsBefore = allocationCount.load();
    for (auto _ : state) {
        startBatch(simulator.currentTime() + gap);
        simulator.simulate();
        ++runs.iterations;
    }
    runs.allocations = allocationCount.load() - allocationsBefore;
    runs.events = simulator.processedEventCount() - eventsBefore;
    return runs;
}

}  // namespace netsim::bench
