#include "cli/SimulatorCli.h"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "cli/ArgumentParser.h"
#include "cli/CsvExport.h"
#include "cli/OutputFiles.h"
#include "cli/ParallelBatch.h"
#include "cli/ProgressLine.h"
#include "cli/TemporaryDatabase.h"
#include "cli/TopologyCheck.h"
#include "db/ResultsMerge.h"
#include "host/HostOperations.h"
#include "report/ReportError.h"
#include "report/ReportWriter.h"

namespace netsim::cli {
namespace {

constexpr const char* kUsage[] = {
    "Usage: simulator.bat [-r <int>] [-t <double] [-discard] [-db <path>] [-jitter <path>] [-latency <path>] "
    "<orvo file path>",
    "",
    "Where",
    "<orvo file path> --- The file to simulate; must be valid and contain at least one flow",
    "-t <double> --- Simulated time in seconds [default: 1.0]",
    "-r <int> --- Run multiple simulations in sequence [default: 1]",
    "-s <uint32> --- Random generator seed (not availabe when -r has a value greater than 1) [default: 0 (random)]",
    "-discard --- Discard task from the result db (to save space) - this is always the case when -r has a value "
    "greater than 1 [default: false]",
    "-experimental --- Don't validate the orvo file [default: false]",
    "-db <path> --- Where to save the result sqlite database (default: none)",
    "-jitter <path> --- Where to save jitter CSV (if the result contains jitter data) [default: none]",
    "-latency <path> --- Where to save latency CSV (if the result contains latency data) [default: none]",
    "",
    "Note! All <path>:s are absolute ie c:\\orvo\\data\\can.orvo",
    "Note! If a <path> contains spaces, it must be quoted ie \"c:\\orvo\\my data\\can.orvo\"",
    "Note! The <path>:s specified for -db -jitter -latency will be overwritten",
    "-report <path> --- Where to save the HTML report of the results, with their charts (overwritten) [default: none]",
    "-j [<int>] --- Share the runs of -r among this many worker processes; without <int> one per core [default: 1]",
    "-part <int>[-<int>] --- Run only these runs of the -r runs, into a database of their own for -merge "
    "[default: all]",
    "-merge <db>... -db <path> --- Merge the databases of runs of one topology into -db, the runs renumbered in "
    "this order (-jitter, -latency and -report apply; no <orvo file path>)",
};

// Some engine messages end in a line break of their own; the log adds its own.
std::string withoutLineBreak(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    return std::string(message);
}

std::string errorLine(std::string_view message) { return "[error] " + withoutLineBreak(message); }
// Points the first signal's stop at a piece of work while the work lasts.
template <typename Work>
class StopTarget {
public:
    StopTarget(std::mutex& mutex, Work*& target, Work& work) : mutex_(mutex), target_(target) {
        std::lock_guard<std::mutex> lock(mutex_);
        target_ = &work;
    }
    ~StopTarget() {
        std::lock_guard<std::mutex> lock(mutex_);
        target_ = nullptr;
    }
    StopTarget(const StopTarget&) = delete;
    StopTarget& operator=(const StopTarget&) = delete;

private:
    std::mutex& mutex_;
    Work*& target_;
};

}  // namespace

SimulatorCli::SimulatorCli(std::ostream& out, NumberFormat numbers, bool showProgress)
    : out_(out), log_(out), numbers_(std::move(numbers)), showProgress_(showProgress) {}

int SimulatorCli::run(const std::vector<std::string>& arguments) {
    try {
        runChecked(arguments);
    } catch (const std::exception& failure) {
        log_.line(errorLine(failure.what()));
    } catch (...) {
        log_.line(errorLine("unknown failure"));
    }
    if (interruptingSignal_ != 0) return Interruption::exitStatus(interruptingSignal_);
    return log_.failed() ? 1 : 0;
}

void SimulatorCli::printUsage() {
    for (const char* line : kUsage) log_.line(line);
}

void SimulatorCli::runChecked(const std::vector<std::string>& arguments) {
    log_.line("");
    if (arguments.empty()) {
        printUsage();
        return;
    }
    log_.line(std::string("ORVO Quillmark ") + kVersion + " - Simulator CLI");

    RunSettings settings;
    if (auto error = ArgumentParser::parse(arguments, settings)) return log_.line(*error);
    if (settings.merge) return runMerge(settings);
    if (auto error = TopologyCheck::check(settings.topologyFile, settings.experimental)) return log_.line(*error);

    const std::pair<const std::optional<std::filesystem::path>&, const char*> outputs[] = {
        {settings.database, "-db"}, {settings.jitterCsv, "-jitter"}, {settings.latencyCsv, "-latency"},
        {settings.report, "-report"}};
    for (const auto& [file, option] : outputs)
        if (file)
            if (auto error = OutputFiles::prepare(*file, option)) return log_.line(*error);

    // A batch is for statistics: every run has a seed of its own, and the job trace of many
    // runs would only fill the disk. The seeds are drawn once, up front, from the given seed or
    // a random one, so that the runs get the same seeds wherever they are made.
    if (settings.runCount > 1) {
        settings.discardJobs = true;
        seeds_.emplace(static_cast<uint32_t>(settings.seed));
    }

    // Declared before the temporary database, so that the handlers still stand while the file
    // is removed.
    Interruption interruption([this](int signal) {
        log_.line(Interruption::receivedLine(signal));
        stopRuns(signal);
    });
    std::optional<TemporaryDatabase> temporary;
    std::filesystem::path database;
    if (settings.database) {
        database = *settings.database;
    } else {
        try {
            database = temporary.emplace().path();
        } catch (const std::filesystem::filesystem_error& failure) {
            return log_.line("[error] no temporary database could be created in [" + failure.path1().string() + "]");
        }
        interruption.removeOnSecondSignal(database);
    }

    // The capture paths are those of ORVO_CAPTURE_PATH, which the engine reads itself.
    if (!temporary) log_.line("[db] Generating db to [" + database.string() + "]");

    const int32_t workers = settings.workers == 0 ? ParallelBatch::everyCore() : settings.workers;
    if (workers > 1 && settings.lastRun > settings.firstRun)
        runInWorkers(settings, database, interruption, workers);
    else
        runBatch(settings, database, interruption);
    // Also after a failed or interrupted run: the report shows how far it came.
    writeReport(settings, database);
    // A signal after the last run, while the CSV files were written, still ends the program as
    // interrupted.
    if (interruptingSignal_ == 0) interruptingSignal_ = interruption.signal();
}

void SimulatorCli::runBatch(const RunSettings& settings, const std::filesystem::path& database,
                            const Interruption& interruption) {
    for (int32_t run = settings.firstRun; run <= settings.lastRun; ++run) {
        const bool succeeded = simulate(settings, database, run, interruption);
        if (int signal = interruption.signal(); signal != 0) {
            interruptingSignal_ = signal;
            // The engine stopped as at the end time and closed the run; the results it wrote are
            // complete as far as they go, but CSV files of a cut run would pass for whole ones.
            log_.line("[simulator] Run " + numbers_.grouped(run) + " of " + numbers_.grouped(settings.runCount) +
                      " interrupted by " + Interruption::name(signal) + " at " +
                      numbers_.grouped(host::getSimulationInfo().elapsedTime) + " of " +
                      numbers_.grouped(settings.simulatedTime) + " second(s)");
            return;
        }
        if (!succeeded) return;
    }
    exportCsv(settings, database);
}

bool SimulatorCli::simulate(const RunSettings& settings, const std::filesystem::path& database, int32_t run,
                            const Interruption& interruption) {
    log_.line("[simulator] Running [" + settings.topologyFile.string() + "] for " +
              numbers_.grouped(settings.simulatedTime) + " second(s) (run " + numbers_.grouped(run) + " of " +
              numbers_.grouped(settings.runCount) + ")");
    try {
        const uint32_t seed = seeds_ ? seeds_->seedOfRun(run) : static_cast<uint32_t>(settings.seed);
        // Its result adds nothing: a failure is thrown. A part of a batch (-part) is a database
        // of its own, numbering its runs from 1.
        host::readFile(settings.topologyFile.c_str(), database.c_str(), seed, settings.discardJobs,
                       run - settings.firstRun + 1, settings.lastRun - settings.firstRun + 1);
        // A stop asked for while readFile replaced the engine context went to the old one.
        // The run still starts, so that it ends at once and closes its part of the file.
        if (interruption.signal() != 0) host::stopSimulation();
        std::exception_ptr failure;
        {
            std::optional<ProgressLine> progress;
            if (showProgress_) {
                progress.emplace(out_, settings.simulatedTime, numbers_, host::getSimulationInfo);
                progress->start();
            }
            std::thread simulation([&failure, &settings] {
                try {
                    host::startSimulation(settings.simulatedTime);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            simulation.join();
        }
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& engineError) {
        log_.line(errorLine(engineError.what()));
        if (const std::string position = host::loadFailurePosition(); !position.empty())
            log_.line("[error] at " + position);
        runErrors_.push_back({run, "error", withoutLineBreak(engineError.what())});
        return false;
    }
    return true;
}

void SimulatorCli::stopRuns(int signal) {
    std::lock_guard<std::mutex> lock(stopMutex_);
    if (parallelBatch_ != nullptr)
        parallelBatch_->stop(signal);
    else if (merge_ != nullptr)
        merge_->interrupt();
    else
        host::stopSimulation();
}

void SimulatorCli::runInWorkers(const RunSettings& settings, const std::filesystem::path& database,
                                Interruption& interruption, int32_t workers) {
    ParallelBatch batch(settings, seeds_->batchSeed(), workers, log_, numbers_);
    ParallelBatch::Outcome outcome;
    {
        StopTarget target(stopMutex_, parallelBatch_, batch);
        outcome = batch.run(database, interruption);
    }
    if (outcome == ParallelBatch::Outcome::kInterrupted) interruptingSignal_ = interruption.signal();
    if (outcome == ParallelBatch::Outcome::kSucceeded) exportCsv(settings, database);
}

void SimulatorCli::runMerge(const RunSettings& settings) {
    const std::filesystem::path& database = *settings.database;
    if (auto error = OutputFiles::prepareDirectory(database, "-db")) return log_.line(*error);
    Interruption interruption([this](int signal) {
        log_.line(std::string("[db] ") + Interruption::name(signal) +
                  " received - stopping the merge (a second one ends the program at once)");
        stopRuns(signal);
    });
    log_.line("[db] Generating db to [" + database.string() + "]");
    try {
        interruption.removeOnSecondSignal(ResultsMerge::temporaryFileFor(database));
        ResultsMerge merge(database);
        StopTarget target(stopMutex_, merge_, merge);
        for (const std::filesystem::path& part : settings.mergeParts) {
            const int32_t first = merge.runCount() + 1;
            merge.add(part);
            const int32_t last = merge.runCount();
            log_.line("[db] Merging [" + part.string() + "] as " +
                      (first == last ? "run " + numbers_.grouped(first)
                                     : "runs " + numbers_.grouped(first) + " to " + numbers_.grouped(last)));
        }
        // The CSV files and the report make way only once the merge has succeeded, and the
        // database is replaced only once they could.
        const std::pair<const std::optional<std::filesystem::path>&, const char*> outputs[] = {
            {settings.jitterCsv, "-jitter"}, {settings.latencyCsv, "-latency"}, {settings.report, "-report"}};
        for (const auto& [file, option] : outputs)
            if (file)
                if (auto error = OutputFiles::prepare(*file, option)) return log_.line(*error);
        merge.commit();
    } catch (const MergeError& failure) {
        if (interruption.signal() != 0) {
            interruptingSignal_ = interruption.signal();
            return;
        }
        return log_.line(errorLine(failure.what()));
    }
    exportCsv(settings, database);
    writeReport(settings, database);
    interruptingSignal_ = interruption.signal();
}

void SimulatorCli::exportCsv(const RunSettings& settings, const std::filesystem::path& database) {
    if (!settings.jitterCsv && !settings.latencyCsv) return;
    try {
        CsvExport csv(database, numbers_);
        if (settings.jitterCsv) {
            if (csv.hasJitterData()) {
                log_.line("[csv] Generating jitter CSV to [" + settings.jitterCsv->string() + "]");
                csv.writeJitterCsv(*settings.jitterCsv);
            } else {
                log_.line("[csv] The simulation did not produce any jitter data - skipping");
            }
        }
        if (settings.latencyCsv) {
            if (csv.hasLatencyData()) {
                log_.line("[csv] Generating latency CSV to [" + settings.latencyCsv->string() + "]");
                csv.writeLatencyCsv(*settings.latencyCsv);
            } else {
                log_.line("[csv] The simulation did not produce any latency data - skipping");
            }
        }
    } catch (const CsvExportError& failure) {
        log_.line(errorLine(failure.what()));
    }
}

void SimulatorCli::writeReport(const RunSettings& settings, const std::filesystem::path& database) {
    if (!settings.report) return;
    log_.line("[report] Generating report to [" + settings.report->string() + "]");
    try {
        report::ReportRequest request;
        request.extraMessages = runErrors_;
        report::ReportWriter::write(database, *settings.report, request);
    } catch (const report::ReportError& failure) {
        log_.line(errorLine(failure.what()));
    }
}

}  // namespace netsim::cli
