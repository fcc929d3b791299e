#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "simulator/kernel/JobRecord.h"

namespace netsim {

// One executed job for the results' Gantt trace, as its task or resource states it. The names
// are only lent for the call: the sink takes what it keeps before it returns, so recording a
// job copies no text on the way.
struct JobView {
    std::string_view resource;
    std::string_view task;
    double start = 0.0;
    double end = 0.0;
    int32_t colourCode = -1;
};

// Where the results of a run go. The engine calls it only from the simulation thread.
class ISimulationPersistence {
public:
    virtual ~ISimulationPersistence() = default;
    virtual void saveSimulationInfo(double simulatedTime, const std::string& topologyFileName) = 0;
    virtual void saveJob(const JobView& job) = 0;
    // Saves a pooled record's job; the record goes back to its pool.
    virtual void saveJob(JobRecord* record) {
        saveJob(JobView{record->resourceName, record->taskName, record->start, record->end, record->colourCode});
        record->pool->giveBack(record);
    }
    // False when saved jobs would be thrown away: tasks then make no job records at all.
    virtual bool keepsJobs() const { return true; }
    virtual void saveUtilization(const std::string& resourceName, double percentage) = 0;
    virtual void savePacketCounter(const std::string& resourceName, const std::string& type, uint64_t count) = 0;
    virtual void saveFrameBufferUtilization(const std::string& resourceName, int32_t maxMemory, double percentage,
                                            uint64_t droppedFrames, uint64_t transmittedFrames) = 0;
    virtual void saveLatencies(const std::string& timerName, const std::string& flowName,
                               const std::string& sampledFrom, const std::string& sampledTo,
                               std::span<const double> values) = 0;
    virtual void saveInfoMessage(const std::string& text) = 0;
    virtual void saveWarningMessage(const std::string& text) = 0;
    virtual void savePortStatistics(const std::string& resourceName, const std::string& flowName, uint64_t bitCount,
                                    uint64_t frameCount, int32_t colourCode) = 0;
    virtual void saveDroppedFrame(const std::string& resourceName, const std::string& flowName, int32_t reason,
                                  double time) = 0;
    virtual void finishRun(uint64_t colourCodeCount) = 0;
};

// The sink of a context without a results database: keeps nothing.
class NoPersistence : public ISimulationPersistence {
public:
    void saveSimulationInfo(double, const std::string&) override {}
    using ISimulationPersistence::saveJob;
    void saveJob(const JobView&) override {}
    void saveUtilization(const std::string&, double) override {}
    void savePacketCounter(const std::string&, const std::string&, uint64_t) override {}
    void saveFrameBufferUtilization(const std::string&, int32_t, double, uint64_t, uint64_t) override {}
    void saveLatencies(const std::string&, const std::string&, const std::string&, const std::string&,
                       std::span<const double>) override {}
    void saveInfoMessage(const std::string&) override {}
    void saveWarningMessage(const std::string&) override {}
    void savePortStatistics(const std::string&, const std::string&, uint64_t, uint64_t, int32_t) override {}
    void saveDroppedFrame(const std::string&, const std::string&, int32_t, double) override {}
    void finishRun(uint64_t) override {}
};

}  // namespace netsim
