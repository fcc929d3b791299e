#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "db/DatabasePersistence.h"
#include "simulator/kernel/JobRecord.h"

namespace netsim::report::test {

// One run written into a results database through the engine's own results writer, so that
// the report reads exactly what a simulation leaves.
class RunWriter {
public:
    RunWriter(const std::string& database, int32_t run, int32_t runCount = 1, uint32_t seed = 7,
              bool discardJobs = false)
        : sink_(std::make_unique<DatabasePersistence>(database, discardJobs, run, runCount, seed)) {}

    DatabasePersistence& sink() { return *sink_; }

    RunWriter& job(const std::string& resource, const std::string& task, double start, double end, int32_t colour) {
        JobRecord* record = pools_[{resource, task}].take();
        record->resourceName = resource;
        record->taskName = task;
        record->start = start;
        record->end = end;
        record->colourCode = colour;
        sink_->saveJob(record);
        return *this;
    }

    // The end of a run that reached its end time.
    void finish(double simulatedTime, const std::string& topology = "network.orvo", uint64_t colourCodes = 8) {
        sink_->saveSimulationInfo(simulatedTime, topology);
        sink_->finishRun(colourCodes);
    }

    // The end of a run that failed: the run is closed without its summary.
    void fail(uint64_t colourCodes = 8) { sink_->finishRun(colourCodes); }

    // A run the process never closed: the writer is stopped as when the program is killed
    // after the rows were written.
    void abandon() { sink_.reset(); }

private:
    // Declared before the sink: records go back to their pools until the sink is gone.
    std::map<std::pair<std::string, std::string>, JobRecordPool> pools_;
    std::unique_ptr<DatabasePersistence> sink_;
};

// Plain statements on a results database, for rows no simulation would write.
inline void execute(const std::string& database, const std::string& sql) {
    sqlite3* connection = nullptr;
    if (sqlite3_open(database.c_str(), &connection) != SQLITE_OK) {
        sqlite3_close(connection);
        throw std::runtime_error("cannot open " + database);
    }
    char* error = nullptr;
    const int result = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error);
    std::string reason = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(connection);
    if (result != SQLITE_OK) throw std::runtime_error("cannot run " + sql + ": " + reason);
}

// One run of 1 s that fills every table: jobs on five resources (H2 before H10), a timer with
// three samples and one with none, a bus's utilisation, two ports, a buffer, drops of two
// reasons, packet counters and two messages.
inline std::string writeEveryTable(const std::string& database) {
    RunWriter run(database, 1);
    run.job("H2.CPU", "PduSwTx A", 0.0, 0.001, 6)
        .job("H2.CPU", "EthIfTx", 0.0015, 0.0025, 6)
        .job("H2.P1.EI.Tx", "EthHwTx AFrame", 0.0025, 0.0030, 6)
        .job("SW1.P2.EI.Tx", "EthHwTx AFrame", 0.0099, 0.0101, 6)
        .job("H2.CPU.Counter", "Rel PduSwTx", 0.011, 0.011, 1)
        .job("H10.CPU", "AppRx", 0.5, 0.6, 6);
    DatabasePersistence& sink = run.sink();
    sink.saveInfoMessage("Port 'H2.P1' speed has been set to 100 Mbit/s");
    sink.saveWarningMessage("Timer 'T0 empty' was never sampled");
    sink.saveUtilization("BUS1", 12.5);
    sink.savePortStatistics("H2.P1.EI.Tx", "AFrame", 4800, 10, 6);
    sink.savePortStatistics("SW1.P2.EI.Tx", "AFrame", 4800, 10, 6);
    sink.savePortStatistics("SW1.P2.EI.Tx", "BFrame", 960, 2, 7);
    sink.saveFrameBufferUtilization("SW1.P2.FBM.LoBuf", 148480, 5.5, 2, 30);
    sink.saveDroppedFrame("SW1.P2.FBM.LoBuf", "BFrame", 1, 0.0031);
    sink.saveDroppedFrame("SW1.P2.FBM.LoBuf", "BFrame", 1, 0.0035);
    sink.saveDroppedFrame("SW1.P2.II", "AFrame", 2, 0.5);
    sink.savePacketCounter("H2.P1", "PTP", 5);
    sink.savePacketCounter("H2.P1", "IPv4", 40);
    const double samples[] = {1.0, 1.5, 1.25};
    sink.saveLatencies("T1", "AFlow", "H2", "H10", samples);
    sink.saveLatencies("T0 empty", "BFlow", "SW1.P1", "SW1.P2", {});
    run.finish(1.0);
    return database;
}

}  // namespace netsim::report::test
