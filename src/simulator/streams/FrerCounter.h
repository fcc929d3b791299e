#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netsim {

struct FrameNames;

// One identification or redundancy counter: how often it was incremented and when last. Its
// name is the holder's full name, ".", the counter's name and, for a per-stream counter, the
// stream handle in angle brackets ("SW1.P2.tsnCpsSidInputPackets<F1>"). The values live in
// memory only; no results table receives them.
struct FrerCounter {
    explicit FrerCounter(std::string counterName) : name(std::move(counterName)) {}

    void increment(double time) {
        ++count;
        lastTime = time;
    }

    std::string name;
    uint64_t count = 0;
    double lastTime = -1.0;
};

// Counters kept for the whole port, whatever the stream.
enum class PortCounter : uint8_t { SidInput, SidOutput, SeqRcvyPassed, SeqRcvyDiscard };
// Counters kept per port and stream.
enum class StreamCounter : uint8_t {
    SidInput,
    SidOutput,
    SeqRcvyTagless,
    SeqRcvyPassed,
    SeqRcvyDiscarded,
    SeqRcvyOutOfOrder,
    SeqRcvyRogue,
    SeqRcvyResets,
};

// The counters of one port, created on first use. A stream is the flow whose frames it holds,
// so per-stream counters are indexed by the flow's frame-name index: after a stream's first
// frame, finding its counter is two array look-ups and allocates nothing.
class FrerCounterSet {
public:
    static const char* counterName(PortCounter counter);
    static const char* counterName(StreamCounter counter);

    // The holder's full name prefixes every counter name.
    explicit FrerCounterSet(std::string holderName) : holderName_(std::move(holderName)) {}
    FrerCounterSet(const FrerCounterSet&) = delete;
    FrerCounterSet& operator=(const FrerCounterSet&) = delete;

    FrerCounter& port(PortCounter counter);
    FrerCounter& stream(StreamCounter counter, const FrameNames& stream);

    // By counter name and stream handle (empty for a per-port counter); none when never used.
    const FrerCounter* find(const std::string& counterName, const std::string& stream = std::string()) const;

private:
    static constexpr std::size_t kPortCounters = 4;
    static constexpr std::size_t kStreamCounters = 8;
    using StreamCounters = std::array<std::unique_ptr<FrerCounter>, kStreamCounters>;

    std::string holderName_;
    std::array<std::unique_ptr<FrerCounter>, kPortCounters> port_;
    std::vector<StreamCounters> streams_;
};

}  // namespace netsim
