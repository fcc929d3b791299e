#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace netsim {

// The last numbers a Vector recovery has seen, as a fixed window of bits: bit i stands for
// the number i below the last accepted one. The window is a ring of 64-bit words allocated
// once; moving it on by one number is an index step and one bit write, so deciding a frame
// never allocates, and even a jump across the whole window costs one pass over it.
class SequenceHistory {
public:
    explicit SequenceHistory(uint32_t length);

    uint32_t length() const { return length_; }
    bool test(uint32_t offset) const { return bit(position(offset)); }
    void set(uint32_t offset) { setBit(position(offset), true); }
    void clear();
    // Moves the window on by count numbers: count - 1 of them unseen, the last one seen.
    void advance(uint32_t count);

private:
    uint32_t position(uint32_t offset) const { return (head_ + length_ - offset) % length_; }
    bool bit(uint32_t position) const { return (words_[position / 64] >> (position % 64)) & 1U; }
    void setBit(uint32_t position, bool value);

    uint32_t length_;
    uint32_t head_ = 0;  // where bit 0 is
    std::vector<uint64_t> words_;
};

// How one frame fared in a recovery algorithm; the recovery function counts it.
struct RecoveryDecision {
    bool pass = false;
    bool tagless = false;
    bool outOfOrder = false;
    bool rogue = false;  // a discard for being too far from the last accepted number
};

// The sequence recovery of one stream at one port side. A frame without a sequence number is
// tagless; every 16-bit value is a real number, and differences are taken modulo 65536, so
// the numbers wrap from 65535 to 0 without a seam.
class RecoveryAlgorithm {
public:
    static constexpr uint32_t kSequenceSpace = 0x10000;

    virtual ~RecoveryAlgorithm() = default;

    virtual RecoveryDecision decide(std::optional<uint16_t> sequenceNumber) = 0;
    // Back to accepting any number next, as at the start.
    virtual void reset() { takeAny_ = true; }

    uint16_t recoveredSequenceNumber() const { return recovSeqNum_; }
    bool takeAny() const { return takeAny_; }

protected:
    uint16_t recovSeqNum_ = 0xFFFF;
    bool takeAny_ = true;
};

// Passes each number once within a window of history length numbers below the last accepted
// one; a number farther away either way is rogue. Tagless frames are discarded.
class VectorRecoveryAlgorithm final : public RecoveryAlgorithm {
public:
    static constexpr uint32_t kMinimumHistoryLength = 2;
    static constexpr uint32_t kMaximumHistoryLength = 32768;

    explicit VectorRecoveryAlgorithm(uint32_t historyLength);

    RecoveryDecision decide(std::optional<uint16_t> sequenceNumber) override;
    void reset() override;

    const SequenceHistory& history() const { return history_; }

private:
    SequenceHistory history_;
};

// Discards only a direct repeat of the last accepted number; tagless frames pass.
class MatchRecoveryAlgorithm final : public RecoveryAlgorithm {
public:
    RecoveryDecision decide(std::optional<uint16_t> sequenceNumber) override;
};

}  // namespace netsim
