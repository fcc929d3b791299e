#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "simulator/kernel/Recycler.h"

namespace netsim {

class ActiveResource;
class JobRecordPool;

// One executed job for the results' Gantt trace. Records are pooled per task and travel to
// the results writer and back, so recording a job allocates nothing in steady state.
struct JobRecord {
    JobRecordPool* pool = nullptr;
    const ActiveResource* resource = nullptr;
    // Taken on the simulation thread when the record is made: the writer thread must never
    // ask the resource, whose qualified name is built lazily.
    std::string resourceName;
    std::string taskName;
    double start = 0.0;
    double end = 0.0;
    int32_t colourCode = -1;
};

class JobRecordPool {
public:
    JobRecordPool() = default;
    JobRecordPool(const JobRecordPool&) = delete;
    JobRecordPool& operator=(const JobRecordPool&) = delete;

    JobRecord* take() {
        JobRecord& record = records_.take();
        record.pool = this;
        return &record;
    }

    // Names are cleared, not released, so their storage serves the next job.
    void giveBack(JobRecord* record) {
        record->resource = nullptr;
        record->resourceName.clear();
        record->taskName.clear();
        record->start = 0.0;
        record->end = 0.0;
        record->colourCode = -1;
        records_.giveBack(*record);
    }

    std::size_t createdCount() const { return records_.createdCount(); }
    std::size_t freeCount() const { return records_.waitingCount(); }

private:
    Recycler<JobRecord> records_;
};

}  // namespace netsim
