#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netsim::report {

// A line the runner adds to the report's messages: what went wrong in a run, which the
// results database does not record.
struct ExtraMessage {
    int64_t run = 0;
    std::string kind;  // "error"
    std::string text;
};

// What a report shows of its results database.
struct ReportRequest {
    // The run to show; absent: every run of the database (samples pooled, per-resource
    // values the maxima over the runs).
    std::optional<int64_t> run;
    // The part of the job trace whose jobs the report embeds for the Gantt chart, seconds.
    double windowFrom = 0.0;
    double windowTo = 0.01;
    // At most this many jobs are embedded; a window that holds more is cut short.
    std::size_t maxJobs = 200000;
    std::vector<ExtraMessage> extraMessages;
};

}  // namespace netsim::report
