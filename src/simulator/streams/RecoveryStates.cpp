/*
 * Creates recovery states on demand, one per recovery entry and stream, choosing the algorithm
 * from the entry and copying its reset timeout. States are keyed by the entry's address and the
 * stream's id.
 */
#include "simulator/streams/RecoveryStates.h"

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/streams/FrerTables.h"

namespace netsim {

// Searched once per stream and port side; the side keeps what it found.
RecoveryState& RecoveryStates::stateOf(const FrerSeqRcvyEntry& entry, const FrameNames& stream) {
    for (const Keyed& keyed : states_)
        if (keyed.entry == &entry && keyed.stream == stream.id) return *keyed.state;
    auto state = std::make_unique<RecoveryState>();
    // Any algorithm value other than the vector one gets Match recovery.
    if (entry.algorithm == kVectorRecovery)
        state->algorithm = std::make_unique<VectorRecoveryAlgorithm>(entry.historyLength);
    else
        state->algorithm = std::make_unique<MatchRecoveryAlgorithm>();
    state->resetTimeout = entry.resetTimeout;
    states_.push_back({&entry, stream.id, std::move(state)});
    return *states_.back().state;
}

}  // namespace netsim
