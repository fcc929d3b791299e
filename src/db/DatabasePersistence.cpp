#include "db/DatabasePersistence.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "db/DatabasePersistenceImpl.h"
#include "db/TDBCFailure.h"
#include "db/WorkPackage.h"

namespace netsim {
namespace {

// Jobs come in packages of 64, so a simulation that saves a job every few microseconds queues
// a package only every few hundred: the worker naps up to a millisecond before it blocks, in
// steps short enough that a simulation waiting on a full queue loses little.
constexpr std::chrono::microseconds kIdleNap(100);
constexpr int kIdleNaps = 10;

}  // namespace

DatabasePersistence::DatabasePersistence(const std::string& databasePath, bool discardTasks, int32_t currentRun,
                                         int32_t maxRunCount, uint32_t seed, WorkerHooks hooks)
    : currentRun_(currentRun), discardTasks_(discardTasks), hooks_(std::move(hooks)) {
    handBack_.reserve(kJobBatchSize);
    returning_.reserve(kJobBatchSize);
    // Started last: the worker uses the queue, the hand-back list and the hooks.
    worker_ =
        std::thread(&DatabasePersistence::runThread, this, databasePath, currentRun, seed, currentRun == maxRunCount);
}

DatabasePersistence::~DatabasePersistence() {
    if (!worker_.joinable()) return;
    abandoned_.store(true, std::memory_order_relaxed);
    queue_.push(std::make_unique<WorkPackage>(WorkPackage::kCloseDatabase));
    queue_.push(std::make_unique<WorkPackage>(WorkPackage::kStopWorker));
    worker_.join();
}

bool DatabasePersistence::accepting() {
    if (active_ && workerFailed_.load(std::memory_order_acquire)) {
        worker_.join();
        active_ = false;
        recycleWrittenPackages();
        std::rethrow_exception(workerException_);
    }
    return active_;
}

void DatabasePersistence::recycleWrittenPackages() {
    {
        std::lock_guard<std::mutex> lock(handBackMutex_);
        returning_.swap(handBack_);
    }
    for (auto& package : returning_) {
        package->count = 0;
        spareJobPackages_.push_back(std::move(package));
    }
    returning_.clear();
}

void DatabasePersistence::enqueue(std::unique_ptr<WorkPackage> package) {
    if (filling_) queue_.push(std::move(filling_));
    queue_.push(std::move(package));
}

JobName DatabasePersistence::numbered(std::string_view name) {
    auto known = jobNames_.find(name);
    if (known == jobNames_.end())
        known = jobNames_.emplace(name, static_cast<uint32_t>(jobNames_.size())).first;
    return JobName{&known->first, known->second};
}

void DatabasePersistence::describeJob(JobEntry& entry, const JobView& job) {
    entry.start = job.start;
    entry.end = job.end;
    entry.colourCode = job.colourCode;
    entry.resource = numbered(job.resource);
    entry.task = numbered(job.task);
}

void DatabasePersistence::saveSimulationInfo(double simulatedTime, const std::string& topologyFileName) {
    if (!accepting()) return;
    enqueue(std::make_unique<SimulationInfoPackage>(simulatedTime, topologyFileName));
}

void DatabasePersistence::saveJob(const JobView& job) {
    if (!accepting() || discardTasks_) return;
    if (!filling_) {
        if (spareJobPackages_.empty()) recycleWrittenPackages();
        if (spareJobPackages_.empty()) {
            filling_ = std::make_unique<JobPackage>();
        } else {
            filling_ = std::move(spareJobPackages_.back());
            spareJobPackages_.pop_back();
        }
    }
    describeJob(filling_->entries[filling_->count++], job);
    if (filling_->count == JobPackage::kCapacity) queue_.push(std::move(filling_));
}

void DatabasePersistence::saveUtilization(const std::string& resourceName, double percentage) {
    if (!accepting()) return;
    enqueue(std::make_unique<UtilizationPackage>(resourceName, percentage));
}

void DatabasePersistence::savePacketCounter(const std::string& resourceName, const std::string& type, uint64_t count) {
    if (!accepting()) return;
    enqueue(std::make_unique<PacketCounterPackage>(resourceName, type, count));
}

void DatabasePersistence::saveFrameBufferUtilization(const std::string& resourceName, int32_t maxMemory,
                                                     double percentage, uint64_t droppedFrames,
                                                     uint64_t transmittedFrames) {
    if (!accepting()) return;
    enqueue(std::make_unique<FrameBufferUtilizationPackage>(resourceName, maxMemory, percentage, droppedFrames,
                                                                transmittedFrames));
}

void DatabasePersistence::saveLatencies(const std::string& timerName, const std::string& flowName,
                                        const std::string& sampledFrom, const std::string& sampledTo,
                                        std::span<const double> values) {
    if (!accepting()) return;
    std::vector<double> copy;
    try {
        copy.assign(values.begin(), values.end());
    } catch (const std::bad_alloc&) {
        throw Exception("Failed to clone latency data.");
    } catch (const std::length_error&) {
        throw Exception("Failed to clone latency data.");
    }
    enqueue(std::make_unique<LatencyPackage>(timerName, flowName, sampledFrom, sampledTo, std::move(copy)));
}

void DatabasePersistence::saveInfoMessage(const std::string& text) {
    if (!accepting()) return;
    enqueue(std::make_unique<UserMessagePackage>(UserMessagePackage::kInfo, text));
}

void DatabasePersistence::saveWarningMessage(const std::string& text) {
    if (!accepting()) return;
    enqueue(std::make_unique<UserMessagePackage>(UserMessagePackage::kWarning, text));
}

void DatabasePersistence::savePortStatistics(const std::string& resourceName, const std::string& flowName,
                                             uint64_t bitCount, uint64_t frameCount, int32_t colourCode) {
    if (!accepting()) return;
    enqueue(std::make_unique<PortStatisticsPackage>(resourceName, flowName, bitCount, frameCount, colourCode));
}

void DatabasePersistence::saveDroppedFrame(const std::string& resourceName, const std::string& flowName, int32_t reason,
                                           double time) {
    if (!accepting()) return;
    // Jobs and dropped frames go to tables of their own, each written in batches: the order
    // between the two is not kept anyway, so a dropped frame does not cut the package short.
    queue_.push(std::make_unique<DroppedFramePackage>(resourceName, flowName, reason, time));
}

void DatabasePersistence::finishRun(uint64_t colourCodeCount) {
    if (!accepting()) return;
    enqueue(std::make_unique<FinishRunPackage>(colourCodeCount));
    enqueue(std::make_unique<WorkPackage>(WorkPackage::kCloseDatabase));
    enqueue(std::make_unique<WorkPackage>(WorkPackage::kStopWorker));
    worker_.join();
    active_ = false;
    recycleWrittenPackages();
    if (workerException_) std::rethrow_exception(workerException_);
}

void DatabasePersistence::runThread(std::string databasePath, int32_t currentRun, uint32_t seed, bool lastRun) {
    std::vector<std::unique_ptr<JobPackage>> jobPackages;
    std::vector<const JobEntry*> jobs;
    std::vector<std::unique_ptr<DroppedFramePackage>> droppedFrames;
    try {
        jobs.reserve(kJobBatchSize + JobPackage::kCapacity);
        droppedFrames.reserve(kDroppedFrameBatchSize);
        DatabasePersistenceImpl writer(databasePath, currentRun, seed);

        auto writeJobs = [&] {
            writer.insertJobs(jobs);
            std::size_t rows = jobs.size();
            {
                std::lock_guard<std::mutex> lock(handBackMutex_);
                for (auto& package : jobPackages) handBack_.push_back(std::move(package));
            }
            jobPackages.clear();
            jobs.clear();
            if (hooks_.jobBatchWritten) hooks_.jobBatchWritten(rows);
        };
        auto writeDroppedFrames = [&] {
            writer.insertDroppedFrames(droppedFrames);
            droppedFrames.clear();
        };

        for (bool running = true; running;) {
            // One lock for everything queued meanwhile, rather than one per package.
            PackageChain chain = queue_.popAll();
            for (std::unique_ptr<WorkPackage> package = chain.takeFirst(); running && package;
                 package = chain.takeFirst()) {
                if (abandoned_.load(std::memory_order_relaxed) && package->kind != WorkPackage::kCloseDatabase &&
                    package->kind != WorkPackage::kStopWorker)
                    continue;
                switch (package->kind) {
                    case WorkPackage::kJob: {
                        auto& jobPackage = jobPackages.emplace_back(static_cast<JobPackage*>(package.release()));
                        for (std::size_t i = 0; i < jobPackage->count; ++i) jobs.push_back(&jobPackage->entries[i]);
                        // Full packages make batches of exactly kJobBatchSize; one queued early
                        // because another result followed it can make a batch a little longer.
                        if (jobs.size() >= kJobBatchSize) writeJobs();
                        break;
                    }
                    case WorkPackage::kDroppedFrame:
                        droppedFrames.emplace_back(static_cast<DroppedFramePackage*>(package.release()));
                        if (droppedFrames.size() == kDroppedFrameBatchSize) writeDroppedFrames();
                        break;
                    case WorkPackage::kUtilization:
                        writer.insertUtilizationValue(static_cast<UtilizationPackage&>(*package));
                        break;
                    case WorkPackage::kPacketCounter:
                        writer.insertPacketCounter(static_cast<PacketCounterPackage&>(*package));
                        break;
                    case WorkPackage::kFrameBufferUtilization:
                        writer.insertFrameBufferUtilization(static_cast<FrameBufferUtilizationPackage&>(*package));
                        break;
                    case WorkPackage::kLatencies:
                        writer.insertLatencyData(static_cast<LatencyPackage&>(*package));
                        break;
                    case WorkPackage::kSimulationInfo:
                        writer.insertSimulationInfo(static_cast<SimulationInfoPackage&>(*package));
                        break;
                    case WorkPackage::kUserMessage:
                        writer.insertUserMessage(static_cast<UserMessagePackage&>(*package));
                        break;
                    case WorkPackage::kPortStatistics:
                        writer.insertPortStatistics(static_cast<PortStatisticsPackage&>(*package));
                        break;
                    case WorkPackage::kFinishRun:
                        if (!jobs.empty()) writeJobs();
                        if (!droppedFrames.empty()) writeDroppedFrames();
                        if (lastRun) writer.createIndexes();
                        // Every run, not only the first: a later run adds the names it met first,
                        // so that each identifier it wrote resolves in the identifier tables.
                        writer.persistIDCaches();
                        writer.finalizeSimulationInfo(static_cast<FinishRunPackage&>(*package).colourCodeCount);
                        break;
                    case WorkPackage::kCloseDatabase:
                        // Rows an abandoned run has written already must resolve as well, and
                        // the next run must not give their identifiers to other names.
                        if (abandoned_.load(std::memory_order_relaxed)) writer.persistIDCaches();
                        writer.disconnect();
                        break;
                    case WorkPackage::kStopWorker:
                        running = false;
                        break;
                    default:
                        throw Exception(kDatabaseFile, "runThread", 830, "Unknown work package received!");
                }
            }
            // A worker asleep in popAll makes the next push pay for waking it, which costs
            // the simulation thread microseconds per result. Napping first lets the next
            // results pile up while no one waits, so their pushes stay cheap; the worker blocks
            // only when the run has produced nothing for all its naps.
            for (int nap = 0; running && nap < kIdleNaps && queue_.isEmpty(); ++nap)
                std::this_thread::sleep_for(kIdleNap);
        }
    } catch (...) {
        workerException_ = std::current_exception();
        workerFailed_.store(true, std::memory_order_release);
    }
    // A simulation thread waiting on a full queue would otherwise wait for ever; the failure
    // reaches it at its next call.
    queue_.releaseProducers();
    if (hooks_.workerEnded) hooks_.workerEnded();
}

}  // namespace netsim
