// Batches shared among worker processes (-j), end to end: the database and the CSV files equal
// those of the same batch run in one process, a failing worker ends the batch as a failing run
// does, and nothing is left in the temporary directory.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ResultsComparison.h"
#include "cli/ParallelBatch.h"
#include "cli/SimulatorProgram.h"
#include "gtest/gtest.h"

namespace netsim::cli::test {
namespace {

const std::string kWelcome = "ORVO Quillmark 1.0.0 - Simulator CLI";

std::string vehicleNetwork() { return std::string(NETSIM_EXAMPLES) + "/vehicle-network.orvo"; }

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct ShareCase {
    const char* name;
    int runs;
    std::vector<std::string> workers;  // the -j option and its value, if any
    int processes;                     // the worker processes the batch is shared among; 0: one per core
};

// Each case against the same batch in one process: every table, row by row, the CSV files byte
// by byte. The vehicle network draws its IPDU offsets from the seed, so the latencies differ from
// run to run and a run in the wrong place or with the wrong seed shows.
TEST(ParallelBatch, EqualsTheBatchOfOneProcess) {
    const ShareCase cases[] = {
        {"even shares", 4, {"-j", "2"}, 2},
        {"uneven shares", 5, {"-j", "2"}, 2},
        {"fewer runs than workers", 3, {"-j", "8"}, 3},
        {"-j alone: every core, at most one per run", 2, {"-j"}, 0},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string topology = vehicleNetwork();
        const std::string runs = std::to_string(c.runs);
        auto batch = [&](const std::string& name, const std::vector<std::string>& workers) {
            std::vector<std::string> arguments = {"-r", runs, "-s", "7", "-t", "0.25"};
            arguments.insert(arguments.end(), workers.begin(), workers.end());
            arguments.insert(arguments.end(), {"-db", scratch.file(name + ".db"), "-latency",
                                               scratch.file(name + "-latency.csv"), "-jitter",
                                               scratch.file(name + "-jitter.csv"), topology});
            return runSimulator(arguments, scratch);
        };

        ProgramRun single = batch("single", {});
        ProgramRun shared = batch("shared", c.workers);

        ASSERT_EQ(single.exitStatus, 0) << single.out;
        EXPECT_EQ(shared.exitStatus, 0) << shared.out;
        EXPECT_EQ(shared.err, "");
        // The same lines, the runs' in the order the workers came to them.
        const int processes = c.processes > 0 ? c.processes : std::min(ParallelBatch::everyCore(), c.runs);
        std::vector<std::string> expected = {"", kWelcome, "[db] Generating db to [" + scratch.file("shared.db") + "]"};
        // One process runs the batch itself.
        if (processes > 1)
            expected.push_back("[simulator] Running runs 1 to " + runs + " of " + runs + " in " +
                               std::to_string(processes) + " worker processes");
        for (int run = 1; run <= c.runs; ++run)
            expected.push_back("[simulator] Running [" + topology + "] for 0.25 second(s) (run " +
                               std::to_string(run) + " of " + runs + ")");
        expected.push_back("[csv] Generating jitter CSV to [" + scratch.file("shared-jitter.csv") + "]");
        expected.push_back("[csv] Generating latency CSV to [" + scratch.file("shared-latency.csv") + "]");
        EXPECT_EQ(sorted(shared.lines()), sorted(expected));

        EXPECT_EQ(netsim::test::compareResults(scratch.file("single.db"), scratch.file("shared.db")), "");
        EXPECT_EQ(readText(scratch.file("shared-latency.csv")), readText(scratch.file("single-latency.csv")));
        EXPECT_EQ(readText(scratch.file("shared-jitter.csv")), readText(scratch.file("single-jitter.csv")));
        EXPECT_FALSE(readText(scratch.file("single-latency.csv")).empty());
        EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
    }
}

// Without -s the batch draws one seed and gives every run its own seed from it, in the workers
// as in one process.
TEST(ParallelBatch, WithoutASeedEveryRunHasADistinctSeed) {
    Scratch scratch;
    const std::string database = scratch.file("out.db");

    ProgramRun run = runSimulator({"-r", "4", "-j", "2", "-t", "0.1", "-db", database, vehicleNetwork()}, scratch);

    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    auto runs = query(database, "select id, seed from run_info order by rowid");
    ASSERT_EQ(runs.size(), 4u);
    std::set<std::string> seeds;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i][0], std::to_string(i + 1));
        EXPECT_NE(runs[i][1], "0");
        seeds.insert(runs[i][1]);
    }
    EXPECT_EQ(seeds.size(), 4u);
    EXPECT_EQ(query(database, "select run_count from info"), (std::vector<std::vector<std::string>>{{"4"}}));
}

// An engine error ends the batch after the failing run, as in one process: the database holds the
// runs up to it (here the first, closed by the failed load), no CSV file is written, and the
// status is 1.
TEST(ParallelBatch, FailingWorkerEndsTheBatchAsAFailingRunDoes) {
    Scratch scratch;
    // Accepted by the runner without validation; the engine reads version 40 only.
    const std::string topology = fixture("version41.orvo");
    auto batch = [&](const std::string& name, const std::vector<std::string>& workers) {
        std::vector<std::string> arguments = {"-r", "4", "-s", "3", "-experimental"};
        arguments.insert(arguments.end(), workers.begin(), workers.end());
        arguments.insert(arguments.end(),
                         {"-db", scratch.file(name + ".db"), "-latency", scratch.file(name + ".csv"), topology});
        return runSimulator(arguments, scratch);
    };
    const std::string engineError =
        "[error] The Network element attribute 'version' differ from 40: This version of ORVO Simulator can only "
        "read RERURU v40 files";

    ProgramRun single = batch("single", {});
    ProgramRun shared = batch("shared", {"-j", "2"});

    ASSERT_EQ(single.exitStatus, 1);
    EXPECT_EQ(shared.exitStatus, 1) << shared.out;
    std::vector<std::string> lines = shared.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), engineError), lines.end()) << shared.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[simulator] Running [" + topology + "] for 1 second(s) (run 1 of 4)"),
              lines.end());
    EXPECT_EQ(netsim::test::compareResults(scratch.file("single.db"), scratch.file("shared.db")), "");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("shared.csv")));
    EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
}

}  // namespace
}  // namespace netsim::cli::test
