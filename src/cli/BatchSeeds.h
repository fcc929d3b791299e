#pragma once

#include <cstdint>

namespace netsim::cli {

// The seeds of the runs of a batch, drawn once: every run's seed follows from the batch's seed
// and the run's number alone, so that a batch gives its runs the same seeds however they are
// spread over processes or machines, and a batch seed given on the command line repeats the
// whole batch.
class BatchSeeds {
public:
    // batchSeed: 0 draws one from the platform's random device.
    explicit BatchSeeds(uint32_t batchSeed);

    uint32_t batchSeed() const { return batchSeed_; }

    // Never 0, which would let the engine draw a seed of its own, and different for every run
    // of a batch (run >= 1).
    uint32_t seedOfRun(int32_t run) const;

private:
    uint32_t batchSeed_;
};

}  // namespace netsim::cli
