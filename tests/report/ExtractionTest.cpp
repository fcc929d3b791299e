// What the report reads from results databases written by the engine's results writer: every
// table, empty tables, several runs, runs that failed, and files that are no results.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "TempDir.h"
#include "gtest/gtest.h"
#include "report/ReportError.h"
#include "report/ResultsBuilder.h"
#include "report/ResultsDatabase.h"
#include "report/ResultsExtractor.h"

namespace netsim::report::test {
namespace {

using netsim::test::TempDir;

// Opens the file and extracts the report data for the request. A default request uses the first 10
// ms window and no selected run. ReportError from either step reaches the caller.
ReportData extract(const std::string& database, const ReportRequest& request = {}) {
    ResultsDatabase file(database);
    return ResultsExtractor(file).extract(request);
}

// The start times of the embedded jobs in trace order, which the tests compare against expected
// lists.
std::vector<double> starts(const JobTrace& trace) {
    std::vector<double> result;
    for (const TraceJob& job : trace.jobs) result.push_back(job.start);
    return result;
}

// The database written by writeEveryTable holds one complete run with seed 7 that fills every
// results table.
TEST(Extraction, OneRunWithEveryTable) {
    TempDir directory;
    const ReportData data = extract(writeEveryTable(directory.file("results.db")));

    EXPECT_EQ(data.topologyFile, "network.orvo");
    ASSERT_TRUE(data.simulatedTime);
    EXPECT_EQ(*data.simulatedTime, 1.0);
    EXPECT_EQ(data.version, 2);
    ASSERT_EQ(data.runs.size(), 1u);
    EXPECT_EQ(data.runs[0].id, 1);
    EXPECT_EQ(data.runs[0].seed, 7);
    EXPECT_EQ(data.runs[0].colourCodes, 8);
    EXPECT_EQ(data.runs[0].status, RunStatus::complete);
    EXPECT_EQ(data.notes, std::vector<std::string>{});

    ASSERT_EQ(data.messages.size(), 2u);
    EXPECT_EQ(data.messages[0].kind, "info");
    EXPECT_EQ(data.messages[0].text, "Port 'H2.P1' speed has been set to 100 Mbit/s");
    EXPECT_EQ(data.messages[1].kind, "warning");
    EXPECT_EQ(data.messages[1].run, 1);

    const JobTrace& trace = data.trace;
    ASSERT_TRUE(trace.present);
    // All 6 job rows of the table belong to the single run.
    EXPECT_EQ(trace.jobsInTable, 6u);
    EXPECT_EQ(trace.jobsOfRun, 6u);
    EXPECT_EQ(trace.resources,
              (std::vector<std::string>{"H2.CPU", "H2.CPU.Counter", "H2.P1.EI.Tx", "H10.CPU", "SW1.P2.EI.Tx"}));
    // The default window is the first 10 ms: the job that straddles its end is in, the
    // counter mark at 11 ms and the receive job at 0.5 s are not.
    EXPECT_EQ(trace.jobsInWindow, 4u);
    // Jobs are listed by start time. The 9.9 ms job starts inside the window and ends after it, so
    // shownTo stays at the window end of 0.01.
    EXPECT_EQ(starts(trace), (std::vector<double>{0.0, 0.0015, 0.0025, 0.0099}));
    EXPECT_EQ(trace.shownTo, 0.01);
    EXPECT_EQ(trace.tasks, (std::vector<std::string>{"EthHwTx AFrame", "EthIfTx", "PduSwTx A"}));
    // Jobs refer to resources and tasks by index. Resource 0 is H2.CPU and resource 4 is
    // SW1.P2.EI.Tx, following the order of trace.resources.
    EXPECT_EQ(trace.jobs[1].resource, 0u);
    EXPECT_EQ(trace.tasks[trace.jobs[1].task], "EthIfTx");
    EXPECT_EQ(trace.jobs[1].end, 0.0025);
    EXPECT_EQ(trace.jobs[3].resource, 4u);
    EXPECT_EQ(trace.jobs[3].colour, 6);
    // Flow names are keyed by the colour code that jobs and port statistics carry: 6 is AFrame and
    // 7 is BFrame.
    EXPECT_EQ(trace.flowNames, (std::map<int64_t, std::string>{{6, "AFrame"}, {7, "BFrame"}}));

    // Bins of 2 ms: the CPU is busy for 1.5 of the first 2 ms and 0.5 of the next; the
    // receive job fills fifty bins from 0.5 s.
    EXPECT_EQ(trace.busyBinWidth, 0.002);
    ASSERT_EQ(trace.busyPercent.size(), 5u);
    // The busy bins cover the whole second, not just the window: 1 s / 2 ms gives 500 bins for
    // each of the 5 resources.
    ASSERT_EQ(trace.busyPercent[0].size(), 500u);
    EXPECT_FLOAT_EQ(trace.busyPercent[0][0], 75.0f);
    EXPECT_FLOAT_EQ(trace.busyPercent[0][1], 25.0f);
    EXPECT_FLOAT_EQ(trace.busyPercent[0][2], 0.0f);
    EXPECT_FLOAT_EQ(trace.busyPercent[2][1], 25.0f);
    for (std::size_t bin = 248; bin < 302; ++bin)
        EXPECT_FLOAT_EQ(trace.busyPercent[3][bin], bin >= 250 && bin < 300 ? 100.0f : 0.0f) << bin;
    // Resource 3 is H10.CPU. Its receive job runs from 0.5 s for 0.1 s, which is exactly bins 250
    // to 299.
    EXPECT_NEAR(trace.busySeconds[3], 0.1, 1e-12);

    // The engine value comes from the utilisation table, and the trace value is derived from job
    // time. BUS1 has only the engine value, and H2.CPU has only the trace value. The 0.2 for
    // H2.CPU is 2 ms of jobs over the 1 s run, as a percentage.
    ASSERT_EQ(data.utilisation.size(), 6u);
    EXPECT_EQ(data.utilisation[0].resource, "BUS1");
    EXPECT_EQ(data.utilisation[0].engine, 12.5);
    EXPECT_FALSE(data.utilisation[0].trace);
    EXPECT_EQ(data.utilisation[1].resource, "H2.CPU");
    EXPECT_FALSE(data.utilisation[1].engine);
    EXPECT_NEAR(*data.utilisation[1].trace, 0.2, 1e-9);

    ASSERT_EQ(data.timers.size(), 2u);
    // A timer without samples is still reported, with a count of 0.
    const TimerReport& empty = data.timers[0];
    EXPECT_EQ(empty.name, "T0 empty");
    EXPECT_EQ(empty.latency.statistics.count, 0u);
    const TimerReport& timer = data.timers[1];
    EXPECT_EQ(timer.name, "T1");
    EXPECT_EQ(timer.flow, "AFlow");
    EXPECT_EQ(timer.from, "H2");
    EXPECT_EQ(timer.to, "H10");
    const SampleStatistics& latency = timer.latency.statistics;
    EXPECT_EQ(latency.count, 3u);
    EXPECT_EQ(latency.min, 1.0);
    // The mean of 1.0, 1.5 and 1.25 is 1.25. With three samples the 99th percentile is the largest
    // one.
    EXPECT_EQ(latency.mean, 1.25);
    EXPECT_EQ(latency.p99, 1.5);
    EXPECT_EQ(latency.max, 1.5);
    // The series keeps the samples in recorded order, and the histogram puts each of the three
    // samples into its own bin.
    EXPECT_EQ(timer.latency.series.values, (std::vector<double>{1.0, 1.5, 1.25}));
    EXPECT_EQ(timer.latency.histogram.counts, (std::vector<uint64_t>{1, 1, 1}));
    // Jitter as in the jitter CSV, without its leading 0: 1 - 1.5 and 1.5 - 1.25.
    const SampleStatistics& jitter = timer.jitter.statistics;
    EXPECT_EQ(timer.jitter.series.values, (std::vector<double>{-0.5, 0.25}));
    EXPECT_EQ(jitter.min, -0.5);
    // The mean of -0.5 and 0.25 is -0.125.
    EXPECT_EQ(jitter.mean, -0.125);
    EXPECT_EQ(jitter.p99, 0.25);

    ASSERT_EQ(data.ports.size(), 3u);
    EXPECT_EQ(data.ports[0].resource, "H2.P1.EI.Tx");
    EXPECT_EQ(data.ports[2].resource, "SW1.P2.EI.Tx");
    EXPECT_EQ(data.ports[2].flow, "BFrame");
    // 960 bits over 2 frames is 480 bits per frame.
    EXPECT_EQ(data.ports[2].bits, 960);
    EXPECT_EQ(data.ports[2].frames, 2);
    EXPECT_EQ(data.ports[2].colour, 7);

    ASSERT_EQ(data.buffers.size(), 1u);
    EXPECT_EQ(data.buffers[0].resource, "SW1.P2.FBM.LoBuf");
    EXPECT_EQ(data.buffers[0].capacityBits, 148480);
    EXPECT_EQ(data.buffers[0].peakPercent, 5.5);
    EXPECT_EQ(data.buffers[0].dropped, 2);
    EXPECT_EQ(data.buffers[0].transmitted, 30);

    // The total counts every dropped row, 2 in the buffer plus 1 at SW1.P2.II, while drops groups
    // them by resource, flow and reason, with the first and last drop times.
    EXPECT_EQ(data.droppedFrames, 3);
    ASSERT_EQ(data.drops.size(), 2u);
    EXPECT_EQ(data.drops[0].resource, "SW1.P2.FBM.LoBuf");
    EXPECT_EQ(data.drops[0].flow, "BFrame");
    EXPECT_EQ(data.drops[0].reason, 1);
    EXPECT_EQ(data.drops[0].count, 2);
    EXPECT_EQ(data.drops[0].first, 0.0031);
    EXPECT_EQ(data.drops[0].last, 0.0035);
    EXPECT_EQ(data.drops[1].resource, "SW1.P2.II");
    EXPECT_EQ(data.drops[1].reason, 2);
    // Bins of 5 ms over the second.
    EXPECT_EQ(data.dropTimeline.binWidth, 0.005);
    // 1 s in 5 ms bins gives 200 bins.
    EXPECT_EQ(data.dropTimeline.bins, 200u);
    // The timeline is keyed by drop reason. Reason 1 has both of its drops, at 3.1 ms and 3.5 ms,
    // in bin 0. Reason 2 has its single drop in bin 100, which covers 0.5 to 0.505 s.
    ASSERT_EQ(data.dropTimeline.counts.size(), 2u);
    EXPECT_EQ(data.dropTimeline.counts.at(1)[0], 2);
    EXPECT_EQ(data.dropTimeline.counts.at(2)[100], 1);
    EXPECT_EQ(std::accumulate(data.dropTimeline.counts.at(2).begin(), data.dropTimeline.counts.at(2).end(), int64_t{0}),
              1);

    ASSERT_EQ(data.counters.size(), 2u);
    EXPECT_EQ(data.counters[0].type, "IPv4");
    EXPECT_EQ(data.counters[0].count, 40);
    EXPECT_EQ(data.counters[1].type, "PTP");
}

// One window request and what the trace must show for it: the starts of the embedded jobs, where
// the shown part ends and how many jobs overlap the window.
struct WindowCase {
    const char* name;
    double from;
    double to;
    std::size_t maxJobs;
    std::vector<double> starts;  // of the embedded jobs
    double shownTo;
    uint64_t inWindow;
};

class Windows : public ::testing::TestWithParam<WindowCase> {};

// Whatever the window, jobsOfRun counts all 6 jobs of the run and the trace rows are still all 5
// resources.
TEST_P(Windows, EmbedTheJobsThatOverlapThemUpToTheLimit) {
    TempDir directory;
    ReportRequest request;
    request.windowFrom = GetParam().from;
    request.windowTo = GetParam().to;
    request.maxJobs = GetParam().maxJobs;

    const JobTrace trace = extract(writeEveryTable(directory.file("results.db")), request).trace;

    EXPECT_EQ(starts(trace), GetParam().starts);
    EXPECT_EQ(trace.shownTo, GetParam().shownTo);
    EXPECT_EQ(trace.jobsInWindow, GetParam().inWindow);
    EXPECT_EQ(trace.jobsOfRun, 6u);
    EXPECT_EQ(trace.resources.size(), 5u) << "the rows are the resources of the whole run";
}

// The cases use the jobs of writeEveryTable, which start at 0, 1.5, 2.5 and 9.9 ms, plus the 11 ms
// counter mark and the receive job from 0.5 s to 0.6 s.
INSTANTIATE_TEST_SUITE_P(Table, Windows,
                         ::testing::Values(
                             // A job that ends inside the window counts; one that starts at its end does not.
                             WindowCase{"EndsInside", 0.0026, 0.0099, 100, {0.0025}, 0.0099, 1},
                             // A job that ends exactly at the window's start does not reach into it.
                             WindowCase{"EndsAtTheStart", 0.0030, 0.004, 100, {}, 0.004, 0},
                             // A job of no length is shown where it happens, even at the window's start.
                             WindowCase{"NoLengthAtTheStart", 0.011, 0.012, 100, {0.011}, 0.012, 1},
                             WindowCase{"SpansTheWindow", 0.55, 0.56, 100, {0.5}, 0.56, 1},
                             // More jobs than the report embeds: the first to start are kept, and the window ends
                             // where the first job left out starts.
                             WindowCase{"CutShort", 0.0, 0.01, 2, {0.0, 0.0015}, 0.0025, 4},
                             WindowCase{"WholeRun", 0.0, 1.0, 100, {0.0, 0.0015, 0.0025, 0.0099, 0.011, 0.5}, 1.0, 6}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// finish with nothing written closes a complete run of 0.5 s whose tables stay empty.
TEST(Extraction, RunWithEmptyTablesHasNoChartData) {
    TempDir directory;
    const std::string database = directory.file("results.db");
    RunWriter(database, 1).finish(0.5);

    const ReportData data = extract(database);

    ASSERT_EQ(data.runs.size(), 1u);
    EXPECT_EQ(data.runs[0].status, RunStatus::complete);
    EXPECT_FALSE(data.trace.present);
    // Without jobs there is no trace. absentReason carries the text the report shows in its place.
    EXPECT_EQ(data.trace.absentReason,
              "The job table is empty: the run discarded its jobs (-discard; a batch of several runs always does), so "
              "there is no Gantt chart.");
    EXPECT_TRUE(data.messages.empty());
    EXPECT_TRUE(data.utilisation.empty());
    EXPECT_TRUE(data.timers.empty());
    EXPECT_TRUE(data.ports.empty());
    EXPECT_TRUE(data.buffers.empty());
    EXPECT_TRUE(data.drops.empty());
    EXPECT_TRUE(data.dropTimeline.counts.empty());
    EXPECT_EQ(data.droppedFrames, 0);
    EXPECT_TRUE(data.counters.empty());
    EXPECT_EQ(data.notes, std::vector<std::string>{});
}

TEST(Extraction, DiscardedJobsLeaveNoGanttChartButEveryOtherResult) {
    TempDir directory;
    const std::string database = directory.file("results.db");
    // With its last argument true, this writer keeps no job row, as jobsInTable 0 below shows.
    // Port statistics are still stored.
    RunWriter run(database, 1, 1, 7, true);
    run.job("H2.CPU", "PduSwTx A", 0.0, 0.001, 6);
    run.sink().savePortStatistics("H2.P1.EI.Tx", "AFrame", 4800, 10, 6);
    run.finish(1.0);

    const ReportData data = extract(database);

    EXPECT_FALSE(data.trace.present);
    EXPECT_EQ(data.trace.jobsInTable, 0u);
    EXPECT_NE(data.trace.absentReason.find("-discard"), std::string::npos);
    ASSERT_EQ(data.ports.size(), 1u);
    EXPECT_EQ(data.ports[0].frames, 10);
}

// A batch of three runs as the runner makes it: jobs discarded, each run its own samples,
// port counts, utilisation and message.
std::string writeBatch(const TempDir& directory) {
    // The three runs get different values for each kind. Frames are 9 + run % 3, so runs 1, 2 and
    // 3 send 10, 11 and 9 frames at 480 bits each. Utilisation is 10, 30 and 30 %, and seeds are
    // 101 to 103.
    const std::string database = directory.file("batch.db");
    const std::vector<std::vector<double>> samples = {{1.0, 2.0}, {4.0}, {2.0, 2.0, 5.0}};
    for (int32_t run = 1; run <= 3; ++run) {
        RunWriter writer(database, run, 3, static_cast<uint32_t>(100 + run), true);
        DatabasePersistence& sink = writer.sink();
        sink.saveLatencies("T1", "AFlow", "H2", "H10", samples[static_cast<std::size_t>(run - 1)]);
        sink.savePortStatistics("H2.P1.EI.Tx", "AFrame", 480 * (9 + run % 3), 9 + run % 3, 6);
        sink.saveUtilization("BUS1", 10.0 * (run == 2 ? 3 : run));
        sink.saveInfoMessage("run " + std::to_string(run));
        writer.finish(1.0);
    }
    return database;
}

// No run is selected, so samples are pooled, ports take the largest frame count (11, from run 2)
// and utilisation the largest value (30).
TEST(Extraction, EveryRunOfABatchPoolsSamplesAndTakesTheGreatestValues) {
    TempDir directory;
    const ReportData data = extract(writeBatch(directory));

    ASSERT_EQ(data.runs.size(), 3u);
    EXPECT_EQ(data.runs[2].seed, 103);
    EXPECT_FALSE(data.selectedRun);
    ASSERT_EQ(data.timers.size(), 1u);
    // Samples run after run; jitter only inside a run: 1 - 2, then 2 - 2 and 2 - 5.
    EXPECT_EQ(data.timers[0].latency.series.values, (std::vector<double>{1.0, 2.0, 4.0, 2.0, 2.0, 5.0}));
    // Run 2's single sample yields no jitter, and the maximum of 5.0 comes from run 3.
    EXPECT_EQ(data.timers[0].jitter.series.values, (std::vector<double>{-1.0, 0.0, -3.0}));
    EXPECT_EQ(data.timers[0].latency.statistics.max, 5.0);
    ASSERT_EQ(data.ports.size(), 1u);
    EXPECT_EQ(data.ports[0].frames, 11);
    ASSERT_EQ(data.utilisation.size(), 1u);
    EXPECT_EQ(data.utilisation[0].engine, 30.0);
    ASSERT_EQ(data.messages.size(), 3u);
    EXPECT_EQ(data.messages[2].text, "run 3");
    EXPECT_EQ(data.messages[2].run, 3);
    // A database with several runs and no selected run gets a note saying the results are
    // combined.
    ASSERT_EQ(data.notes.size(), 1u);
    EXPECT_NE(data.notes[0].find("holds 3 runs"), std::string::npos);
}

// Selecting run 2 limits samples, messages and per-port values to that run, while the run list
// keeps all three.
TEST(Extraction, OneRunOfABatch) {
    TempDir directory;
    ReportRequest request;
    request.run = 2;

    const ReportData data = extract(writeBatch(directory), request);

    EXPECT_EQ(data.selectedRun, 2);
    EXPECT_EQ(data.runs.size(), 3u) << "the summary still lists every run";
    EXPECT_EQ(data.timers[0].latency.series.values, std::vector<double>{4.0});
    // A single sample gives no jitter value.
    EXPECT_EQ(data.timers[0].jitter.statistics.count, 0u);
    EXPECT_EQ(data.ports[0].frames, 11);
    EXPECT_EQ(data.utilisation[0].engine, 30.0);
    ASSERT_EQ(data.messages.size(), 1u);
    EXPECT_EQ(data.messages[0].text, "run 2");
    EXPECT_EQ(data.notes, std::vector<std::string>{});
}

// The error names the missing run and lists the runs that the database does hold.
TEST(Extraction, ARunTheDatabaseDoesNotHoldIsAnError) {
    TempDir directory;
    const std::string database = writeBatch(directory);
    ReportRequest request;
    request.run = 4;
    try {
        extract(database, request);
        FAIL() << "no error";
    } catch (const ReportError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "the results database [" + database + "] has no run 4 (its runs: 1, 2, 3)");
    }
}

// Each run numbers its jobs from the start again, so jobs must be assigned to runs by run and not
// by id. Without --run, the trace shows run 1 and says so in runNote.
TEST(Extraction, JobsOfSeveralRunsAreToldApartByTheirRestartingIds) {
    TempDir directory;
    const std::string database = directory.file("results.db");
    {
        RunWriter run(database, 1, 2);
        run.job("A.CPU", "Task", 0.001, 0.002, 6).job("A.CPU", "Task", 0.003, 0.004, 6);
        run.finish(0.01);
    }
    {
        RunWriter run(database, 2, 2);
        run.job("B.CPU", "Task", 0.005, 0.006, 6);
        run.finish(0.01);
    }

    const ReportData all = extract(database);
    ReportRequest second;
    second.run = 2;
    const ReportData two = extract(database, second);

    EXPECT_EQ(all.trace.resources, std::vector<std::string>{"A.CPU"});
    EXPECT_EQ(starts(all.trace), (std::vector<double>{0.001, 0.003}));
    EXPECT_EQ(all.trace.runNote,
              "The job table holds the jobs of all 2 runs; shown is the trace of run 1. netsim-report --run N "
              "shows another.");
    // jobsInTable counts the rows of both runs, 2 + 1.
    EXPECT_EQ(all.trace.jobsInTable, 3u);
    EXPECT_EQ(two.trace.resources, std::vector<std::string>{"B.CPU"});
    EXPECT_EQ(starts(two.trace), std::vector<double>{0.005});
    EXPECT_EQ(two.trace.jobsOfRun, 1u);
    EXPECT_EQ(two.trace.runNote, "");
}

// Run 1 is finished, run 2 fails after writing a utilisation value, and run 3 is left open without
// an end.
TEST(Extraction, FailedAndUnfinishedRunsAreMarked) {
    TempDir directory;
    const std::string database = directory.file("results.db");
    RunWriter(database, 1, 3).finish(1.0);
    {
        RunWriter failed(database, 2, 3);
        failed.sink().saveUtilization("BUS1", 40.0);
        failed.fail();
    }
    RunWriter(database, 3, 3).abandon();
    ReportRequest request;
    // Messages passed in the request appear with the run they name, as if they had been stored,
    // here for run 2.
    request.extraMessages.push_back({2, "error", "Device 'X' not found"});

    const ReportData data = extract(database, request);

    ASSERT_EQ(data.runs.size(), 3u);
    EXPECT_EQ(data.runs[0].status, RunStatus::complete);
    EXPECT_EQ(data.runs[1].status, RunStatus::failed);
    // A run that was never closed has no end time.
    EXPECT_EQ(data.runs[2].status, RunStatus::unfinished);
    EXPECT_EQ(data.runs[2].ended, "");
    EXPECT_EQ(
        data.notes,
        (std::vector<std::string>{
            "The database holds 3 runs: latency samples and drops of every run are shown together, "
            "and the values per resource and port are the greatest of any run. netsim-report --run N shows one run.",
            "Run 2 did not reach its end: it failed or was stopped, and its results end where it "
            "stopped.",
            "Run 3 was never closed: the program ended during the run, and its results may be "
            "incomplete."}));
    ASSERT_EQ(data.utilisation.size(), 1u);
    // The failed run's utilisation still counts as the greatest value.
    EXPECT_EQ(data.utilisation[0].engine, 40.0);
    ASSERT_EQ(data.messages.size(), 1u);
    EXPECT_EQ(data.messages[0].kind, "error");
    EXPECT_EQ(data.messages[0].run, 2);
    EXPECT_EQ(data.messages[0].text, "Device 'X' not found");
}

// The run fails before finish, so the simulated time stays unset and the trace reaches as far as
// its last job.
TEST(Extraction, ARunThatFailedBeforeItsSummaryReachesAsFarAsItsJobs) {
    TempDir directory;
    const std::string database = directory.file("results.db");
    RunWriter run(database, 1);
    run.job("H2.CPU", "Task", 0.0, 0.003, 6).job("H2.CPU", "Task", 0.005, 0.008, 6);
    run.fail();

    const ReportData data = extract(database);

    EXPECT_FALSE(data.simulatedTime);
    EXPECT_EQ(data.runs[0].status, RunStatus::failed);
    ASSERT_TRUE(data.trace.present);
    // The busy span ends at the last job end, 8 ms.
    EXPECT_EQ(data.trace.busyEnd, 0.008);
    EXPECT_EQ(starts(data.trace), (std::vector<double>{0.0, 0.005}));
    // 6 ms of jobs over the 8 ms busy span gives 75 %.
    EXPECT_NEAR(*data.utilisation[0].trace, 75.0, 1e-9);
}

TEST(Extraction, OddRowsAreReportedNotFatal) {
    TempDir directory;
    const std::string database = writeEveryTable(directory.file("results.db"));
    // Rows no engine writes: times that are no interval, text where numbers belong, a
    // resource without a name, names with markup, huge ids.
    execute(database,
            "insert into job values (7, 1, 1, 0.004, 0.002, 6);"
            "insert into job values (8, 1, 1, 'soon', 'later', 6);"
            "insert into job values (9, 1, 1, 9e999, 9e999, 6);"
            "insert into job values (10, 999, 1, 0.001, 0.002, 6);"
            "insert into job values (11, 9223372036854775807, 123456789, 0.001, 0.002, -5);"
            "insert into active_resource values (77, 'X</script><b>', 0);"
            "insert into job values (12, 77, 1, 0.001, 0.002, 6);"
            "insert into latency values (1, 9e999, 1);"
            "insert into latency values (42, 0.5, 1);"
            "insert into dropped_frame_stat values (999, NULL, NULL, -1.0, 1);");

    // Extraction must cope with every one of these rows without throwing.
    const ReportData data = extract(database);

    // 9e999 is infinite; 'soon' and 'later' read as 0, a job of no length at 0.
    ASSERT_EQ(data.notes.size(), 1u);
    // Job 7 (end before start) and job 9 (infinite) are counted in this single note.
    EXPECT_EQ(data.notes[0],
              "2 jobs were left out of the trace: their times are no interval (not finite, or the end "
              "before the start).");
    // A job whose resource has no row, or has an out-of-range id, gets a placeholder name such as
    // "resource 999". A name containing markup is kept as text.
    EXPECT_NE(std::find(data.trace.resources.begin(), data.trace.resources.end(), "resource 999"),
              data.trace.resources.end());
    EXPECT_NE(std::find(data.trace.resources.begin(), data.trace.resources.end(), "X</script><b>"),
              data.trace.resources.end());
    // A task id without a name is shown as "task" followed by the id.
    EXPECT_NE(std::find(data.trace.tasks.begin(), data.trace.tasks.end(), "task 123456789"), data.trace.tasks.end());
    // The latency row for id 42 adds a third timer, named from its id because there is no timer
    // row for it.
    ASSERT_EQ(data.timers.size(), 3u);
    EXPECT_EQ(data.timers[1].latency.statistics.count, 3u) << "the infinite sample is no measurement";
    EXPECT_EQ(data.timers[2].name, "timer 42 (no name recorded)");
    // The NULL drop row is counted too: 3 from writeEveryTable plus 1.
    EXPECT_EQ(data.droppedFrames, 4);
}

// These are the three ways a file can fail to be a results database: it is missing, it is not
// SQLite, or it is SQLite without any results table.
TEST(Extraction, FilesThatAreNoResultsDatabaseAreErrors) {
    TempDir directory;
    const std::string text = directory.write("notes.db", "this is no database, just some text long enough to read");
    const std::string other = directory.file("other.db");
    execute(other, "create table something (a integer);");
    const std::string missing = directory.file("missing.db");

    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {missing, "the results database [" + missing + "] does not exist"},
        {text, "the results database [" + text +
                   "] could not be read: select count(*) from sqlite_master: file is "
                   "not a database"},
        {other, "the file [" + other + "] is no results database: it has none of the results tables"},
    };
    // ADD_FAILURE rather than FAIL lets the loop go on to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            extract(c.file);
            ADD_FAILURE() << "no error";
        } catch (const ReportError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // Reading a missing path must not leave an empty database behind.
    EXPECT_FALSE(std::filesystem::exists(missing)) << "reading never creates the file";
}

// Only the info table exists. Every other results table is read as empty and named in a note of
// its own, nine notes in all.
TEST(Extraction, MissingTablesReadAsEmptyAndAreNamed) {
    TempDir directory;
    const std::string database = directory.file("partial.db");
    execute(database,
            "create table info (start_time timestamp, end_time timestamp, simulated_time real, run_count integer, "
            "topology_filename text, topology text, version integer not null);"
            "insert into info values ('a', 'b', 2.0, 1, 'n.orvo', '', 2);");

    const ReportData data = extract(database);

    EXPECT_EQ(data.topologyFile, "n.orvo");
    EXPECT_FALSE(data.trace.present);
    EXPECT_EQ(data.trace.absentReason, "The database has no job table, so there is no Gantt chart.");
    EXPECT_EQ(data.notes.size(), 9u);
    EXPECT_EQ(data.notes[0], "The database has no table run_info; its part of the report is empty.");
}

}  // namespace
}  // namespace netsim::report::test
