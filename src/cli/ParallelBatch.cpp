/*
 * Runs a batch's runs in several worker processes and merges their part databases into one. The
 * constructor cuts the runs into contiguous shares. run then makes a temporary directory for the
 * parts, starts the workers and supervises them until all have ended, then merges. stop runs on
 * the interruption's watcher thread and shares stopSignal_, the running flags and failedShare_
 * with workerEnded under mutex_. The first share to fail abandons every later one, so only the
 * leading finished shares and the share that broke off reach the merge.
 */
#include "cli/ParallelBatch.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iostream>
#include <system_error>
#include <thread>

#include "cli/TemporaryDatabase.h"
#include "cli/WorkerProcess.h"
#include "db/ResultsMerge.h"

namespace netsim::cli {
namespace {

// Exact, so that a worker runs to the very end time the batch was given.
std::string shortestText(double value) {
    // to_chars with no format gives the shortest text that reads back as the same double, such as
    // "0.1" for 0.1.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

std::string exitText(int status) {
    // A status above 128 is read as 128 plus a signal number: 137 gives "was ended by signal 9".
    if (status > 128) return "was ended by signal " + std::to_string(status - 128);
    return "ended with status " + std::to_string(status);
}

}  // namespace

ParallelBatch::ParallelBatch(const RunSettings& settings, uint32_t batchSeed, int32_t workers, Log& log,
                             const NumberFormat& numbers)
    : settings_(settings), batchSeed_(batchSeed), log_(log), numbers_(numbers) {
    const int32_t runs = settings_.lastRun - settings_.firstRun + 1;
    workers = std::clamp(workers, 1, runs);
    // Even shares, the first ones a run longer where the runs do not divide evenly.
    int32_t next = settings_.firstRun;
    for (int32_t k = 0; k < workers; ++k) {
        // For 10 runs from run 1 and 4 workers, the sizes are 3, 3, 2 and 2, giving runs 1-3, 4-6,
        // 7-8 and 9-10.
        const int32_t size = runs / workers + (k < runs % workers ? 1 : 0);
        shares_.push_back(Share{next, next + size - 1, {}, nullptr});
        next += size;
    }
    // An index equal to the share count means no share has failed; failures lower it to the first
    // failed share.
    failedShare_ = shares_.size();
}

ParallelBatch::~ParallelBatch() {
    for (Share& share : shares_) {
        // The process id leaves the second-signal list before the worker object goes, as the
        // interruption asks of every child.
        if (share.worker && interruption_ != nullptr) interruption_->childEnded(share.worker->pid());
        share.worker.reset();
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

int32_t ParallelBatch::everyCore() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Counts only the cores this process may run on; hardware_concurrency may report 0, hence the
    // floor of 1.
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string ParallelBatch::runs(const Share& share) const {
    return numbers_.grouped(share.firstRun) + " to " + numbers_.grouped(share.lastRun);
}

std::vector<std::string> ParallelBatch::workerArguments(const Share& share) const {
    // Every worker gets the same -r, -s and -t and differs only in -part and -db; the topology
    // file goes last, as the parser requires.
    std::vector<std::string> arguments = {
        "-r", std::to_string(settings_.runCount), "-s", std::to_string(batchSeed_), "-t",
        shortestText(settings_.simulatedTime), "-part",
        std::to_string(share.firstRun) + "-" + std::to_string(share.lastRun),
        // Checked once, by this process.
        "-experimental", "-db", share.part.string()};
    if (settings_.discardJobs) arguments.push_back("-discard");
    arguments.push_back(settings_.topologyFile.string());
    return arguments;
}

ParallelBatch::Outcome ParallelBatch::run(const std::filesystem::path& database, Interruption& interruption) {
    interruption_ = &interruption;
    const std::filesystem::path temporary = TemporaryDatabase::systemDirectory();
    std::string pattern = (temporary / "orvo-simulator-parts-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside the string, so pattern then names the new directory.
    if (::mkdtemp(pattern.data()) == nullptr) {
        log_.line("[error] no temporary database could be created in [" + temporary.string() + "]");
        return Outcome::kFailed;
    }
    directory_ = pattern;
    // This is registered before any worker starts, so from here on a second signal removes the
    // parts first and the directory after them.
    interruption.removeDirectoryOnSecondSignal(directory_);
    for (std::size_t k = 0; k < shares_.size(); ++k) {
        shares_[k].part = directory_ / ("part-" + std::to_string(k + 1) + ".db");
        interruption.removeOnSecondSignal(shares_[k].part);
    }

    log_.line("[simulator] Running runs " + numbers_.grouped(settings_.firstRun) + " to " +
              numbers_.grouped(settings_.lastRun) + " of " + numbers_.grouped(settings_.runCount) + " in " +
              numbers_.grouped(static_cast<int64_t>(shares_.size())) + " worker processes");
    startWorkers(interruption);
    superviseWorkers(interruption);

    // The shares whose workers finished all their runs, from the first on.
    std::size_t whole = 0;
    while (whole < shares_.size() && shares_[whole].exitStatus == 0) ++whole;
    const bool merged = mergeParts(database, whole, interruption);

    // If every share finished and merged, the outcome is success even if a signal came.
    if (merged && whole == shares_.size()) return Outcome::kSucceeded;
    std::lock_guard<std::mutex> lock(mutex_);
    return stopSignal_ != 0 ? Outcome::kInterrupted : Outcome::kFailed;
}

void ParallelBatch::stop(int signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopSignal_ != 0) return;
    stopSignal_ = signal;
    // Each running worker gets the same signal this process got. A worker already ended has
    // running false and is skipped, so its freed process id is never signalled.
    for (Share& share : shares_)
        if (share.running && !share.abandoned) ::kill(share.worker->pid(), signal);
}

void ParallelBatch::startWorkers(Interruption& interruption) {
    for (std::size_t k = 0; k < shares_.size(); ++k) {
        Share& share = shares_[k];
        std::lock_guard<std::mutex> lock(mutex_);
        // A stop that came before this batch could pass it on.
        if (stopSignal_ == 0 && interruption.signal() != 0) stopSignal_ = interruption.signal();
        if (stopSignal_ != 0) return;
        try {
            share.worker = std::make_unique<WorkerProcess>(workerArguments(share));
        } catch (const std::system_error& failure) {
            log_.line("[error] the worker process of runs " + runs(share) + " could not be started: " +
                      failure.what());
            // Workers already started keep running. This share and the ones after it are never
            // started, and none of them is merged.
            failedShare_ = k;
            return;
        }
        // Throws once kMostChildren workers are registered.
        interruption.killOnSecondSignal(share.worker->pid());
        share.running = true;
    }
}

void ParallelBatch::superviseWorkers(Interruption& interruption) {
    for (;;) {
        // Rebuilt on every round from the workers still running; owners maps each descriptor back
        // to its share.
        std::vector<pollfd> descriptors;
        std::vector<std::size_t> owners;
        for (std::size_t k = 0; k < shares_.size(); ++k) {
            if (!shares_[k].worker || shares_[k].exitStatus >= 0) continue;
            for (int descriptor : {shares_[k].worker->outputDescriptor(), shares_[k].worker->errorDescriptor()}) {
                if (descriptor < 0) continue;
                descriptors.push_back(pollfd{descriptor, POLLIN, 0});
                owners.push_back(k);
            }
        }
        // The loop ends once no running worker has a stream left to read, which includes the case
        // where none was started.
        if (descriptors.empty()) return;
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot watch the worker processes");
        }
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            if (descriptors[i].revents == 0) continue;
            Share& share = shares_[owners[i]];
            if (descriptors[i].fd == share.worker->outputDescriptor())
                share.worker->readOutput([&](const std::string& line) { relay(share, line); });
            else
                share.worker->readError([&](const std::string& line) {
                    // Error output goes straight to standard error and not through the log, so it
                    // never marks the batch as failed.
                    if (!share.abandoned) std::cerr << line << '\n' << std::flush;
                });
        }
        // A worker whose output has ended is finished in the same round, after its last lines were
        // relayed.
        for (std::size_t k = 0; k < shares_.size(); ++k)
            if (shares_[k].worker && shares_[k].exitStatus < 0 && shares_[k].worker->outputEnded())
                workerEnded(k, interruption);
    }
}

void ParallelBatch::relay(Share& share, const std::string& line) {
    if (share.abandoned) return;
    // A worker's log opens with an empty line, the welcome line and the name of its part; the
    // batch's own log has said all that.
    if (!share.headerShown) {
        if (line.empty() || line.starts_with("ORVO Quillmark ")) return;
        share.headerShown = true;
        // The part's name is dropped only as the first line after the welcome.
        if (line == "[db] Generating db to [" + share.part.string() + "]") return;
    }
    // The batch has said so once for all its workers.
    if (line == Interruption::receivedLine(SIGINT) || line == Interruption::receivedLine(SIGTERM)) return;
    // Goes through the batch's log, so a worker's "[error]" line also marks the batch as failed.
    log_.line(line);
}

void ParallelBatch::workerEnded(std::size_t index, Interruption& interruption) {
    Share& share = shares_[index];
    share.worker->awaitEnd();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        share.running = false;
        // Under the lock, so stop cannot signal this process id after reap has freed it.
        interruption.childEnded(share.worker->pid());
    }
    share.exitStatus = share.worker->reap();
    if (share.exitStatus == 0 || share.abandoned) return;

    std::lock_guard<std::mutex> lock(mutex_);
    // Workers that end after a stop were asked to end, so no error line is added.
    if (stopSignal_ != 0) return;
    // Status 1 follows the worker's own "[error]" line; anything else has said nothing.
    if (share.exitStatus != 1)
        log_.line("[error] the worker process of runs " + runs(share) + " " + exitText(share.exitStatus));
    // Only the earliest failure counts. If the share at index 2 failed first and the share at
    // index 1 fails later, failedShare_ drops to 1.
    if (index >= failedShare_) return;
    failedShare_ = index;
    for (std::size_t k = index + 1; k < shares_.size(); ++k) {
        Share& later = shares_[k];
        // The later shares' runs come after the failure and cannot join the merge, so their
        // workers are killed at once; workers already ended are only marked.
        if (later.running && !later.abandoned) ::kill(later.worker->pid(), SIGKILL);
        later.abandoned = true;
    }
}

bool ParallelBatch::mergeParts(const std::filesystem::path& database, std::size_t whole, Interruption& interruption) {
    try {
        // This is registered before the merge begins, so a second signal during the merge removes
        // the half-made file.
        interruption.removeOnSecondSignal(ResultsMerge::temporaryFileFor(database));
        ResultsMerge merge(database);
        for (std::size_t k = 0; k < whole; ++k) merge.add(shares_[k].part);
        // The share that broke off holds the runs up to the failing or stopped one, as far as
        // its worker got to write them.
        if (whole < shares_.size() && shares_[whole].worker) {
            // The broken share's part may be missing or unreadable; a MergeError on it is ignored,
            // and the whole shares still merge.
            try {
                merge.add(shares_[whole].part);
            } catch (const MergeError&) {
            }
        }
        if (merge.runCount() > 0) merge.commit();
        return true;
    } catch (const MergeError& failure) {
        log_.line(std::string("[error] ") + failure.what());
        return false;
    }
}

}  // namespace netsim::cli
