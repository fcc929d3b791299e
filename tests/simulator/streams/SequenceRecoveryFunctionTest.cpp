#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/kernel/TestEngine.h"
#include "simulator/streams/FrerCounter.h"
#include "simulator/streams/FrerTables.h"
#include "simulator/streams/SequenceRecoveryFunction.h"

namespace netsim::test {
namespace {

constexpr int kTagless = -1;

// A recovery function on the output side of a port "SW1.P3", with frames of two flows.
class RecoveryFixture {
public:
    explicit RecoveryFixture(FrerSeqRcvyEntry entry) : entry_(std::move(entry)) { function.addEntry(entry_); }
    ~RecoveryFixture() {
        for (EthernetFrame* frame : frames_) frame->release();
    }

    // 'P' passed, 'D' discarded, for frames of the flow arriving at the times with the numbers.
    std::string offer(const FrameNames& flow, const std::vector<std::pair<double, int>>& arrivals) {
        std::string outcome;
        for (const auto& [time, number] : arrivals) {
            frames_.push_back(pool.create(flow, 7, MacAddress(), MacAddress(), 0x0800, 8 * 46));
            std::optional<uint16_t> n;
            if (number != kTagless) n = static_cast<uint16_t>(number);
            outcome += function.recover(time, *frames_.back(), flow, n) ? 'P' : 'D';
        }
        return outcome;
    }
    uint64_t count(const std::string& counter, const std::string& stream = "") const {
        const FrerCounter* found = counters.find(counter, stream);
        return found != nullptr ? found->count : 0;
    }

    TestEngine engine;
    FramePool pool;
    const FrameNames& f1 = pool.names("F1");
    const FrameNames& f2 = pool.names("F2");
    const FrameNames& other = pool.names("F3");
    TestDevice device{"SW1"};
    TestProcessor port{&device, "P3"};
    TestProcessor side{&port, "EI"};
    FrerCounterSet counters{"SW1.P3"};
    RecoveryStates states;
    SequenceRecoveryFunction function{side, counters, states};

private:
    FrerSeqRcvyEntry entry_;
    std::vector<EthernetFrame*> frames_;
};

FrerSeqRcvyEntry entryFor(std::vector<std::string> streams, uint16_t algorithm, uint32_t history = 2,
                          double resetTimeout = 0.0) {
    FrerSeqRcvyEntry entry;
    entry.streams = std::move(streams);
    entry.ports = {"P3"};
    entry.algorithm = algorithm;
    entry.historyLength = history;
    entry.resetTimeout = resetTimeout;
    return entry;
}

// Two streams numbered independently (so with the same numbers) share one entry: each keeps
// its own state, and neither takes the other's numbers for duplicates.
TEST(SequenceRecoveryFunctionTest, StreamsOfOneEntryKeepTheirOwnState) {
    for (uint16_t algorithm : {kMatchRecovery, kVectorRecovery}) {
        SCOPED_TRACE(algorithm == kMatchRecovery ? "Match" : "Vector");
        RecoveryFixture fixture(entryFor({"F1", "F2"}, algorithm));
        std::string seen;
        for (int n = 1; n <= 3; ++n) {
            seen += fixture.offer(fixture.f1, {{n * 1e-3, n}, {n * 1e-3 + 1e-5, n}});
            seen += fixture.offer(fixture.f2, {{n * 1e-3 + 2e-5, n}, {n * 1e-3 + 3e-5, n}});
        }
        EXPECT_EQ(seen, "PDPDPDPDPDPD");
        // A stream the entry does not list passes untouched, whatever its number.
        EXPECT_EQ(fixture.offer(fixture.other, {{0.01, 1}, {0.01, 1}, {0.01, kTagless}}), "PPP");

        EXPECT_EQ(fixture.count("frerCpsSeqRcvyPassedPackets", "F1"), 3u);
        EXPECT_EQ(fixture.count("frerCpsSeqRcvyDiscardedPackets", "F2"), 3u);
        EXPECT_EQ(fixture.count("frerCpSeqRcvyPassedPackets"), 6u);
        EXPECT_EQ(fixture.count("frerCpSeqRcvyDiscardPackets"), 6u);
        EXPECT_EQ(fixture.counters.find("frerCpsSeqRcvyPassedPackets", "F3"), nullptr);
        EXPECT_EQ(fixture.function.name(), "SW1.P3.EI.SeqRcvyFunc");
        // Each discard is a dropped frame with reason 3 on the function, at its time.
        ASSERT_EQ(fixture.engine.sink.drops.size(), 6u);
        EXPECT_EQ(fixture.engine.sink.drops[0], "SW1.P3.EI.SeqRcvyFunc F1 3 " + std::to_string(1e-3 + 1e-5));
        EXPECT_EQ(fixture.function.statistics().droppedCount(), 6u);
    }
}

struct CounterCase {
    const char* counter;
    const char* stream;
    uint64_t vector;  // history length 4
    uint64_t match;
};

// Every counter a recovery keeps, under its full name: a tagless frame, 10, 12 (one lost),
// 11 late, 11 again, 20 far ahead.
TEST(SequenceRecoveryFunctionTest, CountersByName) {
    const CounterCase cases[] = {
        {"frerCpsSeqRcvyTaglessPackets", "F1", 1, 1},    {"frerCpsSeqRcvyPassedPackets", "F1", 3, 5},
        {"frerCpsSeqRcvyDiscardedPackets", "F1", 2, 1},  {"frerCpsSeqRcvyOutOfOrderPackets", "F1", 2, 3},
        {"frerCpsSeqRcvyRoguePackets", "F1", 1, 0},      {"frerCpSeqRcvyPassedPackets", "", 3, 5},
        {"frerCpSeqRcvyDiscardPackets", "", 3, 1},
    };
    for (uint16_t algorithm : {kVectorRecovery, kMatchRecovery}) {
        bool vector = algorithm == kVectorRecovery;
        SCOPED_TRACE(vector ? "Vector" : "Match");
        RecoveryFixture fixture(entryFor({"F1"}, algorithm, 4));
        EXPECT_EQ(fixture.offer(fixture.f1, {{0.001, kTagless}, {0.002, 10}, {0.003, 12}, {0.004, 11}, {0.005, 11},
                                             {0.006, 20}}),
                  vector ? "DPPPDD" : "PPPPDP");
        for (const CounterCase& c : cases) {
            SCOPED_TRACE(c.counter);
            const FrerCounter* counter = fixture.counters.find(c.counter, c.stream);
            ASSERT_NE(counter, nullptr);
            std::string stream = c.stream;
            EXPECT_EQ(counter->name, "SW1.P3." + std::string(c.counter) + (stream.empty() ? "" : "<" + stream + ">"));
            EXPECT_EQ(counter->count, vector ? c.vector : c.match);
        }
    }
}

struct ResetCase {
    const char* label;
    uint16_t algorithm;
    double resetTimeout;
    std::string expected;
    uint64_t resets;
};

// After a silence of the reset timeout the recovery takes any number again, as when the
// talker restarts its numbering; without a timeout it never does, and a Vector recovery then
// takes the restarted numbers for rogue ones.
TEST(SequenceRecoveryFunctionTest, ResetTimeout) {
    const ResetCase cases[] = {
        {"Vector, no timeout", kVectorRecovery, 0.0, "PPPDDD", 0},
        {"Vector, 10 ms", kVectorRecovery, 0.01, "PPPPPP", 1},
        {"Match, no timeout", kMatchRecovery, 0.0, "PPPPPP", 0},
        {"Match, 10 ms", kMatchRecovery, 0.01, "PPPPPP", 1},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.label);
        RecoveryFixture fixture(entryFor({"F1"}, c.algorithm, 4, c.resetTimeout));
        // 500, 501, 502 then, after 50 ms of silence, the talker starts again at 1; the last
        // frame comes 9 ms after the one before, within the timeout.
        std::string seen = fixture.offer(fixture.f1, {{0.0, 500}, {0.001, 501}, {0.002, 502}, {0.052, 1}, {0.053, 2},
                                                      {0.062, 3}});
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(fixture.count("frerCpsSeqRcvyResets", "F1"), c.resets);
        if (c.resets > 0) {
            EXPECT_DOUBLE_EQ(fixture.counters.find("frerCpsSeqRcvyResets", "F1")->lastTime, 0.012);
        }
    }
}

}  // namespace
}  // namespace netsim::test
