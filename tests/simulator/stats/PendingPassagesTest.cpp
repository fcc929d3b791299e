#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "simulator/stats/PendingPassages.h"

namespace netsim::test {
namespace {

// Instances pass the start point in order and reach the stop point out of order, some never,
// some twice; the table must answer as a plain map does through every growth and every
// backward shift of its probe runs.
TEST(PendingPassagesTest, AnswersLikeAMapThroughGrowthAndRemovalsOutOfOrder) {
    PendingPassages pending;
    std::map<uint64_t, double> expected;
    std::mt19937_64 random(7);
    uint64_t nextInstance = 0;
    for (int step = 0; step < 200'000; ++step) {
        const double time = step * 1e-6;
        // Phases of filling and draining make the table grow, then empty far below its size.
        const bool filling = (step / 20'000) % 2 == 0;
        if (random() % 4 < (filling ? 3u : 1u)) {
            const uint64_t instance = random() % 16 == 0 && nextInstance > 0 ? nextInstance - 1 : nextInstance++;
            pending.add(instance, time);
            expected.emplace(instance, time);  // a repeated passage keeps the first time
        } else {
            const uint64_t instance = nextInstance == 0 ? 0 : random() % (nextInstance + 8);
            double taken = -1.0;
            const bool found = pending.take(instance, taken);
            auto it = expected.find(instance);
            ASSERT_EQ(found, it != expected.end()) << "instance " << instance << " at step " << step;
            if (found) {
                ASSERT_EQ(taken, it->second);
                expected.erase(it);
            }
        }
        ASSERT_EQ(pending.size(), expected.size());
    }
    for (const auto& [instance, time] : expected) {
        double taken = -1.0;
        ASSERT_TRUE(pending.take(instance, taken));
        EXPECT_EQ(taken, time);
    }
    EXPECT_EQ(pending.size(), 0u);
    double unused;
    EXPECT_FALSE(pending.take(0, unused));
}

}  // namespace
}  // namespace netsim::test
