// Preparing the output files, end to end: the faults that stop the runner before any run,
// and their order (database, jitter, latency, report).

#include <filesystem>
#include <string>
#include <vector>

#include "cli/SimulatorProgram.h"
#include "gtest/gtest.h"

namespace netsim::cli::test {
namespace {

// The banner every run prints after an empty first line; the first test expects exactly these
// lines of output, ending in the error.
const std::string kWelcome = "ORVO Quillmark 1.0.0 - Simulator CLI";

// A regular file named "plain" stands where the database's parent directory would go, so that
// directory cannot be created and the run ends with status 1 and nothing on standard error.
TEST(OutputFiles, ParentThatIsAFileCannotBeCreated) {
    Scratch scratch;
    scratch.write("plain", "not a directory");
    const std::string database = scratch.file("plain/results.db");

    ProgramRun run = runSimulator({"-db", database, "-experimental", fixture("minimal.orvo")}, scratch);

    EXPECT_EQ(run.lines(), (std::vector<std::string>{
                               "", kWelcome,
                               "[error] the parent directory for -db file [" + database + "] could not be created"}));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
}

// Two directory levels are missing. The expected error and the absent "one" show that the runner
// tries to create only the file's immediate parent, never the whole chain.
TEST(OutputFiles, OnlyOneMissingDirectoryLevelIsCreated) {
    Scratch scratch;
    const std::string jitter = scratch.file("one/two/jitter.csv");

    ProgramRun run = runSimulator({"-jitter", jitter, "-experimental", fixture("minimal.orvo")}, scratch);

    EXPECT_EQ(run.lines().back(), "[error] the parent directory for -jitter file [" + jitter + "] could not be created");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("one")));
}

// A directory stands where the latency file goes. Removing the old output fails on it, and the
// directory must still be there afterwards.
TEST(OutputFiles, ADirectoryInTheFilesPlaceIsNotDeleted) {
    Scratch scratch;
    std::filesystem::create_directory(scratch.file("latency.csv"));

    ProgramRun run =
        runSimulator({"-latency", scratch.file("latency.csv"), "-experimental", fixture("minimal.orvo")}, scratch);

    EXPECT_EQ(run.lines().back(), "[error] the -latency file [" + scratch.file("latency.csv") + "] could not be deleted");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file("latency.csv")));
}

// The database can be prepared (its old file is deleted), the jitter file cannot (its parent is a
// file), and the latency file would fail too (a directory is in its place).
TEST(OutputFiles, ArePreparedDatabaseFirstThenJitterThenLatency) {
    Scratch scratch;
    const std::string database = scratch.write("old.db", "previous results");
    std::filesystem::create_directory(scratch.file("latency.csv"));
    scratch.write("blocked", "a file where a directory is needed");

    // Given in the opposite order on the command line.
    ProgramRun run = runSimulator({"-latency", scratch.file("latency.csv"), "-jitter", scratch.file("blocked/j.csv"),
                                   "-db", database, "-experimental", fixture("minimal.orvo")},
                                  scratch);

    EXPECT_EQ(run.lines().back(),
              "[error] the parent directory for -jitter file [" + scratch.file("blocked/j.csv") + "] could not be created");
    // The deleted database proves it was prepared before the jitter failure; the surviving latency
    // directory proves latency was never reached.
    EXPECT_FALSE(std::filesystem::exists(database));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file("latency.csv")));
}

// An old latency file that can be prepared and a report whose parent is a plain file: the report
// must be tried last.
TEST(OutputFiles, TheReportComesLastAndIsPreparedLikeTheOthers) {
    Scratch scratch;
    const std::string latency = scratch.write("latency.csv", "previous samples");
    scratch.write("plain", "not a directory");
    const std::string report = scratch.file("plain/report.html");

    ProgramRun run = runSimulator({"-report", report, "-latency", latency, "-experimental", fixture("minimal.orvo")},
                                  scratch);

    EXPECT_EQ(run.lines().back(), "[error] the parent directory for -report file [" + report + "] could not be created");
    EXPECT_EQ(run.exitStatus, 1);
    // The old latency file is gone, so latency was prepared before the report's failure stopped
    // the run.
    EXPECT_FALSE(std::filesystem::exists(latency)) << "the files before it were prepared";
}

// Unlike the tests above, no -experimental is given, and the run fails with status 1.
TEST(OutputFiles, AreNotTouchedWhenTheTopologyFileFailsItsChecks) {
    Scratch scratch;
    const std::string database = scratch.write("old.db", "previous results");

    ProgramRun run = runSimulator({"-db", database, fixture("minimal.orvo")}, scratch);

    EXPECT_EQ(run.exitStatus, 1);

    EXPECT_EQ(run.err, "");
    // The old database keeps its content: no output file is prepared before the topology is
    // accepted.
    EXPECT_EQ(readText(database), "previous results");
}

}  // namespace
}  // namespace netsim::cli::test
