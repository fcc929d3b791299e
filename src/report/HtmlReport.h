#pragma once

#include <filesystem>
#include <string>

#include "report/ReportData.h"

namespace netsim::report {

// The report as one HTML file that carries everything it needs: the page, its script, the
// charting library and the data. Nothing is fetched when it is opened, so it can be mailed,
// archived and opened offline in any browser.
class HtmlReport {
public:
    // The data the page's script reads, as JSON.
    static std::string dataJson(const ReportData& data);

    // Writes the page to the file, replacing it. Throws ReportError; a file that could not
    // be written whole is removed.
    static void write(const ReportData& data, const std::filesystem::path& file);
};

}  // namespace netsim::report
