/*
 * Builds job records for tests from a pool held per task, stamping each with the task's fixed
 * resource and task names plus the given times and colour code; pool() exposes that pool to
 * callers directly.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "simulator/kernel/JobRecord.h"

namespace netsim::test {

// What a task contributes to job recording: its pool and the names its records carry.
class RecordingTask {
public:
    RecordingTask(std::string resourceName, std::string taskName)
        : resourceName_(std::move(resourceName)), taskName_(std::move(taskName)) {}

    JobRecord* record(double start, double end, int32_t colourCode) {
        JobRecord* record = pool_.take();
        // Only the names identify the resource here; the record's resource pointer is left null.
        record->resource = nullptr;
        record->resourceName = resourceName_;
        record->taskName = taskName_;
        record->start = start;
        record->end = end;
        record->colourCode = colourCode;
        return record;
    }

    JobRecordPool& pool() { return pool_; }
    const std::string& resourceName() const { return resourceName_; }
    const std::string& taskName() const { return taskName_; }

private:
    std::string resourceName_;
    std::string taskName_;
    JobRecordPool pool_;
};

}  // namespace netsim::test
