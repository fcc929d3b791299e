#include "cli/BatchSeeds.h"

#include <random>

namespace netsim::cli {
namespace {

// A bijection of the 32-bit numbers that spreads neighbours far apart (two xor-shift and
// multiply rounds, each step invertible): distinct runs map to distinct seeds, and a batch
// seed's neighbour starts an unrelated sequence. Only 0 maps to 0.
uint32_t scramble(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace

BatchSeeds::BatchSeeds(uint32_t batchSeed) : batchSeed_(batchSeed) {
    if (batchSeed_ != 0) return;
    std::random_device device;
    while (batchSeed_ == 0) batchSeed_ = static_cast<uint32_t>(device());
}

uint32_t BatchSeeds::seedOfRun(int32_t run) const {
    const uint32_t base = scramble(batchSeed_);
    const uint32_t seed = scramble(base + static_cast<uint32_t>(run));
    // The one run whose seed would be 0 takes that of run 0, which no run of a batch has (runs
    // stay below 2^31); it is not 0, since base is not.
    return seed != 0 ? seed : scramble(base);
}

}  // namespace netsim::cli
