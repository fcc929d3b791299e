/*
 * Summarises a list of samples. Non-finite samples are removed first. A down-sampled series is
 * then built in the original order, and this must happen before nth_element reorders the vector.
 * Count, mean, min, max and a nearest-rank 99th percentile follow, and the samples are then spread
 * over an equal-width histogram.
 */
#include "report/SampleSummary.h"

#include <algorithm>
#include <cmath>

namespace netsim::report {
namespace {

SampleSeries seriesOf(const std::vector<double>& samples, std::size_t points) {
    SampleSeries series;
    const std::size_t buckets = std::max<std::size_t>(points / 2, 1);
    // Up to points samples are kept as they are. Above that, 25000 samples with 10000 points give
    // 5000 buckets of 5, whose 5000 minima and 5000 maxima add up to about points values. The last
    // bucket may be shorter.
    if (samples.size() <= points) {
        series.values = samples;
        return series;
    }
    series.perBucket = (samples.size() + buckets - 1) / buckets;
    for (std::size_t begin = 0; begin < samples.size(); begin += series.perBucket) {
        const auto first = samples.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last =
            samples.begin() + static_cast<std::ptrdiff_t>(std::min(begin + series.perBucket, samples.size()));
        const auto [least, greatest] = std::minmax_element(first, last);
        series.values.push_back(*least);
        series.maxima.push_back(*greatest);
    }
    return series;
}

}  // namespace

SampleSummary SampleSummary::of(std::vector<double> samples, std::size_t histogramBins, std::size_t seriesPoints) {
    std::erase_if(samples, [](double value) { return !std::isfinite(value); });
    SampleSummary summary;
    if (samples.empty()) return summary;
    summary.series = seriesOf(samples, seriesPoints);

    SampleStatistics& statistics = summary.statistics;
    const std::size_t count = samples.size();
    statistics.count = count;
    // The sum is kept in long double, which can hold more precision than double, to limit rounding
    // over many samples.
    long double sum = 0.0L;
    for (double value : samples) sum += value;
    statistics.mean = static_cast<double>(sum / static_cast<long double>(count));
    // The order of the samples is no longer needed.
    const auto [least, greatest] = std::minmax_element(samples.begin(), samples.end());
    statistics.min = *least;
    statistics.max = *greatest;
    // Nearest rank: 200 samples give ceil(198), which is 198, so the sample at index 197 once
    // partly sorted. A single sample gives rank 1 and index 0.
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(count)));
    const auto p99 = samples.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(rank, 1) - 1);
    std::nth_element(samples.begin(), p99, samples.end());
    statistics.p99 = *p99;
    // The mean of equal samples can differ from them in the last bit; keep it in range.
    statistics.mean = std::clamp(statistics.mean, statistics.min, statistics.max);

    // Rice's rule: enough bins to show the shape of a few hundred samples without gaps.
    const auto rice = static_cast<std::size_t>(std::ceil(2.0 * std::cbrt(static_cast<double>(count))));
    // A range too wide for a double (samples near both ends of it) gets one bin.
    const double range = statistics.max - statistics.min;
    const std::size_t bins = range > 0.0 && std::isfinite(range)
                                 ? std::clamp<std::size_t>(rice, 1, std::max<std::size_t>(histogramBins, 1))
                                 : 1;
    Histogram& histogram = summary.histogram;
    histogram.from = statistics.min;
    histogram.width = bins > 1 ? range / static_cast<double>(bins) : std::max(range, 0.0);
    histogram.counts.assign(bins, 0);
    const auto lastBin = static_cast<double>(bins - 1);
    for (double value : samples) {
        const double position = bins > 1 ? (value - histogram.from) / histogram.width : 0.0;
        // The maximum has position equal to bins, so it falls into the last bin.
        const std::size_t bin = position >= lastBin ? bins - 1
                                : position > 0.0    ? static_cast<std::size_t>(position)
                                                    : 0;
        ++histogram.counts[bin];
    }
    return summary;
}

}  // namespace netsim::report
