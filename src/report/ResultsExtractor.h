#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "report/ReportData.h"
#include "report/ReportRequest.h"

namespace netsim::report {

class ResultsDatabase;

// Reads what a report shows from a results database. Works on any file with the results
// tables: a table that is missing reads as empty (and the report says so), so that the
// report of a run that failed early still shows what there is.
class ResultsExtractor {
public:
    // The messages shown at most; a run that warns about every frame would bury the rest.
    static constexpr std::size_t kMaxMessages = 1000;
    static constexpr std::size_t kDropBins = 200;

    explicit ResultsExtractor(const ResultsDatabase& file);

    // Throws ReportError when the file cannot be read or the request names no run of it.
    ReportData extract(const ReportRequest& request);

private:
    void readSummary(ReportData& data);
    void readRuns(ReportData& data);
    void noteUnfinishedRuns(ReportData& data) const;
    void readNames();
    void readMessages(ReportData& data, const ReportRequest& request);
    void readTrace(ReportData& data, const ReportRequest& request);
    void readUtilisation(ReportData& data);
    void readTimers(ReportData& data);
    void readPorts(ReportData& data);
    void readBuffers(ReportData& data);
    void readDrops(ReportData& data);
    void readCounters(ReportData& data);

    bool has(const char* table, ReportData& data);
    // " where run_id = ?" (or with the given keyword) when one run is shown; bind with bindRun.
    std::string runFilter(const char* keyword = "where") const;
    void bindRun(class Query& query, int position) const;
    std::string resourceName(int64_t id) const;
    // The end of the time axis of the whole-run charts: the simulated time, or for a run that
    // failed before it wrote one, the last time its results reach.
    double span(const ReportData& data);
    double measureSpan(const ReportData& data) const;

    const ResultsDatabase& file_;
    std::optional<int64_t> run_;
    // The run count of the info row: the number of the last run that reached its end.
    std::optional<int64_t> lastSummarisedRun_;
    std::optional<double> span_;
    std::unordered_map<int64_t, std::string> resources_;
    std::unordered_map<int64_t, std::string> tasks_;
};

}  // namespace netsim::report
