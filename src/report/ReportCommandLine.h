#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/ReportRequest.h"

namespace netsim::report {

// The command line of the report program:
//   netsim-report <results database> [-o <report.html>] [--run N] [--window FROM:TO] [--max-jobs N]
struct ReportCommandLine {
    std::filesystem::path database;
    std::filesystem::path report;  // default: the database's path with ".html"
    ReportRequest request;
    bool help = false;

    // arguments: without the program name. Throws ReportError with the fault.
    static ReportCommandLine parse(const std::vector<std::string>& arguments);
    static const char* usage();

    // "0:10ms", "2.5ms:3ms", "1e-3:2e-3": seconds unless a unit (s, ms, us, ns) follows.
    // Returns nothing when the text is no window 0 <= FROM < TO.
    static std::optional<std::pair<double, double>> parseWindow(std::string_view text);
};

}  // namespace netsim::report
