#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/kernel/Task.h"
#include "simulator/stats/FrameStatisticsManager.h"
#include "simulator/streams/FrerCounter.h"
#include "simulator/streams/RecoveryAlgorithm.h"
#include "simulator/streams/RecoveryStates.h"

namespace netsim {

class EthernetFrame;
struct FrameNames;
struct FrerSeqRcvyEntry;

// The sequence recovery of one port side, named "SeqRcvyFunc": it passes the first copy of
// each numbered frame and discards the others, each discard reported as a dropped frame with
// reason 3 and shown as a 3 ns "Discard <flow>" job.
//
// Several recovery entries may name the same side; each stream is recovered by the first of
// them that lists it, with a recovery state of its own, so unrelated streams never discard
// each other's frames. What a side needs of a stream (its state, counters and discard job
// name) is found through the flow's frame-name index, set up at the stream's first frame.
class SequenceRecoveryFunction final : public Processor {
public:
    static constexpr double kDiscardJobDuration = 3e-9;

    // The counters are the port's; the side is the interface the function sits on; the states
    // are its own, or those shared by an end device's ports.
    SequenceRecoveryFunction(const Component& side, FrerCounterSet& counters, RecoveryStates& states);
    ~SequenceRecoveryFunction() override;

    void addEntry(const FrerSeqRcvyEntry& entry);
    const std::vector<const FrerSeqRcvyEntry*>& entries() const { return entries_; }

    // Whether a frame of the stream with that number (none: tagless) goes on; a frame of a
    // stream no entry lists always does. The caller frees a discarded frame.
    bool recover(double time, const EthernetFrame& frame, const FrameNames& stream,
                 std::optional<uint16_t> sequenceNumber);

    const FrameStatistics& statistics() const { return statistics_; }
    // The recovery state of a stream, once one of its frames was seen; for inspection.
    const RecoveryAlgorithm* algorithm(const FrameNames& stream) const;

private:
    struct StreamRecovery {
        RecoveryState* state = nullptr;
        std::string discardJob;  // "Discard <flow>"
        FrerCounter* tagless = nullptr;
        FrerCounter* passed = nullptr;
        FrerCounter* discarded = nullptr;
        FrerCounter* outOfOrder = nullptr;
        FrerCounter* rogue = nullptr;
        FrerCounter* resets = nullptr;
    };

    // Overlapping discards (closer than 3 ns) each take a recycled task.
    class DiscardTask final : public Task {
    public:
        explicit DiscardTask(SequenceRecoveryFunction& function);
        std::string_view jobName() override;
        void onTerminate(double time) override;

        const std::string* discardJob = nullptr;

    private:
        SequenceRecoveryFunction& function_;
    };

    StreamRecovery* recoveryOf(const FrameNames& stream);
    void discard(double time, const EthernetFrame& frame, const StreamRecovery& recovery);

    FrerCounterSet& counters_;
    RecoveryStates& states_;
    std::vector<const FrerSeqRcvyEntry*> entries_;
    std::vector<std::unique_ptr<StreamRecovery>> recoveries_;
    // By the flow's frame-name index: not looked at yet, none (no entry lists the stream), or
    // the stream's recovery.
    std::vector<std::optional<StreamRecovery*>> byStream_;
    FrerCounter* portPassed_ = nullptr;
    FrerCounter* portDiscard_ = nullptr;
    FrameStatistics statistics_;
    Recycler<DiscardTask> tasks_;
};

}  // namespace netsim
