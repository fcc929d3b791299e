/*
 * Command-line entry point. It prints the usage and exits with 0 when there are no arguments or
 * help is asked for. Otherwise it parses the arguments, writes the report and prints its size and
 * its count of Gantt jobs. Any ReportError or other standard exception goes to stderr and ends
 * with exit code 1.
 */
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "report/ReportCommandLine.h"
#include "report/ReportError.h"
#include "report/ReportWriter.h"

int main(int argc, char** argv) {
    using namespace netsim::report;
    // The "C" locale fixes number formatting, so values printed through snprintf use a dot as the
    // decimal point whatever the environment sets.
    std::setlocale(LC_ALL, "C");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cout << ReportCommandLine::usage();
        return 0;
    }
    try {
        const ReportCommandLine line = ReportCommandLine::parse(arguments);
        if (line.help) {
            std::cout << ReportCommandLine::usage();
            return 0;
        }
        std::cout << "[report] Generating report to [" << line.report.string() << "]" << std::endl;
        const ReportOutcome outcome = ReportWriter::write(line.database, line.report, line.request);
        // Adding 1023 rounds the size up: 1 byte shows as 1 KiB, and 2048 bytes as 2 KiB.
        std::cout << "[report] " << (outcome.bytes + 1023) / 1024 << " KiB, "
                  << (outcome.gantt ? std::to_string(outcome.jobsShown) + " jobs in the Gantt chart"
                                    : std::string("no Gantt chart"))
                  << std::endl;
        return 0;
    } catch (const ReportError& failure) {
        std::cerr << "[error] " << failure.what() << std::endl;
    } catch (const std::exception& failure) {
        std::cerr << "[error] " << failure.what() << std::endl;
    }
    return 1;
}
