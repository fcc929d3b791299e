#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/streams/RecoveryAlgorithm.h"

namespace netsim::test {
namespace {

constexpr int kTagless = -1;

// Outcome letters: 'P' passed in order, 'O' passed out of order, 'T' tagless passed, 't'
// tagless discarded, 'D' duplicate discarded, 'R' rogue discarded.
char letter(const RecoveryDecision& d) {
    if (d.tagless) return d.pass ? 'T' : 't';
    if (d.pass) return d.outOfOrder ? 'O' : 'P';
    return d.rogue ? 'R' : 'D';
}

std::string run(RecoveryAlgorithm& algorithm, const std::vector<int>& numbers) {
    std::string outcome;
    for (int n : numbers)
        outcome += letter(algorithm.decide(n == kTagless ? std::nullopt : std::optional<uint16_t>(static_cast<uint16_t>(n))));
    return outcome;
}

struct RecoveryCase {
    const char* label;
    std::vector<int> numbers;
    std::string vector2;  // Vector with history length 2
    std::string vector4;  // Vector with history length 4
    std::string match;
};

TEST(RecoveryAlgorithmTest, DecisionsOfBothAlgorithms) {
    const RecoveryCase cases[] = {
        {"in order", {1, 2, 3, 4}, "PPPP", "PPPP", "PPPP"},
        {"each copy twice", {1, 1, 2, 2, 3, 3}, "PDPDPD", "PDPDPD", "PDPDPD"},
        // 3 before 2: 2 is late but within the history, so it passes once.
        {"out of order within the history", {1, 3, 2, 2}, "PRPD", "POOD", "POOD"},
        {"ahead beyond the history", {1, 5, 2}, "PRP", "PRP", "POO"},
        {"behind beyond the history", {9, 7, 6, 10}, "PRRP", "POOP", "POOO"},
        {"a lost number leaves a gap", {1, 2, 4, 5}, "PPRR", "PPOP", "PPOP"},
        // Late copies after the wrap: two behind is rogue for a history of 2; Match takes a
        // number that follows the last one.
        {"wrap from 65534 through 0", {65534, 65535, 0, 1, 65535, 0}, "PPPPRD", "PPPPDD", "PPPPOP"},
        // Every 16-bit value is a real number: 65535 as the first number is one.
        {"65535 is a number", {65535, 65535, 0}, "PDP", "PDP", "PDP"},
        {"tagless frames", {kTagless, 1, kTagless, 2}, "tPtP", "tPtP", "TPTP"},
        // The first number is taken whatever it is; only then do differences count.
        {"first number taken as it comes", {40000, 40001}, "PP", "PP", "PP"},
    };
    for (const RecoveryCase& c : cases) {
        SCOPED_TRACE(c.label);
        VectorRecoveryAlgorithm vector2(2);
        VectorRecoveryAlgorithm vector4(4);
        MatchRecoveryAlgorithm match;
        EXPECT_EQ(run(vector2, c.numbers), c.vector2) << "Vector, history 2";
        EXPECT_EQ(run(vector4, c.numbers), c.vector4) << "Vector, history 4";
        EXPECT_EQ(run(match, c.numbers), c.match) << "Match";
    }
}

// A rogue number does not move the window: the numbers after it are judged against the last
// accepted one.
TEST(RecoveryAlgorithmTest, RogueNumbersLeaveTheStateAlone) {
    VectorRecoveryAlgorithm vector(2);
    EXPECT_EQ(run(vector, {100, 300}), "PR");
    EXPECT_EQ(vector.recoveredSequenceNumber(), 100);
    EXPECT_EQ(run(vector, {101}), "P");
}

// After a reset any number is taken again, and the history is forgotten.
TEST(RecoveryAlgorithmTest, ResetTakesAnyNumberAgain) {
    VectorRecoveryAlgorithm vector(4);
    MatchRecoveryAlgorithm match;
    EXPECT_EQ(run(vector, {10, 11, 500}), "PPR");
    EXPECT_EQ(run(match, {10, 11, 11}), "PPD");
    vector.reset();
    match.reset();
    EXPECT_EQ(run(vector, {500, 11, 501}), "PRP");
    EXPECT_EQ(run(match, {11, 12}), "PP");
}

// The window at its largest: a number 32767 behind is still remembered, 32768 is rogue.
TEST(RecoveryAlgorithmTest, LargestHistory) {
    VectorRecoveryAlgorithm vector(VectorRecoveryAlgorithm::kMaximumHistoryLength);
    EXPECT_EQ(run(vector, {0, 32767, 0, 0, 32767 + 32767, 32768}), "PODDOO");
    // After moving up by 32767, number 32768 sits 32767 below the top: it passed already.
    EXPECT_EQ(run(vector, {32768}), "D");
}

struct HistoryStep {
    uint32_t advance;  // 0: set the offset instead
    uint32_t offset;
};

// The window's bits move up by one per number; the oldest fall off the end.
TEST(RecoveryAlgorithmTest, HistoryWindowShifts) {
    for (uint32_t length : {3u, 5u, 64u, 65u, 130u}) {
        SCOPED_TRACE("length " + std::to_string(length));
        SequenceHistory history(length);
        history.set(0);
        history.advance(1);  // bits 0 and 1
        EXPECT_TRUE(history.test(0));
        EXPECT_TRUE(history.test(1));
        history.advance(length - 1);  // bit 0 new, the two old ones at length and length - 1
        for (uint32_t i = 1; i + 1 < length; ++i) EXPECT_FALSE(history.test(i)) << i;
        EXPECT_TRUE(history.test(0));
        EXPECT_TRUE(history.test(length - 1));
        history.advance(1);
        EXPECT_TRUE(history.test(1));
        EXPECT_FALSE(history.test(length - 1));
        history.advance(length + 3);  // farther than the window: only the new bit
        EXPECT_TRUE(history.test(0));
        for (uint32_t i = 1; i < length; ++i) EXPECT_FALSE(history.test(i)) << i;
    }
}

}  // namespace
}  // namespace netsim::test
