#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "SimulatorProgram.h"

namespace netsim::cli::test {
namespace {

// The vehicle network for 1 000 simulated seconds runs for half a minute or more, so the
// signal always finds it loading or simulating.
const std::string kLongRun = "1000";

std::string vehicleNetwork() { return std::string(NETSIM_EXAMPLES) + "/vehicle-network.orvo"; }

bool hasLineStartingWith(const ProgramRun& run, const std::string& start) {
    for (const std::string& line : run.lines())
        if (line.starts_with(start)) return true;
    return false;
}

struct InterruptCase {
    const char* name;
    int signal;
    int exitStatus;
    const char* signalName;
    bool keepDatabase;  // with -db, else into a temporary database
    int runCount;
};

const InterruptCase kInterrupts[] = {
    {"SIGINT into -db", SIGINT, 130, "SIGINT", true, 1},
    {"SIGINT into a temporary database", SIGINT, 130, "SIGINT", false, 1},
    {"SIGTERM into -db", SIGTERM, 143, "SIGTERM", true, 1},
    {"SIGTERM into a temporary database", SIGTERM, 143, "SIGTERM", false, 1},
    {"SIGINT in the first run of three", SIGINT, 130, "SIGINT", true, 3},
};

// The run stops as a stop request stops it and closes its part of the file like a run that
// reached its end time; later runs of the batch do not start.
TEST(Interrupt, FirstSignalStopsTheRunAndFinishesItInTheDatabase) {
    for (const InterruptCase& c : kInterrupts) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        std::string database = scratch.file("results.db");
        std::vector<std::string> arguments = {"-t", kLongRun, "-r", std::to_string(c.runCount)};
        if (c.keepDatabase) arguments.insert(arguments.end(), {"-db", database});
        arguments.push_back(vehicleNetwork());

        ProgramRun run = runSimulatorWithSignals(arguments, scratch, {{"[simulator] Running", c.signal}});

        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.out << run.err;
        EXPECT_TRUE(hasLineStartingWith(run, std::string("[simulator] ") + c.signalName + " received")) << run.out;
        EXPECT_TRUE(hasLineStartingWith(run, "[simulator] Run 1 of " + std::to_string(c.runCount) +
                                                 " interrupted by " + c.signalName + " at "))
            << run.out;
        EXPECT_EQ(run.out.find("(run 2 of"), std::string::npos) << run.out;
        EXPECT_FALSE(hasLineStartingWith(run, "[error]")) << run.out;
        EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
        if (!c.keepDatabase) continue;

        EXPECT_EQ(query(database, "pragma integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
        EXPECT_EQ(query(database, "select id, end_time is not null from run_info"),
                  (std::vector<std::vector<std::string>>{{"1", "1"}}));
        auto info = query(database, "select end_time is not null, simulated_time < 1000 from info");
        EXPECT_EQ(info, (std::vector<std::vector<std::string>>{{"1", "1"}}));
        // The jobs written are those of the stopped run, not of one that went on to the end time.
        EXPECT_EQ(query(database, "select coalesce(max(end_time), 0) < 1000 from job"),
                  (std::vector<std::vector<std::string>>{{"1"}}));
        EXPECT_FALSE(std::filesystem::exists(database + "-journal"));
    }
}

// The second signal does not wait for the run to finish; it still takes the temporary
// database along.
TEST(Interrupt, SecondSignalEndsTheProgramAtOnce) {
    Scratch scratch;
    const std::vector<SignalAfterLine> signals = {{"[simulator] Running", SIGINT},
                                                  {"[simulator] SIGINT received", SIGINT}};
    ProgramRun run = runSimulatorWithSignals({"-t", kLongRun, vehicleNetwork()}, scratch, signals);
    // The second signal ends the program in its handler; on a slow (sanitized) build the
    // first stop may already have closed the run by then. Either way the program ends with
    // 130 and leaves no temporary database behind.
    EXPECT_EQ(run.exitStatus, 130) << run.out << run.err;
    EXPECT_TRUE(hasLineStartingWith(run, "[simulator] SIGINT received")) << run.out;
    EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
}

// Shared among workers, a stop reaches every worker once, and the batch ends as a batch in one
// process that was stopped in its first run: the database holds that run, closed.
TEST(Interrupt, StopsEveryWorkerAndKeepsTheRunsUpToTheFirstStopped) {
    for (int signal : {SIGINT, SIGTERM}) {
        const std::string signalName = signal == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(signalName);
        Scratch scratch;
        const std::string database = scratch.file("results.db");
        const std::string latency = scratch.file("latency.csv");
        // Once the first run has started its log line is out; the other worker may be at any
        // point of its start.
        const std::string firstRun = "[simulator] Running [" + vehicleNetwork() + "] for 1,000 second(s) (run 1 of 4)";

        ProgramRun run = runSimulatorWithSignals(
            {"-t", kLongRun, "-r", "4", "-j", "2", "-db", database, "-latency", latency, vehicleNetwork()}, scratch,
            {{firstRun, signal}});

        EXPECT_EQ(run.exitStatus, signal == SIGINT ? 130 : 143) << run.out << run.err;
        int received = 0;
        for (const std::string& line : run.lines())
            if (line.starts_with("[simulator] " + signalName + " received")) ++received;
        EXPECT_EQ(received, 1) << run.out << run.err;
        EXPECT_TRUE(hasLineStartingWith(run, "[simulator] Run 1 of 4 interrupted by " + signalName + " at "))
            << run.out;
        EXPECT_EQ(run.out.find("(run 2 of"), std::string::npos) << run.out;
        EXPECT_FALSE(hasLineStartingWith(run, "[error]")) << run.out;
        EXPECT_FALSE(std::filesystem::exists(latency));
        EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
        EXPECT_EQ(query(database, "pragma integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
        EXPECT_EQ(query(database, "select id, end_time is not null from run_info"),
                  (std::vector<std::vector<std::string>>{{"1", "1"}}));
        EXPECT_EQ(query(database, "select run_count, simulated_time < 1000 from info"),
                  (std::vector<std::vector<std::string>>{{"1", "1"}}));
    }
}

// The second signal kills the workers and takes their databases, the temporary directory that
// held them and the batch's temporary database along.
TEST(Interrupt, SecondSignalEndsTheWorkersAndTheirFilesToo) {
    Scratch scratch;
    const std::string firstRun = "[simulator] Running [" + vehicleNetwork() + "] for 1,000 second(s) (run 1 of 4)";
    const std::vector<SignalAfterLine> signals = {{firstRun, SIGINT}, {"[simulator] SIGINT received", SIGINT}};

    ProgramRun run = runSimulatorWithSignals({"-t", kLongRun, "-r", "4", "-j", "2", vehicleNetwork()}, scratch, signals);

    EXPECT_EQ(run.exitStatus, 130) << run.out << run.err;
    EXPECT_TRUE(hasLineStartingWith(run, "[simulator] SIGINT received")) << run.out;
    EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
}

}  // namespace
}  // namespace netsim::cli::test
