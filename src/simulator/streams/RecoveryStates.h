#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/streams/RecoveryAlgorithm.h"

namespace netsim {

struct FrameNames;
struct FrerSeqRcvyEntry;

// The recovery state of one stream under one recovery entry: the algorithm's state and when
// it last passed a numbered frame (for the reset timeout).
struct RecoveryState {
    std::unique_ptr<RecoveryAlgorithm> algorithm;
    double resetTimeout = 0.0;
    double lastPass = 0.0;
};

// Recovery states by entry and stream, made at a stream's first frame. A switch's output port
// keeps its own: the copies it sends on are its own concern. An end device keeps one for all
// its ports, because the copies of a frame that reach any of them are for the same receiver.
class RecoveryStates {
public:
    RecoveryState& stateOf(const FrerSeqRcvyEntry& entry, const FrameNames& stream);

private:
    struct Keyed {
        const FrerSeqRcvyEntry* entry;
        uint32_t stream;  // the flow's frame-name index
        std::unique_ptr<RecoveryState> state;
    };
    std::vector<Keyed> states_;
};

}  // namespace netsim
