#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace netsim::report {

struct SampleStatistics {
    uint64_t count = 0;
    double min = 0.0;
    double mean = 0.0;
    double p99 = 0.0;  // nearest rank: the smallest sample that 99 % of the samples do not exceed
    double max = 0.0;
};

// Counts per bin of equal width from `from`; the last bin includes the maximum.
struct Histogram {
    double from = 0.0;
    double width = 0.0;
    std::vector<uint64_t> counts;
};

// The samples in their order. When there are more than a chart can take, consecutive samples
// are taken together in buckets of perBucket, and each bucket keeps its least and greatest
// sample, so that no peak is lost.
struct SampleSeries {
    uint64_t perBucket = 1;
    std::vector<double> values;  // the samples, or the bucket minima
    std::vector<double> maxima;  // empty unless perBucket > 1
};

struct SampleSummary {
    SampleStatistics statistics;
    Histogram histogram;
    SampleSeries series;

    // Non-finite samples are left out: they are no measurement.
    static SampleSummary of(std::vector<double> samples, std::size_t histogramBins = 40,
                            std::size_t seriesPoints = 10000);
};

}  // namespace netsim::report
