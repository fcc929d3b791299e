#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "db/BlockingQueue.h"
#include "db/NameMap.h"
#include "db/WorkPackage.h"
#include "simulator/kernel/ISimulationPersistence.h"

namespace netsim {

// The results sink of a run with a results database. The simulation thread only packs each
// result and queues it; a worker thread started by the constructor owns the SQLite
// connection and writes the packages in the order they were queued. The first failure of the
// worker is raised at the next call on the simulation thread; from then on the sink ignores
// every call.
//
// A saved job leaves nothing behind with its caller: the package carries copies of its times
// and colour code and its names' numbers.
//
// The queue holds at most kQueueCapacity packages; a simulation that produces results faster
// than the worker writes them waits in the call that finds it full. So the jobs on their way
// (in the package being filled, queued, taken by the worker) never exceed
// kMostJobsOnTheirWay however long the run, where an unbounded queue made
// the memory of a long run grow with its simulated time.
class DatabasePersistence final : public ISimulationPersistence {
public:
    // Lets tests and benchmarks watch the worker; both run on the worker thread. The engine
    // leaves them empty.
    struct WorkerHooks {
        std::function<void(std::size_t rows)> jobBatchWritten;
        std::function<void()> workerEnded;
    };

    // Starts the worker. The seed is the one the run's random generator actually uses; the run
    // whose number equals maxRunCount is the last of its batch.
    DatabasePersistence(const std::string& databasePath, bool discardTasks, int32_t currentRun, int32_t maxRunCount,
                        uint32_t seed, WorkerHooks hooks = {});
    // A run that was never finished is abandoned: the worker drops what is still queued,
    // adds the names of the rows it has written to the identifier tables, closes the database
    // and is joined.
    ~DatabasePersistence() override;
    DatabasePersistence(const DatabasePersistence&) = delete;
    DatabasePersistence& operator=(const DatabasePersistence&) = delete;

    void saveSimulationInfo(double simulatedTime, const std::string& topologyFileName) override;
    void saveJob(const JobView& job) override;
    // A sink that takes no more results leaves the record alone.
    void saveJob(JobRecord* record) override {
        if (accepting()) ISimulationPersistence::saveJob(record);
    }
    bool keepsJobs() const override { return !discardTasks_; }
    void saveUtilization(const std::string& resourceName, double percentage) override;
    void savePacketCounter(const std::string& resourceName, const std::string& type, uint64_t count) override;
    void saveFrameBufferUtilization(const std::string& resourceName, int32_t maxMemory, double percentage,
                                    uint64_t droppedFrames, uint64_t transmittedFrames) override;
    void saveLatencies(const std::string& timerName, const std::string& flowName, const std::string& sampledFrom,
                       const std::string& sampledTo, std::span<const double> values) override;
    void saveInfoMessage(const std::string& text) override;
    void saveWarningMessage(const std::string& text) override;
    void savePortStatistics(const std::string& resourceName, const std::string& flowName, uint64_t bitCount,
                            uint64_t frameCount, int32_t colourCode) override;
    void saveDroppedFrame(const std::string& resourceName, const std::string& flowName, int32_t reason,
                          double time) override;
    // Writes what is pending, closes the run and the database, and waits for the worker;
    // afterwards the sink ignores every call.
    void finishRun(uint64_t colourCodeCount) override;

    static constexpr std::size_t kJobBatchSize = 2048;
    // Sixteen batches of jobs, or as many single results: enough that the worker, which takes
    // the whole queue at once, does not run dry while the simulation thread, woken, refills
    // it, even when dropped frames come between the jobs; small enough to keep the jobs on
    // their way to some megabytes.
    static constexpr std::size_t kQueueCapacity = 16 * kJobBatchSize / JobPackage::kCapacity;
    static constexpr std::size_t kDroppedFrameBatchSize = 1024;
    // The queue and the worker's chain full of job packages, the package being filled and the
    // worker's unfinished batch.
    static constexpr std::size_t kMostJobsOnTheirWay =
        (2 * kQueueCapacity + 2) * JobPackage::kCapacity + kJobBatchSize;

private:
    // Raises the worker's failure once; true while the sink still takes results.
    bool accepting();
    void describeJob(JobEntry& entry, const JobView& job);
    // Numbers a name while its text is still in this core's cache: the frames of many flows
    // take turns on one port, so a task's names change from job to job.
    JobName numbered(std::string_view name);
    // Queues the package being filled first, so that the worker sees the results in the order
    // of the calls.
    void enqueue(std::unique_ptr<WorkPackage> package);
    // Takes back the packages the worker has written, to carry the next jobs.
    void recycleWrittenPackages();
    void runThread(std::string databasePath, int32_t currentRun, uint32_t seed, bool lastRun);

    BlockingQueue queue_{kQueueCapacity};
    // Job packages the worker has written, waiting to come back to this thread to carry the
    // next jobs, so that saving a job allocates nothing once the run has as many packages as
    // it keeps in flight.
    std::mutex handBackMutex_;
    std::vector<std::unique_ptr<JobPackage>> handBack_;
    std::vector<std::unique_ptr<JobPackage>> returning_;
    std::vector<std::unique_ptr<JobPackage>> spareJobPackages_;
    std::unique_ptr<JobPackage> filling_;
    // Every name of a saved job, with its number. The keys stay where they are until the sink
    // is destroyed, after the worker has ended: the worker reads them through JobName::text.
    NameMap<uint32_t> jobNames_;
    std::thread worker_;
    // Written by the worker before it ends; read here only after joining it.
    std::exception_ptr workerException_;
    std::atomic<bool> workerFailed_{false};
    std::atomic<bool> abandoned_{false};
    int32_t currentRun_;
    bool discardTasks_;
    bool active_ = true;
    WorkerHooks hooks_;
};

}  // namespace netsim
