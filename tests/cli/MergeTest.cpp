// Merging results databases with -merge, end to end: parts of a batch (-part) merge into the
// batch's own database, and a part that is missing, damaged or of another kind is refused with
// its message while the output stays as it was.

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ResultsComparison.h"
#include "cli/SimulatorProgram.h"
#include "gtest/gtest.h"

namespace netsim::cli::test {
namespace {

// In tests that compare the whole output, this is expected as the second line, after an empty
// first line.
const std::string kWelcome = "ORVO Quillmark 1.0.0 - Simulator CLI";

std::string vehicleNetwork() { return std::string(NETSIM_EXAMPLES) + "/vehicle-network.orvo"; }

// A batch of five runs and three parts of it: runs 1-2, 3 and 4-5, each in a database of its
// own, made once for all the tests here.
class Merge : public ::testing::Test {
protected:
    // Runs once before the suite's tests. All runs share seed 11 and 0.2 simulated seconds, so
    // each part should hold exactly the matching runs of whole.db.
    static void SetUpTestSuite() {
        // Allocated on the heap so the static fixture lives across every test of the suite;
        // TearDownTestSuite frees it.
        parts_ = new Scratch;
        const std::vector<std::string> batch = {"-r", "5", "-s", "11", "-t", "0.2"};
        // Appends -db and then the topology, so the topology is always the last argument. An
        // ASSERT_EQ failure returns only from this lambda, so the remaining databases are still
        // made.
        auto make = [](std::vector<std::string> arguments, const std::string& database,
                       const std::string& topology = vehicleNetwork()) {
            arguments.insert(arguments.end(), {"-db", parts_->file(database), topology});
            ProgramRun run = runSimulator(arguments, *parts_);
            ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        };
        std::vector<std::string> whole = batch;
        whole.insert(whole.end(), {"-latency", parts_->file("whole.csv")});
        make(whole, "whole.db");
        // The ranges 1-2, 3 and 4-5 cover runs 1 to 5 once each, which is why merging all three
        // must reproduce whole.db.
        for (const auto& [range, name] : {std::pair{"1-2", "a.db"}, {"3", "b.db"}, {"4-5", "c.db"}}) {
            std::vector<std::string> part = batch;
            part.insert(part.end(), {"-part", range});
            make(part, name);
        }
        // Two runs on a different topology; only the test that refuses a part of another topology
        // uses it.
        make({"-r", "2", "-s", "11", "-t", "0.2", "-experimental"}, "minimal.db", fixture("minimal.orvo"));
    }
    static void TearDownTestSuite() { delete parts_; }

    static std::string part(const std::string& name) { return parts_->file(name); }

    // Per-test scratch for outputs, so merged files of one test never meet those of another.
    Scratch scratch_;
    static Scratch* parts_;
};

Scratch* Merge::parts_ = nullptr;

// The merge job of a cluster batch is where its report is best written: it has every run.
TEST_F(Merge, TheMergedDatabaseGetsItsReport) {
    const std::string output = scratch_.file("merged.db");
    const std::string report = scratch_.file("merged.html");

    // Parts a and c hold runs 1-2 and 4-5, leaving a gap where run 3 would be, yet the merge still
    // succeeds and writes a report.
    ProgramRun run = runSimulator({"-merge", part("a.db"), part("c.db"), "-db", output, "-report", report}, scratch_);

    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    // The report line must be the very last line of output.
    EXPECT_EQ(run.lines().back(), "[report] Generating report to [" + report + "]");
    const std::string html = readText(report);
    EXPECT_NE(html.find("<html"), std::string::npos);
    EXPECT_NE(html.find("vehicle-network.orvo"), std::string::npos);
}

TEST_F(Merge, PartsOfABatchMergeIntoTheBatchsDatabase) {
    // The output gets a directory of its own, so the later listing shows only what the merge left
    // there.
    const std::string output = scratch_.file("out/merged.db");
    const std::string latency = scratch_.file("merged.csv");

    ProgramRun run = runSimulator(
        {"-merge", part("a.db"), part("b.db"), part("c.db"), "-db", output, "-latency", latency}, scratch_);

    // The numbering continues from part to part: b's single run becomes run 3, which is why it
    // reads "as run 3" and not "as runs".
    EXPECT_EQ(run.lines(), (std::vector<std::string>{
                               "",
                               kWelcome,
                               "[db] Generating db to [" + output + "]",
                               "[db] Merging [" + part("a.db") + "] as runs 1 to 2",
                               "[db] Merging [" + part("b.db") + "] as run 3",
                               "[db] Merging [" + part("c.db") + "] as runs 4 to 5",
                               "[csv] Generating latency CSV to [" + latency + "]",
                           }));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    // An empty result means no difference was found between the merged database and the one the
    // whole batch wrote.
    EXPECT_EQ(netsim::test::compareResults(part("whole.db"), output), "");
    EXPECT_EQ(readText(latency), readText(part("whole.csv")));
    // Nothing beside the merged file: its temporary name is gone.
    EXPECT_EQ(entries(scratch_.path() / "out"), std::vector<std::string>{"merged.db"});
    // Readable as widely as the parts the writer made.
    EXPECT_EQ(std::filesystem::status(output).permissions(), std::filesystem::status(part("a.db")).permissions());
}

TEST_F(Merge, TheOrderGivenIsTheOrderOfTheRuns) {
    const std::string output = scratch_.file("merged.db");

    ProgramRun run = runSimulator({"-merge", part("c.db"), part("a.db"), "-db", output}, scratch_);

    ASSERT_EQ(run.exitStatus, 0) << run.out;
    // Orders by id, so the seeds come out in run order.
    const auto seeds = [](const std::string& database) {
        return query(database, "select seed from run_info order by id");
    };
    // With c first, the output's runs 1-2 should carry c's runs 4 and 5, and runs 3-4 a's runs 1
    // and 2.
    auto expected = seeds(part("c.db"));
    for (const auto& seed : seeds(part("a.db"))) expected.push_back(seed);
    EXPECT_EQ(seeds(output), expected);
    // Ids are renumbered 1 to 4 in the order rows were inserted.
    EXPECT_EQ(query(output, "select id from run_info order by rowid"),
              (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}, {"4"}}));
    EXPECT_EQ(query(output, "select run_count from info"), (std::vector<std::vector<std::string>>{{"4"}}));
    // Every run's rows carry its new number.
    EXPECT_EQ(query(output, "select count(distinct run_id), min(run_id), max(run_id) from latency"),
              (std::vector<std::vector<std::string>>{{"4", "1", "4"}}));
}

struct Refusal {
    const char* name;
    const char* sql;  // changes a copy of part a.db; empty: the part is the file below
    const char* file;  // a file in place of the part: "missing", "text", "truncated"
    const char* message;  // after "[error] the results database [<part>] "
};

// The output existed before with content of its own; a refused merge leaves it as it was and
// nothing beside it.
TEST_F(Merge, RefusedPartLeavesTheOutputAsItWas) {
    // "@b.db" is replaced by b.db's path. b is merged first, so it is the part whose topology the
    // later part is compared against.
    const Refusal refusals[] = {
        {"missing", "", "missing", "does not exist"},
        {"not SQLite", "", "text", "could not be merged: file is not a database"},
        {"truncated", "", "truncated", "could not be merged: database disk image is malformed"},
        {"table dropped", "drop table packet_counter", "", "has another schema: no table [packet_counter]"},
        {"table of another shape", "drop table message; create table message (run_id integer, text text)", "",
         "has another schema: table [message] differs"},
        {"table unknown", "create table extra (x)", "", "has another schema: unknown table [extra]"},
        {"another version", "update info set version = 3", "",
         "has results version 3; this program merges version 2"},
        {"another topology", "update info set topology = topology || ' '", "",
         "holds another topology than [@b.db]"},
        {"no run", "delete from run_info", "", "holds no run"},
        {"runs numbered with a gap", "update run_info set id = 3 where id = 2", "",
         "is damaged: its runs are not numbered 1 to 2"},
        {"row of an unknown run", "update latency set run_id = 7 where rowid = 1", "",
         "is damaged: rows of [latency] refer to runs beyond 2 or to names it lacks"},
        {"row of an unknown resource", "update utilization set active_resource_id = 999 where rowid = 1", "",
         "is damaged: rows of [utilization] refer to runs beyond 2 or to names it lacks"},
        {"name given twice", "insert into timer (id, name) select max(id) + 1, min(name) from timer", "",
         "is damaged: the timer [BrakeCmd ADAS to BRAKE] has two ids"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string output = scratch.file("out/merged.db");
        std::filesystem::create_directories(scratch.path() / "out");
        // Gives the output known prior content, so a refused merge can be shown to leave it
        // untouched.
        std::ofstream(output) << "the results of before";
        std::string refused;
        // An empty sql string means the file field decides the case.
        if (*c.sql != '\0') {
            refused = scratch.file("changed.db");
            std::filesystem::copy_file(part("a.db"), refused);
            sqlite3* connection = nullptr;
            sqlite3_open(refused.c_str(), &connection);
            // If the SQL fails, the ASSERT ends the whole test, since a part that was not changed
            // would make the expected refusal meaningless.
            ASSERT_EQ(sqlite3_exec(connection, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(connection);
            // Closed before the program runs, so the changes are already in the file.
            sqlite3_close(connection);
        } else if (std::string(c.file) == "missing") {
            // A path inside the scratch area that is never written.
            refused = scratch.file("missing.db");
        } else if (std::string(c.file) == "text") {
            refused = scratch.write("text.db", "no database at all\n");
        } else {
            const std::string whole = readText(part("a.db"));
            // Keeps only the first half of a.db's bytes.
            refused = scratch.write("truncated.db", whole.substr(0, whole.size() / 2));
        }

        // b.db is merged before the refused part, so the refusal comes after one part has already
        // been merged.
        ProgramRun run = runSimulator({"-merge", part("b.db"), refused, "-db", output}, scratch);

        std::string message = c.message;
        // 5 is the length of "@b.db".
        if (auto at = message.find("@b.db"); at != std::string::npos) message.replace(at, 5, part("b.db"));
        EXPECT_EQ(run.lines(), (std::vector<std::string>{
                                   "",
                                   kWelcome,
                                   "[db] Generating db to [" + output + "]",
                                   "[db] Merging [" + part("b.db") + "] as run 1",
                                   "[error] the results database [" + refused + "] " + message,
                               }));
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(readText(output), "the results of before");
        // No temporary file is left beside the output after the refusal.
        EXPECT_EQ(entries(scratch.path() / "out"), std::vector<std::string>{"merged.db"});
    }
}

TEST_F(Merge, PartOfAnotherTopologyIsRefused) {
    const std::string output = scratch_.file("merged.db");

    // The merge names the first part, a.db, as the topology the second part must match.
    ProgramRun run = runSimulator({"-merge", part("a.db"), part("minimal.db"), "-db", output}, scratch_);

    EXPECT_EQ(run.lines().back(), "[error] the results database [" + part("minimal.db") +
                                      "] holds another topology than [" + part("a.db") + "]");
    EXPECT_EQ(run.exitStatus, 1);
    // The output did not exist before the merge and must still not exist after the refusal.
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace netsim::cli::test
