/*
 * Implements the two recovery algorithms over 16-bit sequence numbers. Vector keeps a bit window
 * of recently seen numbers in SequenceHistory and accepts each number once within it; Match
 * remembers only the last accepted number. Both start in take-any mode, accepting the first
 * numbered frame unconditionally and seeding recovSeqNum_ from it.
 */
#include "simulator/streams/RecoveryAlgorithm.h"

#include <algorithm>

namespace netsim {

// Words are rounded up: a length of 65 needs two 64-bit words.
SequenceHistory::SequenceHistory(uint32_t length) : length_(length), words_((length + 63) / 64, 0) {}

void SequenceHistory::setBit(uint32_t position, bool value) {
    uint64_t mask = uint64_t{1} << (position % 64);
    if (value)
        words_[position / 64] |= mask;
    else
        words_[position / 64] &= ~mask;
}

void SequenceHistory::clear() {
    std::fill(words_.begin(), words_.end(), 0);
    head_ = 0;
}

// Each step drops the oldest bit: the new bit 0 takes its place in the ring.
void SequenceHistory::advance(uint32_t count) {
    // A jump of the whole window or more leaves only the new number seen; for example length 4 and
    // count 4 clear every bit, reset head_ to 0 and set bit 0.
    if (count >= length_) {
        clear();
    } else {
        // Clears the count - 1 skipped positions; the last step lands on the new head, which is
        // set below. With count 3, two bits are cleared.
        for (uint32_t i = 1; i < count; ++i) {
            head_ = (head_ + 1) % length_;
            setBit(head_, false);
        }
        head_ = (head_ + 1) % length_;
    }
    setBit(head_, true);
}

VectorRecoveryAlgorithm::VectorRecoveryAlgorithm(uint32_t historyLength) : history_(historyLength) {}

void VectorRecoveryAlgorithm::reset() {
    RecoveryAlgorithm::reset();
    history_.clear();
}

RecoveryDecision VectorRecoveryAlgorithm::decide(std::optional<uint16_t> sequenceNumber) {
    RecoveryDecision decision;
    if (!sequenceNumber) {
        // Tagless frames are never passed by this algorithm.
        decision.tagless = true;
        return decision;
    }
    uint16_t n = *sequenceNumber;
    if (takeAny_) {
        takeAny_ = false;
        history_.clear();
        history_.set(0);
        recovSeqNum_ = n;
        decision.pass = true;
        return decision;
    }
    // Signed distance modulo 65536: last 65535 and n 1 give 2; last 1 and n 65535 give 65534, at
    // least 32768, so it becomes -2.
    int32_t delta = static_cast<int32_t>(static_cast<uint16_t>(n - recovSeqNum_));
    if (delta >= static_cast<int32_t>(kSequenceSpace / 2)) delta -= static_cast<int32_t>(kSequenceSpace);
    auto length = static_cast<int32_t>(history_.length());
    if (delta >= length || delta <= -length) {
        decision.rogue = true;
        return decision;
    }
    // At or below the last accepted number: a set bit is a duplicate and is discarded without
    // flags; otherwise the late number passes as out of order.
    if (delta <= 0) {
        auto offset = static_cast<uint32_t>(-delta);
        if (history_.test(offset)) return decision;
        history_.set(offset);
        decision.outOfOrder = true;
        decision.pass = true;
        return decision;
    }
    // A jump over more than one number passes but is counted as out of order.
    decision.outOfOrder = delta != 1;
    history_.advance(static_cast<uint32_t>(delta));
    recovSeqNum_ = n;
    decision.pass = true;
    return decision;
}

RecoveryDecision MatchRecoveryAlgorithm::decide(std::optional<uint16_t> sequenceNumber) {
    RecoveryDecision decision;
    if (!sequenceNumber) {
        decision.tagless = true;
        decision.pass = true;
        return decision;
    }
    uint16_t n = *sequenceNumber;
    if (takeAny_) {
        takeAny_ = false;
    } else {
        auto difference = static_cast<uint16_t>(n - recovSeqNum_);
        // Only an equal number is discarded; any other difference, even a step back, passes and
        // becomes the new last number.
        if (difference == 0) return decision;
        decision.outOfOrder = difference != 1;
    }
    recovSeqNum_ = n;
    decision.pass = true;
    return decision;
}

}  // namespace netsim
