#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "report/ReportData.h"

namespace netsim::report {

class ResultsDatabase;

// Reads the job table in one pass, in the order the rows were written: the busy time of
// every resource over the whole run, in bins, and the jobs of one time window for the Gantt
// chart. A recorded run holds millions of jobs; only the window's jobs are kept, at most
// maxJobs of them (those that start first), so the memory follows the window, not the run.
//
// The job table records no run: the job ids start again at 1 with every run, and that is
// how the rows of the runs are told apart. Rows before the first id 1 count as the first
// run's.
class JobTraceReader {
public:
    struct Options {
        double span = 0.0;  // the busy curve covers 0 ... span
        double windowFrom = 0.0;
        double windowTo = 0.0;
        std::size_t maxJobs = 0;
        // 0: every row; n: only the rows of the n-th run in the table.
        int64_t segment = 0;
        // The busy curve has bins of a round width and at most this many.
        std::size_t busyBins = 500;
    };

    // Names by id; an id without a name is shown as "resource <id>" or "task <id>".
    JobTraceReader(const std::unordered_map<int64_t, std::string>& resourceNames,
                   const std::unordered_map<int64_t, std::string>& taskNames);

    // Fills everything of trace but absentReason, runNote and flowNames. Returns the number
    // of jobs left out because their times are no interval (not finite, or ending before
    // they start).
    uint64_t read(const ResultsDatabase& file, const Options& options, JobTrace& trace) const;

    // Bins from 0 that cover span: the smallest width of 1, 2 or 5 times a power of ten that
    // needs at most maxBins of them, since round bin edges make round axis labels.
    struct Bins {
        double width;
        std::size_t count;
    };
    static Bins roundBins(double span, std::size_t maxBins);

    // The number of runs in the table: how often the job ids start again. Reads every id.
    static int64_t countSegments(const ResultsDatabase& file);

private:
    const std::unordered_map<int64_t, std::string>& resourceNames_;
    const std::unordered_map<int64_t, std::string>& taskNames_;
};

}  // namespace netsim::report
