#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RunSummary.h"
#include "cli/SimulatorProgram.h"

namespace netsim::test {
namespace {

using cli::test::query;
using cli::test::runSimulator;
using cli::test::Scratch;

struct RegressionCase {
    const char* name;      // the summary is data/<name>.summary
    const char* topology;  // relative to the project
    const char* seconds;
};

// Every run here must stay as it is; scripts/update-run-summaries.sh rewrites the summaries
// when a change is meant to alter results, and the diff shows what it altered.
const RegressionCase kCases[] = {
    {"vehicle-network", "examples/vehicle-network.orvo", "1.0"},
    {"stream-policing", "examples/stream-policing.orvo", "1.0"},
    {"frer-redundant-paths", "examples/frer-redundant-paths.orvo", "1.0"},
    {"camera-replay", "examples/camera-replay.orvo", "1.0"},
    {"gptp-network", "examples/gptp-network.orvo", "1.0"},
    {"link-failure", "examples/link-failure.orvo", "1.0"},
    {"packet-counters", "examples/packet-counters.orvo", "1.0"},
    {"reference-f16", "tests/regression/data/reference-f16.orvo", "1.0"},
    {"camera-to-cloud", "examples/camera-to-cloud.orvo", "1.0"},
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WholeRun : public ::testing::TestWithParam<RegressionCase> {};

TEST_P(WholeRun, SummaryIsUnchanged) {
    const RegressionCase& c = GetParam();
    Scratch scratch;
    std::string database = scratch.file("results.db");
    // The examples find the capture files beside them.
    auto run = runSimulator({"-t", c.seconds, "-s", "1", "-db", database,
                             std::string(NETSIM_PROJECT) + "/" + c.topology},
                            scratch, {{"ORVO_CAPTURE_PATH", std::string(NETSIM_PROJECT) + "/examples"}});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    std::string expected = readFile(std::string(NETSIM_PROJECT) + "/tests/regression/data/" + c.name + ".summary");
    ASSERT_FALSE(expected.empty()) << "no summary for " << c.name;
    EXPECT_EQ(compareSummaries(expected, summarizeRun(database), 1e-9), "");
}

INSTANTIATE_TEST_SUITE_P(Examples, WholeRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RegressionCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// Nothing queues in the reference network at 16 flows: every sample of flow 0's timers is
// its unloaded latency, four hops of 118-byte frames at 100 Mbit/s, 3 us ingress delay and
// 10 ns fabric per switch.
TEST(ReferenceNetwork, FlowZeroHasItsUnloadedLatencyInEverySample) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    auto run = runSimulator({"-t", "1.0", "-discard", "-db", database,
                             std::string(NETSIM_PROJECT) + "/tests/regression/data/reference-f16.orvo"},
                            scratch);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    auto timers = query(database,
                        "select t.name, count(l.latency_time), min(l.latency_time), max(l.latency_time) "
                        "from timer t join latency l on l.timer_id = t.id group by t.id order by t.id");
    ASSERT_EQ(timers.size(), 4u);
    for (const auto& row : timers) {
        SCOPED_TRACE(row[0]);
        double expected = row[0] == "F0 over 3 switches" ? 0.042152 : 0.014050;
        EXPECT_GT(std::stoi(row[1]), 900);
        EXPECT_NEAR(std::stod(row[2]), expected, 1e-9);
        EXPECT_NEAR(std::stod(row[3]), expected, 1e-9);
    }
}

// The backbone is cut at 0.5 s, when the radar's producer starts its 51st object list: the 50
// sent before arrive in 59.048 us each (two 2 us CPU jobs, 43.04 us at 100 Mbit/s, 3 us
// ingress, 4.304 us twice at 1 Gbit/s, 0.3 us ingress, fabric and propagation), every later
// one is lost at FZ's backbone port when its transmission there ends, and the warnings, which
// never cross the backbone, keep their latency.
TEST(LinkFailureExample, SamplesStopAndEveryLaterFrameIsADrop) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    auto run = runSimulator({"-t", "1.0", "-s", "1", "-db", database,
                             std::string(NETSIM_PROJECT) + "/examples/link-failure.orvo"},
                            scratch);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(query(database, "select message_text from message"),
              (std::vector<std::vector<std::string>>{
                  {"t = 500 ms: Link 'L_BACKBONE' disconnected from 'FZ.BACKBONE' and 'CSW.BACKBONE'"}}));
    auto timers = query(database,
                        "select t.name, count(l.latency_time), min(l.latency_time), max(l.latency_time) "
                        "from timer t join latency l on l.timer_id = t.id group by t.id order by t.id");
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0][0], "ObjectList RADAR to ADAS");
    EXPECT_EQ(timers[0][1], "50");
    EXPECT_EQ(timers[1][0], "Warning ADAS to HMI");
    EXPECT_EQ(timers[1][1], "49");
    for (const auto& [row, latency] : {std::pair{timers[0], 0.059048}, std::pair{timers[1], 0.011742}}) {
        EXPECT_NEAR(std::stod(row[2]), latency, 1e-6);
        EXPECT_NEAR(std::stod(row[3]), latency, 1e-6);
    }
    auto drops = query(database,
                       "select r.name, d.flow_name, d.reason, d.dropped_time from dropped_frame_stat d "
                       "join active_resource r on r.id = d.active_resource_id order by d.rowid");
    ASSERT_EQ(drops.size(), 50u);
    for (std::size_t k = 0; k < drops.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(drops[k][0], "FZ.BACKBONE.EI.Tx");
        EXPECT_EQ(drops[k][1], "ObjectListFrame");
        EXPECT_EQ(drops[k][2], "4");
        EXPECT_NEAR(std::stod(drops[k][3]), 0.500054374 + 0.01 * static_cast<double>(k), 1e-9);
    }
}

}  // namespace
}  // namespace netsim::test
