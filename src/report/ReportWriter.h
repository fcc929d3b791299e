#pragma once

#include <cstdint>
#include <filesystem>

#include "report/ReportRequest.h"

namespace netsim::report {

struct ReportOutcome {
    std::uintmax_t bytes = 0;
    bool gantt = false;      // the report has a Gantt chart
    uint64_t jobsShown = 0;  // jobs embedded for it
};

// Reads a results database and writes its report: the one entry point of the report for the
// runner and the report program.
class ReportWriter {
public:
    // Throws ReportError.
    static ReportOutcome write(const std::filesystem::path& database, const std::filesystem::path& report,
                               const ReportRequest& request);
};

}  // namespace netsim::report
