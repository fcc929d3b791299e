// Statistics, histograms and thinned series of latency and jitter samples.

#include "report/SampleSummary.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace netsim::report::test {
namespace {

struct StatisticsCase {
    const char* name;
    std::vector<double> samples;
    uint64_t count;
    double min, mean, p99, max;
    std::vector<uint64_t> histogram;
};

class Statistics : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(Statistics, OfTheSamples) {
    const StatisticsCase& c = GetParam();
    const SampleSummary summary = SampleSummary::of(c.samples);
    EXPECT_EQ(summary.statistics.count, c.count);
    EXPECT_EQ(summary.statistics.min, c.min);
    EXPECT_DOUBLE_EQ(summary.statistics.mean, c.mean);
    EXPECT_EQ(summary.statistics.p99, c.p99);
    EXPECT_EQ(summary.statistics.max, c.max);
    EXPECT_EQ(summary.histogram.counts, c.histogram);
}

std::vector<double> oneToN(int n) {
    std::vector<double> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 1.0);
    return values;
}

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, Statistics,
    ::testing::Values(
        StatisticsCase{"None", {}, 0, 0, 0, 0, 0, {}}, StatisticsCase{"One", {2.5}, 1, 2.5, 2.5, 2.5, 2.5, {1}},
        // Equal samples make one bin, not a histogram of empty bins around them.
        StatisticsCase{"AllEqual", {0.012764, 0.012764, 0.012764}, 3, 0.012764, 0.012764, 0.012764, 0.012764, {3}},
        // Nearest rank: the 99th of 100 samples, the 100th of 101.
        StatisticsCase{"Hundred", oneToN(100), 100, 1, 50.5, 99, 100, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        StatisticsCase{"HundredAndOne", oneToN(101), 101, 1, 51, 100, 101, {10, 10, 10, 10, 10, 10, 10, 10, 10, 11}},
        // Rice's rule: 2 * cbrt(8) = 4 bins; the greatest sample is in the last one.
        StatisticsCase{"FourBins", {0, 1, 2, 3, 4, 5, 6, 8}, 8, 0, 3.625, 8, 8, {2, 2, 2, 2}},
        StatisticsCase{"NegativeJitter", {-0.5, 0.25}, 2, -0.5, -0.125, 0.25, 0.25, {1, 0, 1}},
        // A sample that is no number is no measurement.
        StatisticsCase{"NotFiniteLeftOut", {1.0, kNaN, kInfinity, -kInfinity, 3.0}, 2, 1, 2, 3, 3, {1, 0, 1}},
        // So wide that max - min is no double: one bin rather than a fault.
        StatisticsCase{"WiderThanADouble", {-1e308, 1e308}, 2, -1e308, 0, 1e308, 1e308, {2}}),
    [](const ::testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

TEST(SampleSeries, KeepsEverySampleUpToTheLimit) {
    const SampleSummary summary = SampleSummary::of({3, 1, 2}, 40, 4);
    EXPECT_EQ(summary.series.perBucket, 1u);
    EXPECT_EQ(summary.series.values, (std::vector<double>{3, 1, 2}));
    EXPECT_TRUE(summary.series.maxima.empty());
}

TEST(SampleSeries, ThinsLongSeriesToBucketsWithTheirLeastAndGreatestSample) {
    // Ten samples for at most four points: two buckets of five, each with its extremes, so a
    // single peak survives.
    const SampleSummary summary = SampleSummary::of({1, 1, 9, 1, 1, 2, 2, 2, 0, 2}, 40, 4);
    EXPECT_EQ(summary.series.perBucket, 5u);
    EXPECT_EQ(summary.series.values, (std::vector<double>{1, 0}));
    EXPECT_EQ(summary.series.maxima, (std::vector<double>{9, 2}));
    EXPECT_EQ(summary.statistics.count, 10u) << "the statistics count every sample";
}

}  // namespace
}  // namespace netsim::report::test
