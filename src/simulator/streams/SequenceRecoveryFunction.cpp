/*
 * Applies sequence recovery at one port side. recover finds the stream's recovery, applies the
 * reset timeout, asks the algorithm for a decision and updates per-stream and per-port counters;
 * on a discard it records the drop and schedules a short discard job. Lookups are cached per
 * stream id, a miss included, so entries must be added before a stream's first frame here.
 */
#include "simulator/streams/SequenceRecoveryFunction.h"

#include <algorithm>

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/streams/FrerTables.h"

namespace netsim {

SequenceRecoveryFunction::SequenceRecoveryFunction(const Component& side, FrerCounterSet& counters,
                                                   RecoveryStates& states)
    : Processor(&side, "SeqRcvyFunc"), counters_(counters), states_(states), statistics_(engine().frameStatistics()) {}

SequenceRecoveryFunction::~SequenceRecoveryFunction() = default;

void SequenceRecoveryFunction::addEntry(const FrerSeqRcvyEntry& entry) {
    // Entries are compared by address, so adding the same entry again has no effect.
    if (std::find(entries_.begin(), entries_.end(), &entry) == entries_.end()) entries_.push_back(&entry);
}

SequenceRecoveryFunction::StreamRecovery* SequenceRecoveryFunction::recoveryOf(const FrameNames& stream) {
    // Grows the cache to cover the id; an empty optional means not yet looked up, while a cached
    // nullptr means no entry lists the stream.
    if (stream.id >= byStream_.size()) byStream_.resize(stream.id + 1);
    std::optional<StreamRecovery*>& known = byStream_[stream.id];
    if (known) return *known;
    known = nullptr;
    for (const FrerSeqRcvyEntry* entry : entries_) {
        // Streams are matched by name, and the first matching entry in added order wins.
        if (std::find(entry->streams.begin(), entry->streams.end(), stream.name) == entry->streams.end()) continue;
        auto recovery = std::make_unique<StreamRecovery>();
        recovery->state = &states_.stateOf(*entry, stream);
        // The job name is built once here so each discard task only points at it.
        recovery->discardJob = "Discard " + stream.name;
        recovery->tagless = &counters_.stream(StreamCounter::SeqRcvyTagless, stream);
        recovery->passed = &counters_.stream(StreamCounter::SeqRcvyPassed, stream);
        recovery->discarded = &counters_.stream(StreamCounter::SeqRcvyDiscarded, stream);
        recovery->outOfOrder = &counters_.stream(StreamCounter::SeqRcvyOutOfOrder, stream);
        recovery->rogue = &counters_.stream(StreamCounter::SeqRcvyRogue, stream);
        // The resets counter exists only when a timeout is set; recover uses it under the same
        // condition.
        if (recovery->state->resetTimeout > 0.0) recovery->resets = &counters_.stream(StreamCounter::SeqRcvyResets, stream);
        recoveries_.push_back(std::move(recovery));
        known = recoveries_.back().get();
        break;
    }
    return *known;
}

const RecoveryAlgorithm* SequenceRecoveryFunction::algorithm(const FrameNames& stream) const {
    if (stream.id >= byStream_.size() || !byStream_[stream.id] || *byStream_[stream.id] == nullptr) return nullptr;
    return (*byStream_[stream.id])->state->algorithm.get();
}

bool SequenceRecoveryFunction::recover(double time, const EthernetFrame& frame, const FrameNames& stream,
                                       std::optional<uint16_t> sequenceNumber) {
    StreamRecovery* recovery = recoveryOf(stream);
    // Streams that no entry lists pass without being counted.
    if (recovery == nullptr) return true;
    RecoveryState& state = *recovery->state;
    RecoveryAlgorithm& algorithm = *state.algorithm;
    // No numbered frame passed for the timeout: the stream may have restarted its numbering.
    if (state.resetTimeout > 0.0 && !algorithm.takeAny() && time - state.lastPass >= state.resetTimeout) {
        algorithm.reset();
        recovery->resets->increment(state.lastPass + state.resetTimeout);
    }
    RecoveryDecision decision = algorithm.decide(sequenceNumber);
    if (decision.tagless) recovery->tagless->increment(time);
    if (decision.outOfOrder) recovery->outOfOrder->increment(time);
    if (decision.pass) {
        // A tagless pass does not refresh lastPass, so tagless traffic alone cannot hold off the
        // reset.
        if (sequenceNumber) state.lastPass = time;
        recovery->passed->increment(time);
        // Port counters are fetched on first use and cached.
        if (portPassed_ == nullptr) portPassed_ = &counters_.port(PortCounter::SeqRcvyPassed);
        portPassed_->increment(time);
        return true;
    }
    (decision.rogue ? recovery->rogue : recovery->discarded)->increment(time);
    if (portDiscard_ == nullptr) portDiscard_ = &counters_.port(PortCounter::SeqRcvyDiscard);
    portDiscard_->increment(time);
    discard(time, frame, *recovery);
    return false;
}

void SequenceRecoveryFunction::discard(double time, const EthernetFrame& frame, const StreamRecovery& recovery) {
    statistics_.frameDropped(name(), frame.name(), kDiscardedByFrerRecovery, time);
    // The task comes from the function's pool, and onTerminate gives it back; the job runs from
    // time to time plus kDiscardJobDuration.
    DiscardTask& task = tasks_.take(*this);
    task.discardJob = &recovery.discardJob;
    task.setColourCode(frame.colourCode());
    task.scheduleGlobal(time, time + kDiscardJobDuration);
}

SequenceRecoveryFunction::DiscardTask::DiscardTask(SequenceRecoveryFunction& function)
    : Task("Discard", &function), function_(function) {}

// The name lives in a StreamRecovery held in recoveries_.
std::string_view SequenceRecoveryFunction::DiscardTask::jobName() { return *discardJob; }

void SequenceRecoveryFunction::DiscardTask::onTerminate(double) {
    // Clears the name before the task goes back to the pool for reuse.
    discardJob = nullptr;
    function_.tasks_.giveBack(*this);
}

}  // namespace netsim
