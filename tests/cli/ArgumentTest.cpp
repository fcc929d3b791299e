// The command line, end to end through the built program: usage, the argument faults with
// their exact lines, and that nothing is run or written after a fault.

#include <string>
#include <vector>

#include "cli/SimulatorProgram.h"
#include "gtest/gtest.h"

namespace netsim::cli::test {
namespace {

// Each fault run logs an empty line, this banner and then its one error line, so any change to the
// banner breaks both parameterised suites below.
const std::string kWelcome = "ORVO Quillmark 1.0.0 - Simulator CLI";

// With no arguments the program prints only the usage text and succeeds. The status is 0, the
// error stream is empty and nothing is created, so a missing topology file is not reported as a
// fault here.
TEST(Usage, NoArgumentsPrintsTheUsageTextAndRunsNothing) {
    Scratch scratch;
    ProgramRun run = runSimulator({}, scratch);

    EXPECT_EQ(run.exitStatus, 0);

    EXPECT_EQ(run.err, "");
    // The usage text is compared line for line, blank lines included, so any rewording of the help
    // has to be repeated here; the last four options come after the notes, not among the other
    // options.
    EXPECT_EQ(run.lines(), (std::vector<std::string>{
                               "",
                               "Usage: simulator.bat [-r <int>] [-t <double] [-discard] [-db <path>] [-jitter <path>] "
                               "[-latency <path>] <orvo file path>",
                               "",
                               "Where",
                               "<orvo file path> --- The file to simulate; must be valid and contain at least one flow",
                               "-t <double> --- Simulated time in seconds [default: 1.0]",
                               "-r <int> --- Run multiple simulations in sequence [default: 1]",
                               "-s <uint32> --- Random generator seed (not availabe when -r has a value greater than 1) "
                               "[default: 0 (random)]",
                               "-discard --- Discard task from the result db (to save space) - this is always the "
                               "case when -r has a value greater than 1 [default: false]",
                               "-experimental --- Don't validate the orvo file [default: false]",
                               "-db <path> --- Where to save the result sqlite database (default: none)",
                               "-jitter <path> --- Where to save jitter CSV (if the result contains jitter data) "
                               "[default: none]",
                               "-latency <path> --- Where to save latency CSV (if the result contains latency data) "
                               "[default: none]",
                               "",
                               "Note! All <path>:s are absolute ie c:\\orvo\\data\\can.orvo",
                               "Note! If a <path> contains spaces, it must be quoted ie \"c:\\orvo\\my "
                               "data\\can.orvo\"",
                               "Note! The <path>:s specified for -db -jitter -latency will be overwritten",
                               "-report <path> --- Where to save the HTML report of the results, with their charts "
                               "(overwritten) [default: none]",
                               "-j [<int>] --- Share the runs of -r among this many worker processes; without <int> "
                               "one per core [default: 1]",
                               "-part <int>[-<int>] --- Run only these runs of the -r runs, into a database of their "
                               "own for -merge [default: all]",
                               "-merge <db>... -db <path> --- Merge the databases of runs of one topology into -db, "
                               "the runs renumbered in this order (-jitter, -latency and -report apply; no <orvo file path>)",
                           }));
    // Only the temporary directory is checked, since no output path was given that could appear
    // anywhere else.
    EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
}

// One row of the fault table: the test name gtest shows, the options placed before the topology
// file, and the exact error line expected.
struct ArgumentFault {
    const char* name;
    std::vector<std::string> options;  // the topology file follows them
    const char* line;
};

// The fixture holds no state; it only ties the parameter type to TEST_P.
class ArgumentFaults : public ::testing::TestWithParam<ArgumentFault> {};

// Each fault must give exactly three output lines, exit with status 1 and write nothing to the
// error stream. It must also leave the scratch root holding only its "tmp" entry, with "tmp"
// itself empty, so no database, CSV or report named in the options was created.
TEST_P(ArgumentFaults, LogTheirLineAndEndWithAFailureStatusBeforeAnythingIsWritten) {
    Scratch scratch;
    std::vector<std::string> arguments = GetParam().options;
    // A "@name" option becomes a path inside the scratch directory, so a run that went on to write
    // that file would show up in the entries checks below; for example "@a.db" becomes the scratch
    // path of a.db.
    for (std::string& argument : arguments)
        if (argument.starts_with("@")) argument = scratch.file(argument.substr(1));
    // The same fixture file always comes last, so rows differ only in their options. For
    // "ValueMissingBeforeTheFile" the command is "-db" followed by this file, and the expected
    // line shows the file is not taken as the value of -db.
    arguments.push_back(fixture("minimal.orvo"));

    // The scratch object is passed too, so the run's files and temporary files land in the
    // directories checked below.
    ProgramRun run = runSimulator(arguments, scratch);

    EXPECT_EQ(run.lines(), (std::vector<std::string>{"", kWelcome, GetParam().line}));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    // For "DuplicatedWithValue" this proves that neither a.db nor b.db exists, even though the
    // first -db was well formed.
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"tmp"});
    EXPECT_EQ(entries(scratch.temporaryDirectory()), std::vector<std::string>{});
}

// "@name" stands for a file of the test's scratch directory.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentFaults,
    ::testing::Values(
        ArgumentFault{"Unknown", {"-x"}, "[error] Unknown argument [-x]"},
        ArgumentFault{"UnknownCaseDiffers", {"-DB", "@a.db"}, "[error] Unknown argument [-DB]"},
        ArgumentFault{"SecondFileBeforeTheLast", {"other.orvo"}, "[error] Unknown argument [other.orvo]"},
        ArgumentFault{"DuplicatedWithValue", {"-db", "@a.db", "-db", "@b.db"}, "[error] Argument [-db] is duplicated"},
        ArgumentFault{"DuplicatedFlag", {"-discard", "-r", "2", "-discard"}, "[error] Argument [-discard] is duplicated"},
        // The last argument is always the file, never an option's value.
        ArgumentFault{"ValueMissingBeforeTheFile", {"-db"}, "[error] Argument [-db] requires a parameter"},
        ArgumentFault{"ValueMissingAfterOthers", {"-t", "2", "-latency"},
                      "[error] Argument [-latency] requires a parameter"},
        ArgumentFault{"ReportWithoutPath", {"-report"}, "[error] Argument [-report] requires a parameter"},
        ArgumentFault{"ReportTwice", {"-report", "@a.html", "-report", "@b.html"},
                      "[error] Argument [-report] is duplicated"},
        ArgumentFault{"RunCountZero", {"-r", "0"}, "[error] \"-r\" must be >= 1"},
        ArgumentFault{"RunCountNegative", {"-r", "-3"}, "[error] \"-r\" must be >= 1"},
        ArgumentFault{"RunCountNotANumber", {"-r", "three"}, "[error] \"-r\" must be an integer"},
        ArgumentFault{"RunCountFraction", {"-r", "1.5"}, "[error] \"-r\" must be an integer"},
        ArgumentFault{"RunCountBeyond32Bits", {"-r", "2147483648"}, "[error] \"-r\" must be an integer"},
        ArgumentFault{"SeedNegative", {"-s", "-1"}, "[error] \"-s\" must be an uint32"},
        ArgumentFault{"SeedBeyond32Bits", {"-s", "4294967296"}, "[error] \"-s\" must be an uint32"},
        ArgumentFault{"SeedNotANumber", {"-s", "0x10"}, "[error] \"-s\" must be an uint32"},
        ArgumentFault{"TimeZero", {"-t", "0"}, "[error] \"-t\" must be >= 0.00000001"},
        ArgumentFault{"TimeJustBelowMinimum", {"-t", "9.99e-9"}, "[error] \"-t\" must be >= 0.00000001"},
        ArgumentFault{"TimeNegative", {"-t", "-1"}, "[error] \"-t\" must be >= 0.00000001"},
        ArgumentFault{"TimeNotANumber", {"-t", "1s"}, "[error] \"-t\" must be a double"},
        ArgumentFault{"TimeInfinite", {"-t", "inf"}, "[error] \"-t\" must be a double"},
        ArgumentFault{"TimeUndefined", {"-t", "nan"}, "[error] \"-t\" must be a double"},
        // An option takes the next argument as its value, whatever it looks like.
        ArgumentFault{"OptionAsValue", {"-r", "-t", "5"}, "[error] \"-r\" must be an integer"},
        // Read from the first argument on: the first fault is the one reported.
        ArgumentFault{"FirstFaultWins", {"-r", "0", "-x"}, "[error] \"-r\" must be >= 1"},
        ArgumentFault{"StructureBeforeLaterValues", {"-x", "-r", "0"}, "[error] Unknown argument [-x]"},
        ArgumentFault{"WorkersZero", {"-j", "0"}, "[error] \"-j\" must be >= 1"},
        ArgumentFault{"WorkersNotANumber", {"-j", "two"}, "[error] \"-j\" must be an integer"},
        ArgumentFault{"WorkersBeyondTheLimit", {"-j", "1025"}, "[error] \"-j\" must be <= 1024"},
        ArgumentFault{"WorkersDuplicated", {"-j", "-j", "2"}, "[error] Argument [-j] is duplicated"},
        ArgumentFault{"PartBeyondASingleRun", {"-part", "2"}, "[error] \"-part\" must lie within 1-1"},
        ArgumentFault{"PartBeyondTheRuns", {"-part", "3-5", "-r", "4"}, "[error] \"-part\" must lie within 1-4"},
        ArgumentFault{"PartBackwards", {"-r", "4", "-part", "3-2"}, "[error] \"-part\" must lie within 1-4"},
        ArgumentFault{"PartFromZero", {"-r", "4", "-part", "0-2"}, "[error] \"-part\" must lie within 1-4"},
        ArgumentFault{"PartNotARange", {"-r", "4", "-part", "2-"}, "[error] \"-part\" must be <int> or <int>-<int>"},
        ArgumentFault{"PartNotANumber", {"-r", "4", "-part", "one"},
                      "[error] \"-part\" must be <int> or <int>-<int>"}),
    [](const ::testing::TestParamInfo<ArgumentFault>& info) { return std::string(info.param.name); });

// A row of the merge table. Unlike ArgumentFault, its arguments are the whole command line and no
// topology file is appended.
struct MergeArgumentFault {
    const char* name;
    std::vector<std::string> arguments;  // "@name": a file of the scratch directory
    const char* line;
};

// A separate fixture is needed because the row type and the way the command line is built both
// differ from the topology suite.
class MergeArgumentFaults : public ::testing::TestWithParam<MergeArgumentFault> {};

// With -merge there is no topology file: every argument is an option or a part.
TEST_P(MergeArgumentFaults, LogTheirLineAndEndWithAFailureStatusBeforeAnythingIsWritten) {
    Scratch scratch;
    std::vector<std::string> arguments = GetParam().arguments;
    // The same "@" replacement as above, so "@out.db" and "@a.db" turn into scratch paths that the
    // entries check below can catch.
    for (std::string& argument : arguments)
        if (argument.starts_with("@")) argument = scratch.file(argument.substr(1));

    // No topology file is added, so an argument that is neither an option nor a part, such as
    // "x.db" in the last row, is reported as unknown.
    ProgramRun run = runSimulator(arguments, scratch);

    EXPECT_EQ(run.lines(), (std::vector<std::string>{"", kWelcome, GetParam().line}));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    // Here only the scratch root is checked, and it must hold just "tmp", so no merged database
    // named by -db was written.
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"tmp"});
}

// The rows cover a missing part list whether -merge comes first or last, a missing -db or its
// path, the run options -r and -j, repeated -merge or -db, and an unknown argument before -merge.
// In "WorkerOption" a bare -j, whose count is optional, is reported as not applying to -merge. In
// "OutputTwice" the second -db counts as a duplicate even though the parts lie between the two.
// The lambda turns each row's name into the gtest test name.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeArgumentFaults,
    ::testing::Values(
        MergeArgumentFault{"NoPart", {"-merge", "-db", "@out.db"}, "[error] Argument [-merge] requires a parameter"},
        MergeArgumentFault{"NoPartAtTheEnd", {"-db", "@out.db", "-merge"},
                           "[error] Argument [-merge] requires a parameter"},
        MergeArgumentFault{"NoOutput", {"-merge", "@a.db", "@b.db"},
                           "[error] Argument [-merge] needs -db <path> for the merged database"},
        MergeArgumentFault{"OutputWithoutPath", {"-merge", "@a.db", "-db"},
                           "[error] Argument [-db] requires a parameter"},
        MergeArgumentFault{"RunOption", {"-merge", "@a.db", "-r", "2", "-db", "@out.db"},
                           "[error] Argument [-r] does not apply to -merge"},
        MergeArgumentFault{"WorkerOption", {"-j", "-merge", "@a.db", "-db", "@out.db"},
                           "[error] Argument [-j] does not apply to -merge"},
        MergeArgumentFault{"MergeTwice", {"-merge", "@a.db", "-merge", "@b.db", "-db", "@out.db"},
                           "[error] Argument [-merge] is duplicated"},
        MergeArgumentFault{"OutputTwice", {"-db", "@out.db", "-merge", "@a.db", "-db", "@other.db"},
                           "[error] Argument [-db] is duplicated"},
        MergeArgumentFault{"UnknownBeforeTheParts", {"x.db", "-merge", "@a.db", "-db", "@out.db"},
                           "[error] Unknown argument [x.db]"}),
    [](const ::testing::TestParamInfo<MergeArgumentFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace netsim::cli::test
