#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/BatchSeeds.h"
#include "cli/Interruption.h"
#include "cli/Log.h"
#include "cli/NumberFormat.h"
#include "cli/RunSettings.h"
#include "report/ReportRequest.h"

namespace netsim {
class ResultsMerge;
}

namespace netsim::cli {

class ParallelBatch;

// The command-line runner: checks its arguments and the topology file, runs the batch
// through the engine's host operations and writes the CSV files asked for. Everything it has
// to say goes to the log; the first "[error]" line ends it.
class SimulatorCli {
public:
    static constexpr char kVersion[] = "1.0.0";

    // showProgress: the output is a terminal that can redraw a progress line.
    SimulatorCli(std::ostream& out, NumberFormat numbers, bool showProgress);

    // arguments: without the program name. Returns the exit status: 0 after success, 1 after
    // an "[error]" line, 128 + the signal's number after a run that SIGINT or SIGTERM
    // interrupted.
    int run(const std::vector<std::string>& arguments);

private:
    void runChecked(const std::vector<std::string>& arguments);
    void runBatch(const RunSettings& settings, const std::filesystem::path& database, const Interruption& interruption);
    bool simulate(const RunSettings& settings, const std::filesystem::path& database, int32_t run,
                  const Interruption& interruption);
    void runInWorkers(const RunSettings& settings, const std::filesystem::path& database, Interruption& interruption,
                      int32_t workers);
    void runMerge(const RunSettings& settings);
    // The first signal's stop, for whatever is under way: the run, the workers or the merge.
    void stopRuns(int signal);
    void exportCsv(const RunSettings& settings, const std::filesystem::path& database);
    void writeReport(const RunSettings& settings, const std::filesystem::path& database);
    void printUsage();

    std::ostream& out_;
    Log log_;
    NumberFormat numbers_;
    bool showProgress_;
    int interruptingSignal_ = 0;
    // The engine errors of the batch, for the report: the database does not record them.
    std::vector<report::ExtraMessage> runErrors_;
    // The seeds of a batch of several runs.
    std::optional<BatchSeeds> seeds_;
    std::mutex stopMutex_;
    ParallelBatch* parallelBatch_ = nullptr;
    ResultsMerge* merge_ = nullptr;
};

}  // namespace netsim::cli
