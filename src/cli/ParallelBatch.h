#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Interruption.h"
#include "cli/Log.h"
#include "cli/NumberFormat.h"
#include "cli/RunSettings.h"

namespace netsim::cli {

class WorkerProcess;

// The runs of a batch shared among worker processes: each worker is this program, running a
// contiguous share of the runs (-part) into a part database of its own in a temporary
// directory; the parts are then merged in order into the batch's database, which thereby
// equals the one a single process writes run after run.
//
// The workers' log lines are passed on as they come. A worker that fails ends the batch as a
// failing run ends a sequential one: the runs before the failure are kept, so the workers of
// earlier shares finish, those of later ones are killed, and the database holds the runs up to
// the failing one. A stop (Ctrl-C) is passed on to every worker; the database then holds the
// runs up to the first one stopped. The temporary directory goes in every case.
class ParallelBatch {
public:
    enum class Outcome { kSucceeded, kFailed, kInterrupted };

    // settings: checked, with the batch defaults applied; batchSeed: the seed the batch's run
    // seeds follow from.
    ParallelBatch(const RunSettings& settings, uint32_t batchSeed, int32_t workers, Log& log,
                  const NumberFormat& numbers);
    ~ParallelBatch();
    ParallelBatch(const ParallelBatch&) = delete;
    ParallelBatch& operator=(const ParallelBatch&) = delete;

    // Runs the batch into the database (a file that may exist and is replaced).
    Outcome run(const std::filesystem::path& database, Interruption& interruption);

    // Passes a stop on to every worker, once; from any thread.
    void stop(int signal);

    // The workers for "-j" without a number: one per processor this process may use.
    static int32_t everyCore();

private:
    struct Share {
        int32_t firstRun;
        int32_t lastRun;
        std::filesystem::path part;
        std::unique_ptr<WorkerProcess> worker;
        bool running = false;
        bool abandoned = false;  // killed after an earlier share failed; its output is not shown
        int exitStatus = -1;
        bool headerShown = false;
    };

    void startWorkers(Interruption& interruption);
    void superviseWorkers(Interruption& interruption);
    void relay(Share& share, const std::string& line);
    void workerEnded(std::size_t index, Interruption& interruption);
    bool mergeParts(const std::filesystem::path& database, std::size_t wholeShares, Interruption& interruption);
    std::vector<std::string> workerArguments(const Share& share) const;
    std::string runs(const Share& share) const;

    const RunSettings& settings_;
    uint32_t batchSeed_;
    Log& log_;
    const NumberFormat& numbers_;
    Interruption* interruption_ = nullptr;
    std::filesystem::path directory_;
    std::vector<Share> shares_;
    // Guards the workers' running flags and the stop against the starts and ends of workers.
    std::mutex mutex_;
    int stopSignal_ = 0;
    // The first share whose worker failed; shares_.size() while none did.
    std::size_t failedShare_;
};

}  // namespace netsim::cli
