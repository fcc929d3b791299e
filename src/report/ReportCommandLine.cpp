/*
 * Turns the report program's arguments into a ReportCommandLine and throws ReportError, quoting
 * the offending text, on any fault. Each option that takes a value consumes the next argument,
 * whatever it looks like. The single argument without a leading '-' is the database. parseTime
 * reads window times with std::from_chars and scales them by the unit text that follows the
 * number. Counts go through parseWhole, which requires the whole text to be a number. The report
 * path defaults to the database path with its extension replaced.
 */
#include "report/ReportCommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "report/ReportError.h"

namespace netsim::report {
namespace {

std::optional<double> parseTime(std::string_view text) {
    double value = 0.0;
    // from_chars accepts no leading '+' or blanks, and whatever follows the number is taken as the
    // unit. Example: "20ms" gives 20 with unit "ms", so 0.02 s; "1e-3" has no unit and stays in
    // seconds.
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop == text.data()) return std::nullopt;
    const std::string_view unit(stop, static_cast<std::size_t>(text.data() + text.size() - stop));
    double scale = 0.0;
    if (unit.empty() || unit == "s")
        scale = 1.0;
    else if (unit == "ms")
        scale = 1e-3;
    else if (unit == "us" || unit == "\xC2\xB5s")
        scale = 1e-6;
    else if (unit == "ns")
        scale = 1e-9;
    else
        return std::nullopt;
    value *= scale;
    // Rejects "inf" and "nan", which from_chars accepts as numbers.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

template <typename Number>
bool parseWhole(std::string_view text, Number& value) {
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Every character must be consumed, so "12x" fails. For uint64_t a leading '-' already fails
    // inside from_chars, while "-3" for int64_t parses and is left to the caller's >= 1 check.
    return error == std::errc() && stop == text.data() + text.size() && !text.empty();
}

}  // namespace

const char* ReportCommandLine::usage() {
    return "Usage: netsim-report <results database> [-o <report.html>] [--run N] [--window FROM:TO] [--max-jobs N]\n"
           "\n"
           "Writes one HTML file that shows the results of a simulation: the runs and their messages, the Gantt\n"
           "chart of the jobs of every CPU, port, link and bus, latency and jitter per timer, utilisation, frames\n"
           "and bits per port and flow, frame-buffer peaks, dropped frames and packet counters. The file holds\n"
           "everything it needs and opens offline in any browser.\n"
           "\n"
           "-o <path>          the report to write [default: the database's path with .html]\n"
           "--run N            show run N of a batch [default: every run]\n"
           "--window FROM:TO   the jobs of this time window go into the Gantt chart; seconds, or with a unit\n"
           "                   (s, ms, us, ns), e.g. 20ms:30ms [default: 0:10ms]\n"
           "--max-jobs N       embed at most N jobs; a window that holds more ends early [default: 200000]\n";
}

std::optional<std::pair<double, double>> ReportCommandLine::parseWindow(std::string_view text) {
    // Only the first colon splits, so "1:2:3" leaves "2:3" for TO, whose unit ":3" is rejected.
    // Equal ends such as "5ms:5ms" are no window.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<double> from = parseTime(text.substr(0, colon));
    const std::optional<double> to = parseTime(text.substr(colon + 1));
    if (!from || !to || *from < 0.0 || !(*to > *from)) return std::nullopt;
    return std::pair{*from, *to};
}

ReportCommandLine ReportCommandLine::parse(const std::vector<std::string>& arguments) {
    ReportCommandLine line;
    std::optional<std::filesystem::path> report;
    bool seenRun = false, seenWindow = false, seenMaxJobs = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help takes precedence over everything, even a fault in a later argument or a missing
        // database.
        if (argument == "-h" || argument == "--help") {
            line.help = true;
            return line;
        }
        const bool takesValue =
            argument == "-o" || argument == "--run" || argument == "--window" || argument == "--max-jobs";
        if (!takesValue) {
            if (!argument.empty() && argument.front() == '-') throw ReportError("unknown option [" + argument + "]");
            if (!line.database.empty()) throw ReportError("more than one results database given [" + argument + "]");
            line.database = argument;
            continue;
        }
        if (i + 1 >= arguments.size()) throw ReportError("option [" + argument + "] requires a value");
        const std::string& value = arguments[++i];
        auto once = [&](bool& seen) {
            if (seen) throw ReportError("option [" + argument + "] is given twice");
            seen = true;
        };
        if (argument == "-o") {
            if (report) throw ReportError("option [-o] is given twice");
            report = value;
        } else if (argument == "--run") {
            once(seenRun);
            int64_t run = 0;
            if (!parseWhole(value, run) || run < 1)
                throw ReportError("--run must be a run number >= 1, not [" + value + "]");
            line.request.run = run;
        } else if (argument == "--window") {
            once(seenWindow);
            auto window = parseWindow(value);
            if (!window)
                throw ReportError(
                    "--window must be FROM:TO with 0 <= FROM < TO, in seconds or with a unit (s, ms, "
                    "us, ns), not [" +
                    value + "]");
            line.request.windowFrom = window->first;
            line.request.windowTo = window->second;
        } else {
            once(seenMaxJobs);
            uint64_t jobs = 0;
            if (!parseWhole(value, jobs) || jobs < 1)
                throw ReportError("--max-jobs must be a number >= 1, not [" + value + "]");
            line.request.maxJobs = static_cast<std::size_t>(jobs);
        }
    }
    if (line.database.empty()) throw ReportError("no results database given");
    // Example: "runs/a.db" gives "runs/a.html"; a database path without an extension gets ".html"
    // appended.
    line.report = report ? *report : std::filesystem::path(line.database).replace_extension(".html");
    // The paths are compared as text. A database named "a.html" given without -o would get itself
    // as the report path, so it is refused.
    if (line.report == line.database) throw ReportError("the report would overwrite the results database");
    return line;
}

}  // namespace netsim::report
