#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "db/IDCache.h"
#include "db/TDBCDatabase.h"
#include "db/TDBCWriteStatement.h"
#include "db/WorkPackage.h"

namespace netsim {

// The database writer of one run. It lives on the worker thread and is the only user of the
// SQLite connection. Every operation raises "Exception caught: <the SQLite failure>" under
// its own name when SQLite fails.
class DatabasePersistenceImpl {
public:
    struct TimerData {
        std::string flowName;
        std::string sampledFrom;
        std::string sampledTo;
    };

    // Opens the database; the first run of a batch creates the tables, later runs take over
    // the identifiers stored by the earlier ones. Then the run's run_info row is added.
    DatabasePersistenceImpl(const std::string& databasePath, int32_t currentRun, uint32_t seed);
    ~DatabasePersistenceImpl();
    DatabasePersistenceImpl(const DatabasePersistenceImpl&) = delete;
    DatabasePersistenceImpl& operator=(const DatabasePersistenceImpl&) = delete;

    // One transaction for the whole batch.
    void insertJobs(std::span<const JobEntry* const> jobs);
    // One transaction for the whole batch.
    void insertDroppedFrames(std::span<const std::unique_ptr<DroppedFramePackage>> frames);
    void insertUtilizationValue(const UtilizationPackage& package);
    void insertPacketCounter(const PacketCounterPackage& package);
    void insertFrameBufferUtilization(const FrameBufferUtilizationPackage& package);
    // One transaction for all values; the timer gets its identifier even without values.
    void insertLatencyData(const LatencyPackage& package);
    void insertSimulationInfo(const SimulationInfoPackage& package);
    void insertUserMessage(const UserMessagePackage& package);
    void insertPortStatistics(const PortStatisticsPackage& package);
    void finalizeSimulationInfo(uint64_t colourCodeCount);
    void createIndexes();
    // Writes the names that the identifier tables do not hold yet: all of them at the first
    // run, the names first met in this run at later ones.
    void persistIDCaches();
    void disconnect();

private:
    // Rows per multi-row insert: one step of such a statement writes this many rows, so the
    // cost of running a statement (reset, start, the checks at its end) falls on each row only
    // a 64th of the time. Past 64 rows the gain is lost in noise; the 384 parameters are far
    // below SQLite's limit.
    static constexpr std::size_t kRowsPerInsert = 64;

    enum Statement : std::size_t {
        kInsertJob,
        kInsertJobRows,
        kInsertDroppedFrameRows,
        kInsertDroppedFrame,
        kInsertUtilization,
        kInsertPacketCounter,
        kInsertFrameBufferUtilization,
        kInsertLatency,
        kUpdateSimulationInfo,
        kInsertUserMessage,
        kInsertPortStatistics,
        kStatementCount
    };

    void createTables();
    void readPersistedIDCaches();
    void persistSimulationRunInfo();
    TDBCWriteStatement& statement(Statement which);
    void bindJob(TDBCWriteStatement& insert, int& position, const JobEntry& job);
    static int64_t identifierOf(IDCache& cache, std::vector<int64_t>& known, const JobName& name);
    void bindDroppedFrame(TDBCWriteStatement& insert, int& position, const DroppedFramePackage& frame);

    std::string databasePath_;
    TDBCDatabase database_;
    // Prepared once per run on first use; declared after the connection so that they are
    // finalized before it closes.
    std::array<std::unique_ptr<TDBCWriteStatement>, kStatementCount> statements_;
    IDCache activeResources_;
    IDCache tasks_;
    IDCacheData<TimerData> timers_;
    // The identifiers of the job names by their numbers; 0 for a number not met yet.
    std::vector<int64_t> resourceIds_;
    std::vector<int64_t> taskIds_;
    int64_t nextJobId_ = 1;
    int32_t currentRun_;
    uint32_t seed_;
};

}  // namespace netsim
