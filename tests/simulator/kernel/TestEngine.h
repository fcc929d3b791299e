/*
 * Supplies a minimal engine for kernel tests: TestEngine implements EngineServices over a
 * simulator, stop control, recording sink, shutdown task, random generator and frame statistics it
 * owns, and answers the engine accessor while it lives. RecordingSink keeps jobs, utilisations,
 * warnings and dropped frames in plain vectors that tests read back. At runs a callback at a
 * simulated time, and TestDevice and TestProcessor give a named device and a processor that can be
 * marked as a CPU or made to report utilisation. current() holds one pointer, so only one
 * TestEngine may be live at a time: destroying any of them clears that pointer.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/kernel/SimulationControl.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/kernel/Task.h"
#include "simulator/stats/FrameStatisticsManager.h"

namespace netsim::test {

// A results sink that keeps what it is given, for checking job records and utilisation.
class RecordingSink : public NoPersistence {
public:
    // Holds owning copies of the view's strings, so records outlive the JobView they came from.
    struct Job {
        std::string resource;
        std::string task;
        double start;
        double end;
        int32_t colourCode;
    };
    std::vector<Job> jobs;
    std::vector<std::pair<std::string, double>> utilizations;
    int finishCount = 0;

    using NoPersistence::saveJob;
    // The using declaration above keeps NoPersistence's other saveJob overloads visible beside
    // this override.
    void saveJob(const JobView& job) override {
        jobs.push_back({std::string(job.resource), std::string(job.task), job.start, job.end, job.colourCode});
    }
    void saveUtilization(const std::string& name, double percentage) override {
        utilizations.emplace_back(name, percentage);
    }
    // Counts finished runs and ignores the argument; abortRun also calls it.
    void finishRun(uint64_t) override { ++finishCount; }
    std::vector<std::string> warnings;
    void saveWarningMessage(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> drops;
    // Joins the drop into one string, the time in std::to_string's six-decimal form.
    void saveDroppedFrame(const std::string& resource, const std::string& flow, int32_t reason, double time) override {
        drops.push_back(resource + " " + flow + " " + std::to_string(reason) + " " + std::to_string(time));
    }
};

// A minimal engine context for kernel tests; installed as the current context for the
// lifetime of the object.
class TestEngine : public EngineServices {
public:
    // sim is declared before control, so it exists when control receives its address; the accessor
    // reads current() at each call rather than capturing this.
    TestEngine() : control(&sim), shutdown("SHUTDOWN"), generator(1) {
        current() = this;
        previous_ = installEngineAccessor([]() -> EngineServices& { return *current(); });
    }
    // Puts back the accessor that was in place before, then clears the shared pointer.
    ~TestEngine() override {
        installEngineAccessor(previous_);
        current() = nullptr;
    }

    Simulator& simulator() override { return sim; }
    SimulationControl& simulationControl() override { return control; }
    ISimulationPersistence& resultsSink() override { return sink; }
    RandomGenerator& randomGenerator() override { return generator; }
    // Ignores the seed; the generator is the one made in the constructor.
    void ensureRandomGenerator(uint32_t) override {}
    ActiveResourceList& activeResources() override { return resources; }
    Task& shutdownTask() override { return shutdown; }
    FrameStatisticsManager& frameStatistics() override { return statistics; }
    // Reports the next id without using it, while takeNextFlowId returns it and advances: first
    // call gives 6, leaving 7.
    uint32_t flowIdCounter() override { return nextFlowId; }
    uint32_t takeNextFlowId() override { return nextFlowId++; }
    // Counts the abort and finishes the run on the sink, so finishCount rises along with
    // abortCount.
    void abortRun() override {
        ++abortCount;
        sink.finishRun(6);
    }

    // Declared in the order they must be torn down last-first: the shutdown task after the
    // simulator's queue.
    ActiveResourceList resources;
    RecordingSink sink;
    Simulator sim;
    SimulationControl control;
    Task shutdown;
    RandomGenerator generator;
    FrameStatisticsManager statistics;
    uint32_t nextFlowId = 6;
    int abortCount = 0;

private:
    // A function-local static shared by every TestEngine, set in the constructor and reset in the
    // destructor.
    static TestEngine*& current() {
        static TestEngine* engine = nullptr;
        return engine;
    }
    // The accessor found at construction, restored on destruction.
    EngineAccessor previous_ = nullptr;
};

// Runs an action at a simulated time, leaving no job behind.
class At final : public Task {
public:
    // Commence and termination are both at time, a zero-length job; with no resource it records
    // nothing.
    At(double time, std::function<void(double)> action) : Task("At"), action_(std::move(action)) {
        scheduleGlobal(time, time);
    }
    int32_t onCommence(double time) override {
        action_(time);
        return 0;
    }

private:
    std::function<void(double)> action_;
};

// A processor on a device, as most resources of the model are.
class TestDevice : public Component {
public:
    explicit TestDevice(std::string name) : Component(std::move(name)) {}
};

class TestProcessor : public Processor {
public:
    // cpu marks the processor as a CPU, which enables the queued-event limit; reports decides
    // whether computeUtilization passes its figure to the sink.
    TestProcessor(const Component* device, std::string name, bool cpu = false, bool reports = false)
        : Processor(device, std::move(name)), reports_(reports) {
        if (cpu) markAsCpu();
    }
    bool reportsUtilization() const override { return reports_; }

private:
    bool reports_;
};

}  // namespace netsim::test
