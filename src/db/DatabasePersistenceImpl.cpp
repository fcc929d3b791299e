/*
 * Writes the results of one simulation run into an SQLite file, turning resource, task and timer
 * names into numeric identifiers on the way. The constructor opens the file and either creates the
 * schema (first run) or reloads the stored identifiers (later runs), then adds the run's run_info
 * row. The insert methods bind rows into statements prepared on first use and kept in statements_.
 * Names first met in the run get ids from the caches and reach their tables only through
 * persistIDCaches. Every public method wraps SQLite failures under its own name, and disconnect
 * must come last because it finalizes the statements and closes the connection.
 */
#include "db/DatabasePersistenceImpl.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "db/ResultsSchema.h"
#include "db/TDBCFailure.h"
#include "db/TDBCReadStatement.h"
#include "platform/Platform.h"

namespace netsim {
namespace {

// Synchronous writes stay off, but the rollback journal stays on: a process killed in the
// middle of a transaction leaves a journal from which the next opening of the file restores
// the runs written before, where writing without a journal could leave them corrupt. On the
// benchmark of a million jobs the journal costs about 7 % of the writer's time. Autocommit
// statements cost about three times as much with it (roughly 0.1 ms against 0.035 ms each),
// which the few rows written at the end of a run can afford. The settings belong to the
// connection, so every run makes them, not only the first.
constexpr const char* kConnectionPragmas[] = {
    "pragma synchronous = OFF",
    "pragma journal_mode = DELETE",
    "pragma foreign_keys = OFF",
};

// One insert of kRowsPerInsert rows: the head, then "(?, ...)" per row.
std::string multiRowInsert(const char* head, int columns, std::size_t rows) {
    // Builds the placeholder group once and repeats it. For example, head "insert into t (a, b,
    // c)", 3 columns and 2 rows give "insert into t (a, b, c) values (?, ?, ?), (?, ?, ?)"; with 6
    // columns and 64 rows the job insert has 384 placeholders.
    std::string row = "(?";
    for (int column = 1; column < columns; ++column) row += ", ?";
    row += ")";
    std::string text = head;
    text += " values ";
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) text += ", ";
        text += row;
    }
    return text;
}

// The column lists here must keep the order in which bindJob and bindDroppedFrame bind, since each
// row's values are bound by position only.
constexpr const char* kJobInsertHead =
    "insert into job (id, active_resource_id, task_id, start_time, end_time, color_code)";
constexpr const char* kDroppedFrameInsertHead =
    "insert into dropped_frame_stat (active_resource_id, flow_name, reason, dropped_time, run_id)";

// The multi-row texts are built when first needed; nullptr in the table below.
constexpr const char* kStatementTexts[] = {
    "insert into job (id, active_resource_id, task_id, start_time, end_time, color_code) values (?, ?, ?, ?, ?, ?)",
    nullptr,
    nullptr,
    "insert into dropped_frame_stat (active_resource_id, flow_name, reason, dropped_time, run_id) "
    "values (?, ?, ?, ?, ?)",
    "insert into utilization (active_resource_id, percentage, run_id) values (?, ?, ?)",
    "insert into packet_counter (active_resource_id, type, run_id, count) values (?, ?, ?, ?)",
    "insert into frame_buffer_utilization (active_resource_id, max_memory, percentage, dropped_frame_count, "
    "transmitted_frame_count, run_id) values (?, ?, ?, ?, ?, ?)",
    "insert into latency (timer_id, latency_time, run_id) values (?, ?, ?)",
    "update info set simulated_time = ?, run_count = ?, topology_filename = ?, topology = ?",
    "insert into message (run_id, type, message_text) values (?, ?, ?)",
    "insert into port_stat (active_resource_id, flow_name, bit_count, frame_count, color_code, run_id) "
    "values (?, ?, ?, ?, ?, ?)",
};

// Runs one writer operation and reports an SQLite failure under the operation's name.
template <typename Body>
void reportingFailureAs(const char* function, int32_t line, Body&& body) {
    // Only Exception is caught and rewrapped, so any other exception leaves the body unchanged.
    try {
        body();
    } catch (const Exception& failure) {
        // The caught failure is replaced by one naming the writer operation, with the SQLite text
        // kept inside the new message.
        throw Exception(kDatabaseFile, function, line, "Exception caught: %s", failure.message().c_str());
    }
}

int64_t idOf(IDCache& cache, const std::string& name) {
    // A name seen for the first time is numbered here, and the row then refers to an id whose name
    // is written to its table only by persistIDCaches.
    int64_t id = cache.find(name);
    return id != IDCache::kNotFound ? id : cache.assign(name);
}

// The topology is stored for the record only; a file that cannot be read any more leaves
// the column empty rather than costing the run its results.
std::string readWholeFile(const std::string& path) {
    std::string content;
    std::FILE* file = nullptr;
    try {
        // Both a throwing open and a null file end in empty content, so an unreadable topology
        // never fails the update.
        file = Platform::instance().openFile(path, "rb");
    } catch (const Exception&) {
        return content;
    }
    if (file == nullptr) return content;
    // The file is read in 64 KiB chunks until fread returns 0, which happens at end of file and on
    // a read error alike. A read error therefore keeps whatever was read before it.
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, count);
    Platform::instance().closeFile(file);
    return content;
}

}  // namespace

DatabasePersistenceImpl::DatabasePersistenceImpl(const std::string& databasePath, int32_t currentRun, uint32_t seed)
    : databasePath_(databasePath), currentRun_(currentRun), seed_(seed) {
    // The connection must be open before either branch, because both run statements on it.
    reportingFailureAs("DatabasePersistenceImpl::DatabasePersistenceImpl", 312, [&] { database_.open(databasePath_); });
    // Run 1, or any value up to 1, creates the tables. Run 2 and later reload the ids of the names
    // that earlier runs wrote into the same file.
    if (currentRun_ > 1)
        readPersistedIDCaches();
    else
        createTables();
    // The run_info row is written last, after the tables exist or the caches are restored.
    persistSimulationRunInfo();
}

DatabasePersistenceImpl::~DatabasePersistenceImpl() = default;

// Prepares each statement once, on first use, and keeps it for the rest of the run. The two
// multi-row entries have null texts in the table, so their texts are built here instead.
TDBCWriteStatement& DatabasePersistenceImpl::statement(Statement which) {
    if (!statements_[which]) {
        std::string text;
        // The 6 and 5 are the column counts of the job and dropped_frame_stat heads.
        if (which == kInsertJobRows)
            text = multiRowInsert(kJobInsertHead, 6, kRowsPerInsert);
        else if (which == kInsertDroppedFrameRows)
            text = multiRowInsert(kDroppedFrameInsertHead, 5, kRowsPerInsert);
        else
            text = kStatementTexts[which];
        statements_[which] = std::make_unique<TDBCWriteStatement>(database_, text.c_str());
    }
    return *statements_[which];
}

// Puts a vector indexed by the job name's number in front of the hashed cache. After the first
// lookup of a number, later rows cost one index. The value 0 marks an unmet number, which works
// because cache ids start at 1.
int64_t DatabasePersistenceImpl::identifierOf(IDCache& cache, std::vector<int64_t>& known, const JobName& name) {
    // For example, number 5 with a vector of size 3 grows it to 6, filling with zeros. The resize
    // happens before the reference is taken, so the reference stays valid.
    if (name.number >= known.size()) known.resize(name.number + 1, 0);
    int64_t& id = known[name.number];
    if (id == 0) id = idOf(cache, *name.text);
    return id;
}

// Binds the 6 columns of one job and advances position by 6. In the multi-row statement, 64 calls
// fill positions 1 to 384.
void DatabasePersistenceImpl::bindJob(TDBCWriteStatement& insert, int& position, const JobEntry& job) {
    // nextJobId_ is never reset within one writer, so job ids keep counting across insertJobs
    // calls of the run, starting at 1.
    insert.bind(position++, nextJobId_++);
    insert.bind(position++, identifierOf(activeResources_, resourceIds_, job.resource));
    insert.bind(position++, identifierOf(tasks_, taskIds_, job.task));
    insert.bind(position++, job.start);
    insert.bind(position++, job.end);
    insert.bind(position++, static_cast<int64_t>(job.colourCode));
}

void DatabasePersistenceImpl::bindDroppedFrame(TDBCWriteStatement& insert, int& position,
                                               const DroppedFramePackage& frame) {
    // The five bindings match kDroppedFrameInsertHead column for column, and the run id comes from
    // the writer, not from the frame.
    insert.bind(position++, idOf(activeResources_, frame.resourceName));
    insert.bindUnowned(position++, frame.flowName);
    insert.bind(position++, static_cast<int64_t>(frame.reason));
    insert.bind(position++, frame.time);
    insert.bind(position++, static_cast<int64_t>(currentRun_));
}

void DatabasePersistenceImpl::createTables() {
    reportingFailureAs("DatabasePersistenceImpl::createTables", 441, [&] {
        database_.exec(kResultsSchemaScript);
        for (const char* pragma : kConnectionPragmas) database_.exec(pragma);
    });
}

void DatabasePersistenceImpl::readPersistedIDCaches() {
    reportingFailureAs("DatabasePersistenceImpl::readPersistedIDCaches", 716, [&] {
        for (const char* pragma : kConnectionPragmas) database_.exec(pragma);
        // id and name are reused as the fetch targets of all three queries.
        int64_t id;
        std::string name;
        {
            // Each read statement lives in its own block, so it is destroyed before the next query
            // starts. Restoring moves each cache's next id past the largest stored one.
            TDBCReadStatement resources(database_, "select id, name from active_resource");
            while (resources.fetch(id, name)) activeResources_.restore(name, id);
        }
        {
            TDBCReadStatement timers(database_, "select id, name from timer");
            while (timers.fetch(id, name)) timers_.restore(name, id);
        }
        {
            // Job rows of this run point into the task table of the earlier runs, so the task
            // names must keep their stored identifiers too.
            TDBCReadStatement tasks(database_, "select id, name from task");
            while (tasks.fetch(id, name)) tasks_.restore(name, id);
        }
    });
}

void DatabasePersistenceImpl::persistSimulationRunInfo() {
    reportingFailureAs("DatabasePersistenceImpl::persistSimulationRunInfo", 695, [&] {
        // This statement is built for its single use and not kept in statements_. SQLite stamps
        // start_time in local time with fractional seconds.
        TDBCWriteStatement insert(database_,
                                  "insert into run_info (id, seed, start_time) "
                                  "values(?, ?, strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))");
        insert.bind(1, static_cast<int64_t>(currentRun_));
        insert.bind(2, static_cast<int64_t>(seed_));
        insert.exec();
    });
}

// Splits the batch into full groups of kRowsPerInsert and a remainder. For example, 150 jobs give
// two 64-row execs (128 rows) and then 22 single-row execs. A batch under 64 never prepares the
// multi-row statement, and an empty batch runs only BEGIN and COMMIT.
void DatabasePersistenceImpl::insertJobs(std::span<const JobEntry* const> jobs) {
    reportingFailureAs("DatabasePersistenceImpl::insertJobs", 595, [&] {
        database_.exec("BEGIN");
        std::size_t done = 0;
        if (jobs.size() >= kRowsPerInsert) {
            TDBCWriteStatement& insert = statement(kInsertJobRows);
            // done never exceeds jobs.size(), so the unsigned subtraction cannot wrap.
            for (; jobs.size() - done >= kRowsPerInsert; done += kRowsPerInsert) {
                // Positions restart at 1 for every exec, since each exec binds the whole statement
                // afresh.
                int position = 1;
                for (std::size_t row = done; row < done + kRowsPerInsert; ++row) bindJob(insert, position, *jobs[row]);
                insert.exec();
            }
        }
        if (done < jobs.size()) {
            TDBCWriteStatement& insert = statement(kInsertJob);
            for (; done < jobs.size(); ++done) {
                int position = 1;
                bindJob(insert, position, *jobs[done]);
                insert.exec();
            }
        }
        database_.exec("COMMIT");
    });
}

// Follows the same split as insertJobs. For example, 64 frames make exactly one multi-row exec and
// no single-row statement.
void DatabasePersistenceImpl::insertDroppedFrames(std::span<const std::unique_ptr<DroppedFramePackage>> frames) {
    reportingFailureAs("DatabasePersistenceImpl::insertDroppedFrames", 490, [&] {
        database_.exec("BEGIN");
        std::size_t done = 0;
        if (frames.size() >= kRowsPerInsert) {
            TDBCWriteStatement& insert = statement(kInsertDroppedFrameRows);
            for (; frames.size() - done >= kRowsPerInsert; done += kRowsPerInsert) {
                int position = 1;
                for (std::size_t row = done; row < done + kRowsPerInsert; ++row)
                    bindDroppedFrame(insert, position, *frames[row]);
                insert.exec();
            }
        }
        if (done < frames.size()) {
            TDBCWriteStatement& insert = statement(kInsertDroppedFrame);
            for (; done < frames.size(); ++done) {
                int position = 1;
                bindDroppedFrame(insert, position, *frames[done]);
                insert.exec();
            }
        }
        database_.exec("COMMIT");
    });
}

void DatabasePersistenceImpl::insertUtilizationValue(const UtilizationPackage& package) {
    reportingFailureAs("DatabasePersistenceImpl::insertUtilizationValue", 608, [&] {
        // This runs without an explicit transaction, so each call commits its single row by
        // itself.
        TDBCWriteStatement& insert = statement(kInsertUtilization);
        insert.bind(1, idOf(activeResources_, package.resourceName));
        insert.bind(2, package.percentage);
        insert.bind(3, static_cast<int64_t>(currentRun_));
        insert.exec();
    });
}

void DatabasePersistenceImpl::insertPacketCounter(const PacketCounterPackage& package) {
    reportingFailureAs("DatabasePersistenceImpl::insertPacketCounter", 622, [&] {
        TDBCWriteStatement& insert = statement(kInsertPacketCounter);
        insert.bind(1, idOf(activeResources_, package.resourceName));
        insert.bind(2, package.type);
        insert.bind(3, static_cast<int64_t>(currentRun_));
        insert.bind(4, static_cast<int64_t>(package.count));
        insert.exec();
    });
}

void DatabasePersistenceImpl::insertFrameBufferUtilization(const FrameBufferUtilizationPackage& package) {
    reportingFailureAs("DatabasePersistenceImpl::insertFrameBufferUtilization", 573, [&] {
        TDBCWriteStatement& insert = statement(kInsertFrameBufferUtilization);
        insert.bind(1, idOf(activeResources_, package.resourceName));
        insert.bind(2, static_cast<int64_t>(package.maxMemory));
        insert.bind(3, package.percentage);
        insert.bind(4, static_cast<int64_t>(package.droppedFrames));
        insert.bind(5, static_cast<int64_t>(package.transmittedFrames));
        insert.bind(6, static_cast<int64_t>(currentRun_));
        insert.exec();
    });
}

void DatabasePersistenceImpl::insertLatencyData(const LatencyPackage& package) {
    reportingFailureAs("DatabasePersistenceImpl::insertLatencyData", 506, [&] {
        // A new timer is numbered before the transaction opens, so it keeps its id even when there
        // are no values. Its flow and sampling points stay in the cache until persistIDCaches
        // writes them.
        int64_t timerId = timers_.find(package.timerName);
        if (timerId == IDCache::kNotFound)
            timerId =
                timers_.assign(package.timerName, TimerData{package.flowName, package.sampledFrom, package.sampledTo});
        database_.exec("BEGIN");
        TDBCWriteStatement& insert = statement(kInsertLatency);
        // All three parameters are bound again for every value, and each exec inserts one latency
        // row inside the shared transaction.
        for (double value : package.values) {
            insert.bind(1, timerId);
            insert.bind(2, value);
            insert.bind(3, static_cast<int64_t>(currentRun_));
            insert.exec();
        }
        database_.exec("COMMIT");
    });
}

// The update has no where clause, so it sets every row of info. run_count becomes this run's
// number.
void DatabasePersistenceImpl::insertSimulationInfo(const SimulationInfoPackage& package) {
    reportingFailureAs("DatabasePersistenceImpl::insertSimulationInfo", 541, [&] {
        TDBCWriteStatement& update = statement(kUpdateSimulationInfo);
        update.bind(1, package.simulatedTime);
        update.bind(2, static_cast<int64_t>(currentRun_));
        update.bind(3, package.topologyFileName);
        // The topology file is read at the time of this call, and an unreadable file stores an
        // empty text.
        update.bind(4, readWholeFile(package.topologyFileName));
        update.exec();
    });
}

void DatabasePersistenceImpl::insertUserMessage(const UserMessagePackage& package) {
    reportingFailureAs("DatabasePersistenceImpl::insertUserMessage", 324, [&] {
        TDBCWriteStatement& insert = statement(kInsertUserMessage);
        // Messages carry the writer's run number, not one from the package.
        insert.bind(1, static_cast<int64_t>(currentRun_));
        insert.bind(2, static_cast<int64_t>(package.type));
        insert.bind(3, package.text);
        insert.exec();
    });
}

void DatabasePersistenceImpl::insertPortStatistics(const PortStatisticsPackage& package) {
    reportingFailureAs("DatabasePersistenceImpl::insertPortStatistics", 557, [&] {
        TDBCWriteStatement& insert = statement(kInsertPortStatistics);
        // As in the other inserts, the resource name is numbered here when it is new.
        insert.bind(1, idOf(activeResources_, package.resourceName));
        insert.bind(2, package.flowName);
        insert.bind(3, static_cast<int64_t>(package.bitCount));
        insert.bind(4, static_cast<int64_t>(package.frameCount));
        insert.bind(5, static_cast<int64_t>(package.colourCode));
        insert.bind(6, static_cast<int64_t>(currentRun_));
        insert.exec();
    });
}

// Both end stamps are made in one transaction, so info and the run's run_info row get their end
// times together.
void DatabasePersistenceImpl::finalizeSimulationInfo(uint64_t colourCodeCount) {
    reportingFailureAs("DatabasePersistenceImpl::finalizeSimulationInfo", 462, [&] {
        database_.exec("BEGIN");
        database_.exec("update info set end_time = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')");
        TDBCWriteStatement update(database_,
                                  "update run_info set end_time = strftime('%Y-%m-%d %H:%M:%f', 'now', "
                                  "'localtime'), color_code_count = ? where id = ?");
        // The colour code count goes into the run's own run_info row, selected by the current
        // run's number.
        update.bind(1, static_cast<int64_t>(colourCodeCount));
        update.bind(2, static_cast<int64_t>(currentRun_));
        update.exec();
        database_.exec("COMMIT");
    });
}

void DatabasePersistenceImpl::createIndexes() {
    // Sorting the job rows for their index is the largest single piece of a recorded run's
    // writing, and it comes when the simulation has ended: a helper thread of SQLite's sorter
    // takes the core the simulation thread leaves idle.
    reportingFailureAs("DatabasePersistenceImpl::createIndexes", 338, [&] {
        database_.exec("pragma threads = 1");
        database_.exec(kResultsIndexScript);
    });
}

// Writes each cache's unstored names in ascending name order, all inside one transaction. The
// resource type column is always written as 0.
void DatabasePersistenceImpl::persistIDCaches() {
    reportingFailureAs("DatabasePersistenceImpl::persistIDCaches", 684, [&] {
        database_.exec("BEGIN");
        {
            TDBCWriteStatement insert(database_, "insert into active_resource (id, name, type) values (?, ?, ?)");
            activeResources_.forEachUnstored([&](const std::string& name, int64_t id) {
                insert.bind(1, id);
                insert.bind(2, name);
                insert.bind(3, int64_t{0});
                insert.exec();
            });
        }
        {
            TDBCWriteStatement insert(database_, "insert into task (id, name) values (?, ?)");
            tasks_.forEachUnstored([&](const std::string& name, int64_t id) {
                insert.bind(1, id);
                insert.bind(2, name);
                insert.exec();
            });
        }
        {
            TDBCWriteStatement insert(
                database_, "insert into timer (id, name, flow_name, sampled_from, sampled_to) values (?, ?, ?, ?, ?)");
            timers_.forEachUnstored([&](const std::string& name, int64_t id) {
                // Only names assigned in this run are visited here, and those carry the data given
                // at assign time.
                const TimerData& timer = timers_.data(id);
                insert.bind(1, id);
                insert.bind(2, name);
                insert.bind(3, timer.flowName);
                insert.bind(4, timer.sampledFrom);
                insert.bind(5, timer.sampledTo);
                insert.exec();
            });
        }
        database_.exec("COMMIT");
    });
    // These calls are reached only when the transaction committed. A failure throws before them,
    // which leaves the names unstored, so a later call would write them again.
    activeResources_.markAllStored();
    tasks_.markAllStored();
    timers_.markAllStored();
}

void DatabasePersistenceImpl::disconnect() {
    reportingFailureAs("DatabasePersistenceImpl::disconnect", 449, [&] {
        // Every prepared statement is finalized before the connection closes. After this,
        // statement() would prepare the statements anew.
        for (auto& prepared : statements_) prepared.reset();
        database_.close();
    });
}

}  // namespace netsim
