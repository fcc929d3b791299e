#include "report/ReportWriter.h"

#include <system_error>

#include "report/HtmlReport.h"
#include "report/ResultsDatabase.h"
#include "report/ResultsExtractor.h"

namespace netsim::report {

ReportOutcome ReportWriter::write(const std::filesystem::path& database, const std::filesystem::path& report,
                                  const ReportRequest& request) {
    ReportData data;
    {
        // Closed before the page is written, so that the database is not held open longer
        // than it is read.
        ResultsDatabase file(database);
        data = ResultsExtractor(file).extract(request);
    }
    HtmlReport::write(data, report);
    ReportOutcome outcome;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(report, error);
    outcome.bytes = error ? 0 : bytes;
    outcome.gantt = data.trace.present;
    outcome.jobsShown = data.trace.jobs.size();
    return outcome;
}

}  // namespace netsim::report
