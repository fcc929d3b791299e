// The report end to end: the runner's -report after runs of the example network, and the
// report program on results databases, checked against the databases with plain queries.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/SimulatorProgram.h"
#include "gtest/gtest.h"
#include "report/ResultsBuilder.h"

namespace netsim::report::test {
namespace {

using cli::test::ProgramRun;
using cli::test::query;
using cli::test::readText;
using cli::test::runProgram;
using cli::test::runSimulator;
using cli::test::Scratch;

// Runs the simulator with -report and the separate report program as child processes. Each test
// then reads the JSON out of the written page and compares its fields with plain SQL counts from
// the same results database. reportData cuts the data element out of the page and single takes one
// value from a query, so every check is a substring search of the JSON. Runner cases cover a
// normal run, a run with discarded jobs and a failed load. Report program cases cover the default
// output beside the database, argument and database faults, and the usage text.
std::string example(const std::string& name) { return std::string(NETSIM_PROJECT) + "/examples/" + name; }

// The JSON the page carries.
std::string reportData(const std::string& report) {
    const std::string page = readText(report);
    const std::string opening = "<script type=\"application/json\" id=\"report-data\">";
    const std::size_t start = page.find(opening);
    // A page without the data element gives an empty string, which the callers assert against.
    if (start == std::string::npos) return "";
    // The JSON ends at the first '</script>' after the opening tag; the JSON's escaping keeps that
    // text out of the data itself.
    const std::size_t end = page.find("</script>", start);
    return page.substr(start + opening.size(), end - start - opening.size());
}

// at throws std::out_of_range when the query returns no row or no column.
std::string single(const std::string& database, const std::string& sql) { return query(database, sql).at(0).at(0); }

TEST(RunnerReport, ExampleNetworkReportAgreesWithItsDatabase) {
    Scratch scratch;
    const std::string database = scratch.file("results.db");
    const std::string report = scratch.file("out/report.html");

    // 0.05 s of simulated time on the example network, with the results kept in database.
    ProgramRun run =
        runSimulator({"-t", "0.05", "-db", database, "-report", report, example("vehicle-network.orvo")}, scratch);

    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    // The report line is the last one the runner prints.
    EXPECT_EQ(run.lines().back(), "[report] Generating report to [" + report + "]");
    const std::string data = reportData(report);
    ASSERT_FALSE(data.empty());
    EXPECT_NE(data.find("\"simulatedTime\":0.05,"), std::string::npos);
    EXPECT_NE(data.find("\"topologyFile\":\"" + example("vehicle-network.orvo") + "\""), std::string::npos);
    // Every job is counted; the Gantt chart embeds those that start in the first 10 ms.
    EXPECT_NE(data.find("\"jobsInTable\":" + single(database, "select count(*) from job") + ","), std::string::npos);
    EXPECT_NE(
        data.find("\"jobsInWindow\":" + single(database, "select count(*) from job where start_time < 0.01") + ","),
        std::string::npos);
    // With nothing in the way every sample of the timer is the unloaded latency.
    const std::string samples =
        single(database,
               "select count(*) from latency l join timer t on t.id = l.timer_id where t.name = "
               "'BrakeCmd ADAS to BRAKE'");
    // All four statistics equal 0.012764 s, so min, mean, p99 and max agree; the count is taken
    // from the database.
    EXPECT_NE(data.find("{\"name\":\"BrakeCmd ADAS to BRAKE\",\"flow\":\"BrakeCmd\",\"from\":\"ADAS\",\"to\":\"BRAKE\","
                        "\"latency\":{\"count\":" +
                        samples + ",\"min\":0.012764,\"mean\":0.012764,\"p99\":0.012764,\"max\":0.012764,"),
              std::string::npos)
        << data.substr(data.find("\"timers\""), 600);
    // One port statistics entry of the brake frame: 4800 bits in 10 frames.
    EXPECT_NE(data.find("{\"resource\":\"ZSW.BRAKE.EI.Tx\",\"flow\":\"BrakeCmdFrame\",\"bits\":4800,\"frames\":10,"),
              std::string::npos);
}

TEST(RunnerReport, DiscardedJobsGiveAReportWithoutGanttChartThatSaysWhy) {
    Scratch scratch;
    const std::string report = scratch.file("report.html");

    // -discard keeps no job rows, and with no -db the results go to a temporary database.
    ProgramRun run =
        runSimulator({"-t", "0.01", "-discard", "-report", report, example("vehicle-network.orvo")}, scratch);

    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const std::string data = reportData(report);
    // trace.present is false and absentReason explains the empty job table.
    EXPECT_NE(data.find("\"trace\":{\"present\":false,\"absentReason\":\"The job table is empty: the run discarded its "
                        "jobs (-discard; a batch of several runs always does), so there is no Gantt chart.\""),
              std::string::npos);
    // The temporary database is gone; the report stays.
    EXPECT_EQ(cli::test::entries(scratch.temporaryDirectory()), std::vector<std::string>{});
}

TEST(RunnerReport, AFailedRunIsReportedWithTheEngineError) {
    Scratch scratch;
    const std::string report = scratch.file("report.html");
    // A topology whose version attribute is 41, which the loader refuses.
    const std::string topology = std::string(NETSIM_PROJECT) + "/tests/cli/data/version41.orvo";

    ProgramRun run = runSimulator({"-report", report, "-experimental", topology}, scratch);

    // The run fails with status 1, yet the report is still generated.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.lines().back(), "[report] Generating report to [" + report + "]");
    const std::string data = reportData(report);
    EXPECT_NE(data.find("\"status\":\"failed\""), std::string::npos);
    // The engine's error reaches the report as a message of kind error for run 1.
    EXPECT_NE(
        data.find("\"messages\":[{\"run\":1,\"kind\":\"error\",\"text\":\"The Network element attribute 'version' "
                  "differ from 40: This version of ORVO Simulator can only read RERURU v40 files\"}]"),
        std::string::npos);
}

TEST(ReportProgram, WritesTheReportBesideTheDatabase) {
    Scratch scratch;
    const std::string database = scratch.file("results.db");
    // Run 1 with two jobs on H2.CPU, starting at 1 ms and 20 ms, closed at 0.1 s of simulated
    // time.
    RunWriter run(database, 1);
    run.job("H2.CPU", "Task", 0.001, 0.002, 6).job("H2.CPU", "Task", 0.02, 0.03, 6);
    run.finish(0.1);

    // The window from 0 to 25 ms holds both jobs.
    ProgramRun program = runProgram(NETSIM_REPORT_PATH, {database, "--window", "0:25ms"}, scratch);

    ASSERT_EQ(program.exitStatus, 0) << program.err;
    ASSERT_EQ(program.lines().size(), 2u);
    // Without -o the report takes the database's name with .html in the same directory.
    EXPECT_EQ(program.lines()[0], "[report] Generating report to [" + scratch.file("results.html") + "]");
    EXPECT_TRUE(program.lines()[1].starts_with("[report] ")) << program.out;
    EXPECT_TRUE(program.lines()[1].ends_with(" KiB, 2 jobs in the Gantt chart")) << program.out;
    // Start times are in nanoseconds: 0.001 s gives 1e+06 and 0.02 s gives 2e+07.
    EXPECT_NE(reportData(scratch.file("results.html")).find("\"startNs\":[1e+06,2e+07]"), std::string::npos);
}

TEST(ReportProgram, FaultsEndWithAnErrorLineAndNoReport) {
    Scratch scratch;
    const std::string database = scratch.file("results.db");
    // The temporary writer closes the run when the statement ends, leaving a database that has run
    // 1 and no jobs.
    RunWriter(database, 1).finish(0.1);
    const std::string missing = scratch.file("missing.db");

    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{missing}, "[error] the results database [" + missing + "] does not exist\n"},
        {{database, "--run", "2", "-o", scratch.file("r.html")},
         "[error] the results database [" + database + "] has no run 2 (its runs: 1)\n"},
        {{database, "--window", "1:0"},
         "[error] --window must be FROM:TO with 0 <= FROM < TO, in seconds or with a unit (s, ms, us, ns), not "
         "[1:0]\n"},
    };
    for (const Case& c : cases) {
        ProgramRun program = runProgram(NETSIM_REPORT_PATH, c.arguments, scratch);
        EXPECT_EQ(program.exitStatus, 1);
        // Each fault writes exactly its error line, with a newline, to standard error.
        EXPECT_EQ(program.err, c.error);
    }
    // None of the cases leaves a report, neither under -o nor beside the database.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("r.html")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("results.html")));

    // With no arguments the program prints its usage and exits with 0.
    ProgramRun usage = runProgram(NETSIM_REPORT_PATH, {}, scratch);
    EXPECT_EQ(usage.exitStatus, 0);
    EXPECT_TRUE(usage.out.starts_with("Usage: netsim-report <results database>")) << usage.out;
}

}  // namespace
}  // namespace netsim::report::test
