// The merge of results databases against the writer itself: runs written each into a file of
// their own and merged give the file that the same runs written one after the other into one
// file give, identifiers and row order included; a damaged part never breaks the merge.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ResultsComparison.h"
#include "TempDir.h"
#include "db/DatabasePersistence.h"
#include "db/RecordingTask.h"
#include "db/ResultsMerge.h"
#include "gtest/gtest.h"

namespace netsim::test {
namespace {

// Three runs that meet their names in different orders: each later run meets names the runs
// before it did not, first in an order that is not the order of the names, and some that a
// run before it met.
class ThreeRuns {
public:
    explicit ThreeRuns(std::string topology) : topology_(std::move(topology)) {}

    void write(DatabasePersistence& sink, int run) {
        switch (run) {
            case 1:
                sink.saveJob(bb_.record(0.0, 1.0, 6));
                sink.saveJob(ab_.record(1.0, 2.0, 7));
                sink.saveLatencies("Timer1", "FlowA", "A", "B", std::vector<double>{1.0, 1.5});
                sink.saveUtilization("R-b", 10.0);
                sink.saveDroppedFrame("R-x", "FlowA", 1, 0.25);
                break;
            case 2:
                sink.saveJob(cc_.record(0.0, 1.0, 6));
                sink.saveJob(ab_.record(1.0, 2.0, 7));
                sink.saveLatencies("Timer2", "FlowB", "C", "D", std::vector<double>{2.0});
                sink.saveLatencies("Timer0", "FlowC", "E", "F", {});
                sink.saveLatencies("Timer1", "FlowA", "A", "B", std::vector<double>{3.0});
                sink.savePacketCounter("R-z", "RX", 12);
                sink.saveUtilization("R-a", 20.0);
                sink.saveWarningMessage("run 2 warns");
                break;
            default:
                sink.saveJob(cd_.record(0.0, 1.0, 6));
                sink.saveJob(bb_.record(1.0, 2.0, 7));
                sink.saveUtilization("R-d", 30.0);
                sink.savePortStatistics("R-y", "FlowB", 800, 1, 7);
                sink.saveFrameBufferUtilization("R-e", 1500, 2.5, 0, 4);
                sink.saveDroppedFrame("R-x", "FlowB", 2, 0.75);
                sink.saveLatencies("Timer2", "FlowB", "C", "D", std::vector<double>{4.0, 4.25});
                sink.saveInfoMessage("run 3 informs");
        }
        sink.saveSimulationInfo(1.0 * run, topology_);
        sink.finishRun(8);
    }

private:
    std::string topology_;
    RecordingTask ab_{"R-a", "T-a"}, bb_{"R-b", "T-b"}, cc_{"R-c", "T-c"}, cd_{"R-c", "T-d"};
};

// Writes runs first ... last of the three into a file of their own, numbered from 1.
void writeRuns(ThreeRuns& runs, const std::string& file, int first, int last) {
    for (int run = first; run <= last; ++run) {
        DatabasePersistence sink(file, false, run - first + 1, last - first + 1, static_cast<uint32_t>(100 + run));
        runs.write(sink, run);
    }
}

class ResultsMergeTest : public ::testing::Test {
protected:
    ResultsMergeTest() : topology_(directory_.write("net.orvo", "<Network version=\"40\"/>\n")) {}

    TempDir directory_;
    std::string topology_;
};

TEST_F(ResultsMergeTest, RunsWrittenApartAndMergedEqualTheRunsWrittenIntoOneFile) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> parts;
    } splits[] = {
        {"one part per run", {{1, 1}, {2, 2}, {3, 3}}},
        {"the first run apart", {{1, 1}, {2, 3}}},
        {"the last run apart", {{1, 2}, {3, 3}}},
        {"one part of all", {{1, 3}}},
    };
    ThreeRuns runs(topology_);
    const std::string whole = directory_.file("whole.db");
    writeRuns(runs, whole, 1, 3);

    for (const auto& split : splits) {
        SCOPED_TRACE(split.name);
        const std::string merged = directory_.file("merged.db");
        {
            ResultsMerge merge(merged);
            for (const auto& [first, last] : split.parts) {
                const std::string part = directory_.file("part-" + std::to_string(first) + ".db");
                std::filesystem::remove(part);
                writeRuns(runs, part, first, last);
                EXPECT_EQ(merge.add(part), last - first + 1);
            }
            EXPECT_EQ(merge.runCount(), 3);
            merge.commit();
        }
        EXPECT_EQ(compareResults(whole, merged), "");
        std::filesystem::remove(merged);
    }
}

TEST_F(ResultsMergeTest, BatchCutShortHasNoIndexesAndNeitherHasItsMerge) {
    // A batch of three stopped after its second run never reached the end that adds them.
    ThreeRuns runs(topology_);
    const std::string cut = directory_.file("cut.db");
    for (int run = 1; run <= 2; ++run) {
        DatabasePersistence sink(cut, false, run, 3, static_cast<uint32_t>(100 + run));
        runs.write(sink, run);
    }
    const std::string first = directory_.file("first.db");
    writeRuns(runs, first, 1, 1);
    const std::string second = directory_.file("second.db");
    {
        DatabasePersistence sink(second, false, 1, 2, 102);
        runs.write(sink, 2);
    }
    const std::string merged = directory_.file("merged.db");
    ResultsMerge merge(merged);
    merge.add(first);
    merge.add(second);
    merge.commit();

    EXPECT_EQ(compareResults(cut, merged), "");
}

// Every damage below either leaves the part readable or refuses it with a MergeError; a refused
// part leaves the merged file as the parts before it made it.
TEST_F(ResultsMergeTest, DamagedPartIsMergedOrRefusedButNeverBreaksTheMerge) {
    ThreeRuns runs(topology_);
    const std::string good = directory_.file("good.db");
    writeRuns(runs, good, 1, 2);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string alone = directory_.file("alone.db");
    {
        ResultsMerge merge(alone);
        merge.add(good);
        merge.commit();
    }

    std::vector<std::string> damaged;
    for (std::size_t cut = 0; cut < bytes.size(); cut += bytes.size() / 16 + 1) damaged.push_back(bytes.substr(0, cut));
    std::mt19937 random(20240611);
    for (int flips = 0; flips < 48; ++flips) {
        std::string copy = bytes;
        for (int i = 0; i < 4; ++i) copy[random() % copy.size()] ^= static_cast<char>(1 + random() % 255);
        damaged.push_back(copy);
    }

    int refused = 0;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE("damage " + std::to_string(i));
        const std::string part = directory_.write("damaged.db", damaged[i]);
        const std::string merged = directory_.file("merged.db");
        bool wasRefused = false;
        {
            ResultsMerge merge(merged);
            merge.add(good);
            try {
                merge.add(part);
            } catch (const MergeError& failure) {
                wasRefused = true;
                ++refused;
                EXPECT_NE(std::string(failure.what()).find(part), std::string::npos) << failure.what();
            }
            merge.commit();
        }
        if (wasRefused) {
            EXPECT_EQ(compareResults(alone, merged), "");
        }
        std::filesystem::remove(merged);
    }
    EXPECT_GT(refused, 0);
    // Nothing is left beside the merged file.
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".merge-"), std::string::npos) << entry.path();
}

TEST_F(ResultsMergeTest, InterruptedMergeFailsAndLeavesTheOutputAlone) {
    ThreeRuns runs(topology_);
    const std::string part = directory_.file("part.db");
    writeRuns(runs, part, 1, 1);
    const std::string output = directory_.write("out.db", "before");

    {
        ResultsMerge merge(output);
        merge.interrupt();
        EXPECT_THROW(merge.add(part), MergeError);
        EXPECT_EQ(merge.runCount(), 0);
    }

    std::ifstream in(output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "before");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_.path()), {}), 3);
}

}  // namespace
}  // namespace netsim::test
