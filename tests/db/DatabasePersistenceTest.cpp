/*
 * Tests DatabasePersistence through the SQLite file it writes: the schema it creates, the rows
 * each save call produces, how a worker thread writes jobs in batches, how job records go back to
 * their pools, how the runs of a batch share one file and keep their identifiers, and how a worker
 * failure surfaces. Each test builds a sink with a path, a discard flag, the current run, the run
 * count and a seed, saves results, and ends the run with finishRun or the destructor; ResultsFile
 * then reads the file. WorkerLog hooks into the worker to record each job batch, hold it back or
 * slow it, and to wait for its end; expectDatabaseFailure checks every field of the Exception a
 * failing call raises.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/Exception.h"
#include "db/DatabasePersistence.h"
#include "db/RecordingTask.h"
#include "db/ResultsFile.h"
#include "gtest/gtest.h"
#include "simulator/kernel/JobRecord.h"

namespace netsim::test {
namespace {

// Records what the worker reports; read after finishRun or the destructor joined it.
struct WorkerLog {
    // The row count of each job transaction in the order written, e.g. {2048, 2048, 904} for 5000
    // jobs.
    std::vector<std::size_t> jobBatches;
    // Set by the worker as it ends; endedPromise lets a test block until then, e.g. until a worker
    // that cannot open its file has given up.
    std::atomic<bool> ended{false};
    std::promise<void> endedPromise;

    // afterJobBatch runs on the worker right after a batch's count is recorded; tests use it to
    // hold the worker back, slow it, or change the file between batches.
    DatabasePersistence::WorkerHooks hooks(std::function<void()> afterJobBatch = {}) {
        DatabasePersistence::WorkerHooks result;
        result.jobBatchWritten = [this, afterJobBatch](std::size_t rows) {
            jobBatches.push_back(rows);
            if (afterJobBatch) afterJobBatch();
        };
        result.workerEnded = [this] {
            ended = true;
            // A promise can be satisfied only once, so each WorkerLog serves a single sink.
            endedPromise.set_value();
        };
        return result;
    }
};

// Four-digit year, month, day, then hours, minutes, seconds and exactly three digits of
// milliseconds.
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");

// False for anything but text, so a null or numeric time stamp fails the check.
bool isTimestamp(const Value& value) {
    const auto* string = std::get_if<std::string>(&value);
    return string != nullptr && std::regex_match(*string, kTimestamp);
}

// Passes only if call throws an Exception whose message, function, file and line all match; a call
// that returns is reported as a failure, and exceptions of other types leave the test.
void expectDatabaseFailure(const std::function<void()>& call, const std::string& message, const std::string& function,
                           int32_t line) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected " << message;
    } catch (const Exception& failure) {
        EXPECT_EQ(failure.message(), message);
        EXPECT_EQ(failure.function(), function);
        EXPECT_EQ(failure.file(), "db/DatabasePersistence");
        EXPECT_EQ(failure.line(), line);
    }
}

class DatabasePersistenceTest : public ::testing::Test {
protected:
    TempDir directory_;
    // Initialised after directory_, since members are initialised in declaration order.
    std::string path_ = directory_.file("results.db");
};

// ---------------------------------------------------------------------------------------------
// Schema

struct Column {
    std::string name;
    std::string type;
    bool notNull;
};

struct ForeignKey {
    std::string from;
    std::string table;
    std::string to;
    // Orders by source column only; enough to sort one table's keys before comparing, as no table
    // below has two keys from one column.
    bool operator<(const ForeignKey& other) const { return from < other.from; }
    bool operator==(const ForeignKey&) const = default;
};

struct TableShape {
    std::string name;
    std::vector<Column> columns;
    std::vector<ForeignKey> foreignKeys;
};

// Every table in creation (sqlite_master rowid) order, with column names, declared types in lower
// case, NOT NULL flags and foreign keys; no column is part of a primary key.
const std::vector<TableShape> kTables = {
    {"active_resource", {{"id", "integer", true}, {"name", "text", true}, {"type", "integer", true}}, {}},
    {"job",
     {{"id", "integer", true},
      {"active_resource_id", "integer", true},
      {"task_id", "integer", true},
      {"start_time", "real", false},
      {"end_time", "real", false},
      {"color_code", "integer", true}},
     {{"active_resource_id", "active_resource", "id"}, {"task_id", "task", "id"}}},
    {"dropped_frame_stat",
     {{"active_resource_id", "integer", false},
      {"flow_name", "text", false},
      {"reason", "integer", false},
      {"dropped_time", "real", false},
      {"run_id", "integer", false}},
     {{"active_resource_id", "active_resource", "id"}, {"run_id", "run_info", "id"}}},
    {"latency",
     {{"timer_id", "integer", true}, {"latency_time", "real", false}, {"run_id", "integer", true}},
     {{"run_id", "run_info", "id"}, {"timer_id", "timer", "id"}}},
    {"run_info",
     {{"id", "integer", true},
      {"seed", "integer", true},
      {"start_time", "timestamp", false},
      {"end_time", "timestamp", false},
      {"color_code_count", "integer", false}},
     {}},
    {"info",
     {{"start_time", "timestamp", false},
      {"end_time", "timestamp", false},
      {"simulated_time", "real", false},
      {"run_count", "integer", false},
      {"topology_filename", "text", false},
      {"topology", "text", false},
      {"version", "integer", true}},
     {}},
    {"port_stat",
     {{"active_resource_id", "integer", false},
      {"flow_name", "text", false},
      {"bit_count", "integer", false},
      {"frame_count", "integer", false},
      {"color_code", "integer", false},
      {"run_id", "integer", false}},
     {{"active_resource_id", "active_resource", "id"}, {"run_id", "run_info", "id"}}},
    {"frame_buffer_utilization",
     {{"active_resource_id", "integer", true},
      {"max_memory", "integer", true},
      {"percentage", "real", false},
      {"dropped_frame_count", "integer", false},
      {"transmitted_frame_count", "integer", false},
      {"run_id", "integer", true}},
     {{"active_resource_id", "active_resource", "id"}, {"run_id", "run_info", "id"}}},
    {"task", {{"id", "integer", true}, {"name", "text", true}}, {}},
    {"timer",
     {{"id", "integer", true},
      {"name", "text", true},
      {"flow_name", "text", false},
      {"sampled_from", "text", false},
      {"sampled_to", "text", false}},
     {}},
    {"utilization",
     {{"active_resource_id", "integer", true}, {"percentage", "real", false}, {"run_id", "integer", true}},
     {{"active_resource_id", "active_resource", "id"}, {"run_id", "run_info", "id"}}},
    {"message",
     {{"run_id", "integer", false}, {"type", "integer", false}, {"message_text", "text", false}},
     {{"run_id", "run_info", "id"}}},
    {"packet_counter",
     {{"active_resource_id", "integer", true},
      {"run_id", "integer", true},
      {"type", "text", true},
      {"count", "integer", true}},
     {{"active_resource_id", "active_resource", "id"}, {"run_id", "run_info", "id"}}},
};

struct IndexShape {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
};

// The indexes in creation order, each with its key columns in index order.
const std::vector<IndexShape> kIndexes = {
    {"latency_idx", "latency", {"timer_id"}},
    {"job_idx1", "job", {"active_resource_id", "start_time", "end_time"}},
    {"task_idx1", "task", {"id"}},
};

TEST_F(DatabasePersistenceTest, SingleRunBatchCreatesTheTablesTheIdentifierTablesAndTheIndexes) {
    RecordingTask task("ECU1.CPU", "Producer");
    {
        // Run 1 of 1 with seed 17: being the last run of its batch, it also creates the indexes.
        DatabasePersistence sink(path_, false, 1, 1, 17);
        sink.saveJob(task.record(0.0, 1.0, 6));
        // The value given to finishRun is stored as the run's color_code_count.
        sink.finishRun(7);
    }
    ResultsFile file(path_);

    std::vector<Row> tableNames;
    for (const TableShape& table : kTables) tableNames.push_back({text(table.name)});
    EXPECT_EQ(file.rows("select name from sqlite_master where type = 'table' order by rowid"), tableNames);

    for (const TableShape& table : kTables) {
        SCOPED_TRACE(table.name);
        std::vector<Row> columns;
        for (const Column& column : table.columns)
            columns.push_back({text(column.name), text(column.type), integer(column.notNull ? 1 : 0), integer(0)});
        EXPECT_EQ(file.rows("select name, lower(type), \"notnull\", pk from pragma_table_info('" + table.name + "')"),
                  columns);

        std::vector<ForeignKey> keys;
        for (const Row& row :
             file.rows("select \"from\", \"table\", \"to\" from pragma_foreign_key_list('" + table.name + "')"))
            keys.push_back(
                {std::get<std::string>(row[0]), std::get<std::string>(row[1]), std::get<std::string>(row[2])});
        std::sort(keys.begin(), keys.end());
        std::vector<ForeignKey> expectedKeys = table.foreignKeys;
        std::sort(expectedKeys.begin(), expectedKeys.end());
        EXPECT_EQ(keys, expectedKeys);
    }

    std::vector<Row> indexNames;
    for (const IndexShape& index : kIndexes) indexNames.push_back({text(index.name), text(index.table)});
    EXPECT_EQ(file.rows("select name, tbl_name from sqlite_master where type = 'index' order by rowid"), indexNames);
    for (const IndexShape& index : kIndexes) {
        std::vector<Row> columns;
        for (const std::string& column : index.columns) columns.push_back({text(column)});
        EXPECT_EQ(file.rows("select name from pragma_index_info('" + index.name + "') order by seqno"), columns)
            << index.name;
    }

    // The worker resolves the record's names into identifier rows, each numbered from 1.
    EXPECT_EQ(file.rows("select id, name, type from active_resource"),
              (std::vector<Row>{{integer(1), text("ECU1.CPU"), integer(0)}}));
    EXPECT_EQ(file.rows("select id, name from task"), (std::vector<Row>{{integer(1), text("Producer")}}));

    auto info = file.rows("select start_time, end_time, version from info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(isTimestamp(info[0][0]));
    EXPECT_TRUE(isTimestamp(info[0][1]));
    // The info table records version 2 and both time stamps of the batch.
    EXPECT_EQ(info[0][2], integer(2));
}

// ---------------------------------------------------------------------------------------------
// Jobs

TEST_F(DatabasePersistenceTest, FiveThousandJobsAreWrittenInTransactionsOf2048And2048And904) {
    // Six tasks on three resources; each task name is made unique by its resource.
    std::vector<std::unique_ptr<RecordingTask>> tasks;
    for (const char* resource : {"ECU1.CPU", "SW1.P1.Tx", "ECU2.CPU"})
        for (const char* name : {"Producer", "EthHwTx FrameA"})
            tasks.push_back(std::make_unique<RecordingTask>(resource, std::string(name) + "@" + resource));

    WorkerLog log;
    std::vector<Row> expected;
    {
        DatabasePersistence sink(path_, false, 1, 1, 1, log.hooks());
        for (int i = 0; i < 5000; ++i) {
            // i * 7 % 6 equals i % 6, so the jobs go round the six tasks in turn.
            RecordingTask& task = *tasks[static_cast<std::size_t>(i * 7 % 6)];
            double start = i * 1e-3;
            // Colour codes cycle through 6 to 9.
            int32_t colourCode = 6 + i % 4;
            sink.saveJob(task.record(start, start + 5e-4, colourCode));
            // Job ids are expected to run from 1 to 5000 in saving order.
            expected.push_back({integer(i + 1), text(task.resourceName()), text(task.taskName()), real(start),
                                real(start + 5e-4), integer(colourCode)});
        }
        sink.finishRun(10);
    }

    // Jobs reach the file in transactions of at most 2048 rows: 5000 = 2048 + 2048 + 904, the
    // remainder written as a shorter last batch.
    EXPECT_EQ(log.jobBatches, (std::vector<std::size_t>{2048, 2048, 904}));
    ResultsFile file(path_);
    EXPECT_EQ(file.rows("select j.id, a.name, t.name, j.start_time, j.end_time, j.color_code from job j "
                        "join active_resource a on a.id = j.active_resource_id join task t on t.id = j.task_id "
                        "order by j.rowid"),
              expected);
    // Every record handed to saveJob is back in its task's pool once the sink is gone.
    for (const auto& task : tasks) EXPECT_EQ(task->pool().freeCount(), task->pool().createdCount());
}

// The package carries what the worker needs, so a saved record is free for the task's next
// job at once, while its job still waits to be written: the record is rewritten with other
// names and times before the worker, held back, writes the rows it was saved for.
TEST_F(DatabasePersistenceTest, SavedRecordsGoBackToTheirPoolsAtOnceWhileTheirJobsWait) {
    // One pool for all 3000 jobs; the loop below checks that its single record is free again after
    // every save.
    JobRecordPool pool;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<Row> expected;
    {
        WorkerLog log;
        // The hook makes the worker wait after each batch until release is set, so the saved jobs
        // pile up while the record is reused.
        DatabasePersistence sink(path_, false, 1, 1, 1, log.hooks([released] { released.wait(); }));
        for (int i = 0; i < 3000; ++i) {
            JobRecord* record = pool.take();
            record->resourceName = "SW1.P" + std::to_string(i % 3) + ".Tx";
            record->taskName = "EthHwTx Flow" + std::to_string(i % 7);
            record->start = i * 1e-6;
            record->end = i * 1e-6 + 2.5e-7;
            record->colourCode = 6 + i % 5;
            sink.saveJob(record);
            // saveJob returns the record to its pool before it returns, so the next take() gets
            // the same record.
            ASSERT_EQ(pool.freeCount(), 1u);
            expected.push_back({integer(i + 1), text("SW1.P" + std::to_string(i % 3) + ".Tx"),
                                text("EthHwTx Flow" + std::to_string(i % 7)), real(i * 1e-6),
                                real(i * 1e-6 + 2.5e-7), integer(6 + i % 5)});
        }
        // A single record served all 3000 jobs.
        EXPECT_EQ(pool.createdCount(), 1u);
        // Released only after every save: the rows written now can only come from what each saved
        // package carried, since the record holds the last job's values.
        release.set_value();
        sink.finishRun(11);
    }
    EXPECT_EQ(ResultsFile(path_).rows("select j.id, a.name, t.name, j.start_time, j.end_time, j.color_code from "
                                      "job j join active_resource a on a.id = j.active_resource_id join task t on "
                                      "t.id = j.task_id order by j.rowid"),
              expected);
}

// A task may describe its jobs differently from one record to the next (describeJob), so the
// names a pool's records carry are no promise for the next record of the pool.
TEST_F(DatabasePersistenceTest, RecordsOfOnePoolKeepTheirOwnNamesWhenTheNamesChange) {
    JobRecordPool pool;
    const char* resources[] = {"SW1.P1.Tx", "SW1.P2.Tx", "SW1.P1.Tx"};
    const char* tasks[] = {"EthHwTx FrameA", "EthHwTx FrameA", "EthHwTx FrameB", "EthHwTx FrameC"};
    std::vector<Row> expected;
    {
        DatabasePersistence sink(path_, false, 1, 1, 1);
        for (int i = 0; i < 1000; ++i) {
            JobRecord* record = pool.take();
            // Resource names repeat every 3 records and task names every 4, so consecutive records
            // of the one pool carry different pairs; every row must hold the names of its own
            // record.
            record->resourceName = resources[i % 3];
            record->taskName = tasks[i % 4];
            record->start = i;
            record->end = i + 0.5;
            record->colourCode = 6;
            sink.saveJob(record);
            expected.push_back({integer(i + 1), text(resources[i % 3]), text(tasks[i % 4])});
        }
        sink.finishRun(6);
    }
    EXPECT_EQ(ResultsFile(path_).rows("select j.id, a.name, t.name from job j join active_resource a on a.id = "
                                      "j.active_resource_id join task t on t.id = j.task_id order by j.rowid"),
              expected);
}

// A simulation faster than its writer waits for it instead of piling records up: however
// many jobs the run saves, only those on their way at one time are ever created.
TEST_F(DatabasePersistenceTest, RecordsOnTheirWayStayBoundedWhenTheWriterFallsBehind) {
    // Far more jobs than the bound on records in flight.
    constexpr int kJobs = 100'000;
    RecordingTask task("ECU1.CPU", "Producer");
    WorkerLog log;
    {
        // The slowed worker writes about a batch per millisecond, far less than the loop below
        // saves.
        DatabasePersistence sink(path_, false, 1, 1, 1,
                                 log.hooks([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }));
        // Saving outruns the slowed worker, which holds two milliseconds after each batch, so
        // saveJob has to wait for it.
        for (int i = 0; i < kJobs; ++i) sink.saveJob(task.record(i, i + 1, 6));
        sink.finishRun(6);
    }
    // However many jobs are saved, no more records are created than kMostJobsOnTheirWay.
    EXPECT_LE(task.pool().createdCount(), DatabasePersistence::kMostJobsOnTheirWay);
    EXPECT_EQ(task.pool().freeCount(), task.pool().createdCount());
    // The waiting loses no job.
    EXPECT_EQ(ResultsFile(path_).count("select count(*) from job"), kJobs);
}

TEST_F(DatabasePersistenceTest, DiscardModeWritesNoJobsAndReusesOneRecord) {
    RecordingTask task("ECU1.CPU", "Producer");
    WorkerLog log;
    {
        // Discard mode (second argument true): jobs are dropped and their record returned at each
        // save, so one record serves all 3000.
        DatabasePersistence sink(path_, true, 1, 1, 1, log.hooks());
        for (int i = 0; i < 3000; ++i) sink.saveJob(task.record(i, i + 1, 6));
        sink.saveUtilization("ECU1.CPU", 50.0);
        sink.finishRun(6);
    }
    EXPECT_EQ(task.pool().createdCount(), 1u);
    EXPECT_EQ(task.pool().freeCount(), 1u);
    // No job batch is written and no task row stored, while utilization still lands in its table.
    EXPECT_TRUE(log.jobBatches.empty());
    ResultsFile file(path_);
    EXPECT_EQ(file.count("select count(*) from job"), 0);
    EXPECT_EQ(file.count("select count(*) from task"), 0);
    EXPECT_EQ(file.count("select count(*) from utilization"), 1);
}

// ---------------------------------------------------------------------------------------------
// One run with every kind of result

TEST_F(DatabasePersistenceTest, EveryResultLandsInItsTableInQueueOrder) {
    std::string topologyPath = directory_.file("network.orvo");
    // The info table must hold this text exactly as written to the file.
    const std::string topology = "<Network version=\"40\">\n  <Hosts/>\n</Network>\n";
    {
        std::FILE* out = std::fopen(topologyPath.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(topology.data(), 1, topology.size(), out);
        std::fclose(out);
    }
    RecordingTask producer("ECU1.CPU", "Producer");
    const std::vector<double> latencies = {0.25, 0.5, 0.125};
    std::vector<Row> droppedFrames;
    {
        // Seed 4711 must reach run_info.seed.
        DatabasePersistence sink(path_, false, 1, 1, 4711);
        sink.saveInfoMessage("booted");
        sink.saveJob(producer.record(0.0, 0.001, 6));
        sink.saveWarningMessage("100% late");
        sink.saveUtilization("ECU1.CPU", 12.5);
        sink.savePacketCounter("SW1.P1.Counter", "RX", 42);
        sink.saveFrameBufferUtilization("SW1", 4096, 37.5, 3, 1000);
        sink.saveLatencies("Timer1", "FlowA", "ECU1.P1", "ECU2.P1", latencies);
        sink.savePortStatistics("SW1.P2", "FlowA", 8000, 10, 7);
        for (int i = 0; i < 1500; ++i) {
            // Every drop is on SW1.P2, which the expected rows give id 4; reasons cycle 1 to 3 and
            // times step by a millisecond.
            sink.saveDroppedFrame("SW1.P2", "FlowA", 1 + i % 3, i * 1e-3);
            droppedFrames.push_back({integer(4), text("FlowA"), integer(1 + i % 3), real(i * 1e-3), integer(1)});
        }
        // Simulated time 2.5 and the topology path; the file's content goes into info.topology.
        sink.saveSimulationInfo(2.5, topologyPath);
        sink.finishRun(9);
    }

    ResultsFile file(path_);
    // Resources are numbered as the worker first meets them; jobs wait in their batch, so the
    // job's resource is met first by its utilization. The table lists them by name.
    EXPECT_EQ(file.rows("select id, name, type from active_resource order by rowid"),
              (std::vector<Row>{{integer(1), text("ECU1.CPU"), integer(0)},
                                {integer(3), text("SW1"), integer(0)},
                                {integer(2), text("SW1.P1.Counter"), integer(0)},
                                {integer(4), text("SW1.P2"), integer(0)}}));
    // Info messages are stored with type 1, warnings with type 2, both with the current run.
    EXPECT_EQ(
        file.rows("select run_id, type, message_text from message order by rowid"),
        (std::vector<Row>{{integer(1), integer(1), text("booted")}, {integer(1), integer(2), text("100% late")}}));
    EXPECT_EQ(file.rows("select active_resource_id, percentage, run_id from utilization"),
              (std::vector<Row>{{integer(1), real(12.5), integer(1)}}));
    EXPECT_EQ(file.rows("select active_resource_id, run_id, type, count from packet_counter"),
              (std::vector<Row>{{integer(2), integer(1), text("RX"), integer(42)}}));
    // Resource id, max memory, percentage, dropped and transmitted frame counts, then run id.
    EXPECT_EQ(file.rows("select * from frame_buffer_utilization"),
              (std::vector<Row>{{integer(3), integer(4096), real(37.5), integer(3), integer(1000), integer(1)}}));
    EXPECT_EQ(file.rows("select * from timer"),
              (std::vector<Row>{{integer(1), text("Timer1"), text("FlowA"), text("ECU1.P1"), text("ECU2.P1")}}));
    // Each latency is a row of its own in the order given, all pointing at the single timer row.
    EXPECT_EQ(file.rows("select * from latency order by rowid"),
              (std::vector<Row>{{integer(1), real(0.25), integer(1)},
                                {integer(1), real(0.5), integer(1)},
                                {integer(1), real(0.125), integer(1)}}));
    EXPECT_EQ(file.rows("select * from port_stat"),
              (std::vector<Row>{{integer(4), text("FlowA"), integer(8000), integer(10), integer(7), integer(1)}}));
    EXPECT_EQ(file.rows("select * from dropped_frame_stat order by rowid"), droppedFrames);
    // The job's resource and task both resolve to id 1, as ECU1.CPU and Producer were the first of
    // their kinds.
    EXPECT_EQ(file.rows("select * from job"),
              (std::vector<Row>{{integer(1), integer(1), integer(1), real(0.0), real(0.001), integer(6)}}));

    auto info = file.rows("select simulated_time, run_count, topology_filename, topology, version from info");
    // A one-run batch stores run_count 1.
    EXPECT_EQ(info, (std::vector<Row>{{real(2.5), integer(1), text(topologyPath), text(topology), integer(2)}}));
    auto runs = file.rows("select id, seed, start_time, end_time, color_code_count from run_info");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][0], integer(1));
    EXPECT_EQ(runs[0][1], integer(4711));
    EXPECT_TRUE(isTimestamp(runs[0][2]));
    EXPECT_TRUE(isTimestamp(runs[0][3]));
    // finishRun(9) gave the color_code_count.
    EXPECT_EQ(runs[0][4], integer(9));

    // The desktop application's own queries.
    EXPECT_EQ(file.rows("select distinct(d.flow_name), p.color_code from dropped_frame_stat d join port_stat p on "
                        "d.run_id = p.run_id and d.flow_name = p.flow_name where d.active_resource_id = ? and "
                        "d.run_id = ?",
                        {integer(4), integer(1)}),
              (std::vector<Row>{{text("FlowA"), integer(7)}}));
    // The positional parameters are bound in order: resource 1, then the time window twice.
    EXPECT_EQ(file.rows("select j.id, j.start_time, j.end_time, j.color_code, t.name from job j join task t on "
                        "j.task_id = t.id where j.active_resource_id = ? and ((j.end_time between ? and ?) or "
                        "(j.start_time between ? and ?)) order by start_time;",
                        {integer(1), real(0.0), real(1.0), real(0.0), real(1.0)}),
              (std::vector<Row>{{integer(1), real(0.0), real(0.001), integer(6), text("Producer")}}));
}

TEST_F(DatabasePersistenceTest, TimerWithoutLatenciesStillHasItsTimerRow) {
    {
        DatabasePersistence sink(path_, false, 1, 1, 1);
        // An empty latency list still stores the timer's row, with no latency rows.
        sink.saveLatencies("Timer1", "FlowA", "ECU1.P1", "SW1.P3", {});
        sink.finishRun(6);
    }
    ResultsFile file(path_);
    EXPECT_EQ(file.rows("select id, name, flow_name, sampled_from, sampled_to from timer order by name"),
              (std::vector<Row>{{integer(1), text("Timer1"), text("FlowA"), text("ECU1.P1"), text("SW1.P3")}}));
    EXPECT_EQ(file.count("select count(*) from latency"), 0);
}

// ---------------------------------------------------------------------------------------------
// A batch of runs in one file

TEST_F(DatabasePersistenceTest, ThreeRunBatchKeepsEveryIdentifierResolvableAcrossRuns) {
    // Four tasks on three resources; cc and cd share R-c, so R-c gets one id while its two tasks
    // get two.
    RecordingTask ab("R-a", "T-a"), bb("R-b", "T-b"), cc("R-c", "T-c"), cd("R-c", "T-d");
    auto identifiers = [&] {
        return ResultsFile(path_).rows(
            "select 'resource', name, id from active_resource union all select 'task', name, id from task "
            "union all select 'timer', name, id from timer order by 1, 2");
    };
    auto indexCount = [&] {
        return ResultsFile(path_).count("select count(*) from sqlite_master where type = 'index'");
    };

    {
        // Run 1 of 3 with seed 101; no indexes yet, as more runs follow.
        DatabasePersistence sink(path_, false, 1, 3, 101);
        sink.saveJob(bb.record(0.0, 1.0, 6));
        sink.saveJob(ab.record(1.0, 2.0, 7));
        sink.saveLatencies("Timer1", "FlowA", "A", "B", std::vector<double>{1.0});
        sink.saveSimulationInfo(1.0, directory_.file("absent.orvo"));
        sink.finishRun(8);
    }
    const std::vector<Row> afterRun1 = identifiers();
    // Ids follow the order in which names are first met: bb's job is saved first, so R-b and T-b
    // get 1 and R-a and T-a get 2.
    EXPECT_EQ(afterRun1, (std::vector<Row>{{text("resource"), text("R-a"), integer(2)},
                                           {text("resource"), text("R-b"), integer(1)},
                                           {text("task"), text("T-a"), integer(2)},
                                           {text("task"), text("T-b"), integer(1)},
                                           {text("timer"), text("Timer1"), integer(1)}}));
    EXPECT_EQ(indexCount(), 0);

    {
        // A run that started from empty caches would give R-a and T-a the identifier 1,
        // which the tables of run 1 give to R-b and T-b.
        DatabasePersistence sink(path_, false, 2, 3, 102);
        sink.saveJob(ab.record(0.0, 1.0, 6));
        sink.saveJob(cc.record(1.0, 2.0, 7));
        sink.saveLatencies("Timer2", "FlowB", "C", "D", std::vector<double>{2.0});
        // Timer1 keeps the id 1 stored by run 1; Timer2, new in this run, gets 2.
        sink.saveLatencies("Timer1", "FlowA", "A", "B", std::vector<double>{3.0});
        sink.saveUtilization("R-a", 20.0);
        sink.saveSimulationInfo(2.0, directory_.file("absent.orvo"));
        sink.finishRun(8);
    }
    EXPECT_EQ(indexCount(), 0);
    {
        DatabasePersistence sink(path_, false, 3, 3, 103);
        sink.saveJob(cd.record(0.0, 1.0, 6));
        sink.saveJob(bb.record(1.0, 2.0, 7));
        sink.saveLatencies("Timer1", "FlowA", "A", "B", std::vector<double>{4.0});
        sink.saveUtilization("R-c", 30.0);
        sink.saveSimulationInfo(3.0, directory_.file("absent.orvo"));
        sink.finishRun(8);
    }
    // The indexes appear only at the end of the last run, run 3 of 3.
    EXPECT_EQ(indexCount(), 3);

    const std::vector<Row> afterRun3 = identifiers();
    // Every identifier stored by run 1 is unchanged after run 3.
    for (const Row& stored : afterRun1)
        EXPECT_NE(std::find(afterRun3.begin(), afterRun3.end(), stored), afterRun3.end());
    // New names are numbered after the highest stored id: R-c 3, T-c 3, T-d 4.
    EXPECT_EQ(afterRun3, (std::vector<Row>{{text("resource"), text("R-a"), integer(2)},
                                           {text("resource"), text("R-b"), integer(1)},
                                           {text("resource"), text("R-c"), integer(3)},
                                           {text("task"), text("T-a"), integer(2)},
                                           {text("task"), text("T-b"), integer(1)},
                                           {text("task"), text("T-c"), integer(3)},
                                           {text("task"), text("T-d"), integer(4)},
                                           {text("timer"), text("Timer1"), integer(1)},
                                           {text("timer"), text("Timer2"), integer(2)}}));

    ResultsFile file(path_);
    EXPECT_EQ(file.count("select count(*) from sqlite_master where type = 'table'"), 13);
    // info keeps the run count and the last run's simulated time; the topology text is empty
    // because absent.orvo does not exist.
    EXPECT_EQ(file.rows("select run_count, simulated_time, topology from info"),
              (std::vector<Row>{{integer(3), real(3.0), text("")}}));
    // Each run has its own row with its seed, its colour count and an end time, as each was
    // finished.
    auto runs = file.rows("select id, seed, color_code_count, end_time is not null from run_info order by rowid");
    EXPECT_EQ(runs, (std::vector<Row>{{integer(1), integer(101), integer(8), integer(1)},
                                      {integer(2), integer(102), integer(8), integer(1)},
                                      {integer(3), integer(103), integer(8), integer(1)}}));
    // Job ids restart with every run; every job resolves to its resource and task by name.
    EXPECT_EQ(file.rows("select j.id, a.name, t.name from job j join active_resource a on a.id = "
                        "j.active_resource_id join task t on t.id = j.task_id order by j.rowid"),
              (std::vector<Row>{{integer(1), text("R-b"), text("T-b")},
                                {integer(2), text("R-a"), text("T-a")},
                                {integer(1), text("R-a"), text("T-a")},
                                {integer(2), text("R-c"), text("T-c")},
                                {integer(1), text("R-c"), text("T-d")},
                                {integer(2), text("R-b"), text("T-b")}}));
    // Latency rows keep the id of the run that saved them, while timers are shared across runs.
    EXPECT_EQ(file.rows("select t.name, t.flow_name, l.latency_time, l.run_id from latency l join timer t on "
                        "t.id = l.timer_id order by l.rowid"),
              (std::vector<Row>{{text("Timer1"), text("FlowA"), real(1.0), integer(1)},
                                {text("Timer2"), text("FlowB"), real(2.0), integer(2)},
                                {text("Timer1"), text("FlowA"), real(3.0), integer(2)},
                                {text("Timer1"), text("FlowA"), real(4.0), integer(3)}}));
    // Each utilization row resolves to its resource by name through ids from earlier runs.
    EXPECT_EQ(file.rows("select a.name, u.percentage, u.run_id from utilization u join active_resource a on "
                        "a.id = u.active_resource_id order by u.rowid"),
              (std::vector<Row>{{text("R-a"), real(20.0), integer(2)}, {text("R-c"), real(30.0), integer(3)}}));
}

// ---------------------------------------------------------------------------------------------
// Failures

const char* const kUnwritablePath = "/nonexistent-netsim-directory/results.db";

// One named sink call, so that each can be tried as the first call after a failure.
struct SinkCall {
    const char* name;
    std::function<void(DatabasePersistence&, RecordingTask&)> call;
};

// Every save call and finishRun, each with plain arguments.
const std::vector<SinkCall> kSinkCalls = {
    {"saveSimulationInfo", [](auto& sink, auto&) { sink.saveSimulationInfo(1.0, "network.orvo"); }},
    {"saveJob", [](auto& sink, auto& task) { sink.saveJob(task.record(0.0, 1.0, 6)); }},
    {"saveUtilization", [](auto& sink, auto&) { sink.saveUtilization("ECU1.CPU", 1.0); }},
    {"savePacketCounter", [](auto& sink, auto&) { sink.savePacketCounter("SW1.Counter", "RX", 1); }},
    {"saveFrameBufferUtilization", [](auto& sink, auto&) { sink.saveFrameBufferUtilization("SW1", 1, 1.0, 1, 1); }},
    {"saveLatencies", [](auto& sink, auto&) { sink.saveLatencies("Timer1", "FlowA", "A", "B", {}); }},
    {"saveInfoMessage", [](auto& sink, auto&) { sink.saveInfoMessage("info"); }},
    {"saveWarningMessage", [](auto& sink, auto&) { sink.saveWarningMessage("warning"); }},
    {"savePortStatistics", [](auto& sink, auto&) { sink.savePortStatistics("SW1.P1", "FlowA", 1, 1, 6); }},
    {"saveDroppedFrame", [](auto& sink, auto&) { sink.saveDroppedFrame("SW1.P1", "FlowA", 1, 0.5); }},
    {"finishRun", [](auto& sink, auto&) { sink.finishRun(6); }},
};

TEST_F(DatabasePersistenceTest, FirstCallAfterTheWorkerFailedRaisesItsErrorAndTheSinkFallsSilent) {
    for (const SinkCall& first : kSinkCalls) {
        SCOPED_TRACE(first.name);
        RecordingTask task("ECU1.CPU", "Producer");
        WorkerLog log;
        // The directory in kUnwritablePath is missing, so the worker cannot open the file.
        DatabasePersistence sink(kUnwritablePath, false, 1, 1, 1, log.hooks());
        // Waiting for the worker's end makes sure its failure is known before the first call.
        log.endedPromise.get_future().wait();

        // Whichever call comes first raises the open error recorded where the worker opened the
        // file.
        expectDatabaseFailure([&] { first.call(sink, task); },
                              "Exception caught: TDBCDatabase::open : [14] - unable to open database file\n",
                              "DatabasePersistenceImpl::DatabasePersistenceImpl", 312);
        // After raising once, the sink throws for no call, including those that come first in
        // other rounds.
        for (const SinkCall& later : kSinkCalls) EXPECT_NO_THROW(later.call(sink, task)) << later.name;
        // An inactive sink leaves job records alone instead of queuing or returning them.
        EXPECT_EQ(task.pool().freeCount(), 0u);
    }
}

// A way to make the worker fail, the run it fails in, and the Exception fields it must raise.
struct WorkerFailure {
    const char* name;
    int32_t currentRun;
    std::function<void(const std::string& path)> prepareFile;
    // Runs on the worker thread after each job batch.
    std::function<void(const std::string& path)> afterJobBatch;
    int jobs;
    const char* message;
    const char* function;
    int32_t line;
};

// Runs SQL through a connection of its own, used from the worker's hook to drop a table under the
// worker.
void runOnFile(const std::string& path, const char* sql) {
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(connection);
}

// Run 2 of a batch reads the identifier caches and finds no tables; run 1 creates the tables and
// finds them already there; the job table is dropped after the first of the 5000 jobs' batches, so
// a later insert fails.
const std::vector<WorkerFailure> kWorkerFailures = {
    {"later run on a file without tables",
     2,
     {},
     {},
     0,
     "Exception caught: TDBCDatabase::prepare : [1] - SQL logic error\n",
     "DatabasePersistenceImpl::readPersistedIDCaches",
     716},
    {"first run on a file that has the tables",
     1,
     [](const std::string& path) {
         // A complete earlier run leaves its tables in the file.
         DatabasePersistence earlier(path, false, 1, 1, 1);
         earlier.finishRun(6);
     },
     {},
     0,
     "Exception caught: TDBCDatabase::exec : [1] - SQL logic error\n",
     "DatabasePersistenceImpl::createTables",
     441},
    {"job table removed between two batches",
     1,
     {},
     [](const std::string& path) { runOnFile(path, "drop table job"); },
     5000,
     "Exception caught: TDBCWriteStatement::exec : [1] - SQL logic error\n",
     "DatabasePersistenceImpl::insertJobs",
     595},
};

// Whichever call comes first after the worker failed raises its error, at the latest finishRun.
TEST_F(DatabasePersistenceTest, WorkerFailureIsRaisedOnceByTheRunsCalls) {
    for (const WorkerFailure& failure : kWorkerFailures) {
        SCOPED_TRACE(failure.name);
        TempDir directory;
        std::string path = directory.file("results.db");
        if (failure.prepareFile) failure.prepareFile(path);
        RecordingTask task("ECU1.CPU", "Producer");
        WorkerLog log;
        // The current run equals the run count, so each case is the last run of its batch.
        DatabasePersistence sink(path, false, failure.currentRun, failure.currentRun, 1, log.hooks([&] {
            if (failure.afterJobBatch) failure.afterJobBatch(path);
        }));
        expectDatabaseFailure(
            [&] {
                // Jobs are saved, then finishRun: whichever call comes after the failure raises
                // it, with no jobs at the latest finishRun.
                for (int i = 0; i < failure.jobs; ++i) sink.saveJob(task.record(i, i + 1, 6));
                sink.finishRun(6);
            },
            failure.message, failure.function, failure.line);
        // A later finishRun does not raise the failure again.
        EXPECT_NO_THROW(sink.finishRun(6));
    }
}

// ---------------------------------------------------------------------------------------------
// Lifetime

TEST_F(DatabasePersistenceTest, SinkDestroyedWithoutFinishRunStopsItsWorkerAndReleasesTheFile) {
    RecordingTask written("ECU1.CPU", "Producer"), pending("ECU2.CPU", "Consumer");
    WorkerLog log;
    {
        std::promise<void> firstBatch;
        // Run 1 of 2 with seed 55; the hook signals when the first job batch has been written.
        DatabasePersistence sink(path_, false, 1, 2, 55, log.hooks([&] { firstBatch.set_value(); }));
        // Exactly one full batch of 2048 jobs, enough for one write.
        for (int i = 0; i < 2048; ++i) sink.saveJob(written.record(i, i + 1, 6));
        // Waiting ensures that batch is in the file before the sink is destroyed.
        firstBatch.get_future().wait();
        // Too few to fill a batch, these jobs and the message are still pending when the
        // destructor runs.
        for (int i = 0; i < 1000; ++i) sink.saveJob(pending.record(i, i + 1, 7));
        sink.saveInfoMessage("never finished");
    }
    // The destructor stopped the worker.
    EXPECT_TRUE(log.ended);
    {
        ResultsFile file(path_);
        // A run that was never finished keeps a null end time.
        EXPECT_EQ(file.rows("select id, seed, end_time from run_info"),
                  (std::vector<Row>{{integer(1), integer(55), null}}));
        // The batch written before the end resolves; what was still pending is dropped.
        EXPECT_EQ(file.rows("select a.name, t.name, count(*) from job j join active_resource a on a.id = "
                            "j.active_resource_id join task t on t.id = j.task_id group by 1, 2"),
                  (std::vector<Row>{{text("ECU1.CPU"), text("Producer"), integer(2048)}}));
        EXPECT_EQ(file.count("select count(*) from job"), 2048);
    }
    // The next run of the batch finds the file closed and unlocked, and numbers its new names
    // after the ones the abandoned run stored.
    DatabasePersistence next(path_, false, 2, 2, 56);
    // Consumer's name never reached the file, so this run numbers it 2, after the Producer stored
    // by the abandoned run.
    next.saveJob(pending.record(0.0, 1.0, 6));
    EXPECT_NO_THROW(next.finishRun(6));
    EXPECT_EQ(ResultsFile(path_).rows("select name, id from task order by id"),
              (std::vector<Row>{{text("Producer"), integer(1)}, {text("Consumer"), integer(2)}}));
}

// Destroying a sink whose worker failed, with no call made at all, must not throw.
TEST_F(DatabasePersistenceTest, SinkWithAFailedWorkerIsDestroyedWithoutRaising) {
    WorkerLog log;
    {
        DatabasePersistence sink(kUnwritablePath, false, 1, 1, 1, log.hooks());
        log.endedPromise.get_future().wait();
    }
    EXPECT_TRUE(log.ended);
}

}  // namespace
}  // namespace netsim::test
