#pragma once

#include <cstdint>
#include <vector>

#include "simulator/streams/FrerCounter.h"
#include "simulator/streams/TsnStreamIdParameters.h"

namespace netsim {

class EthernetFrame;
class TsnStreamIdEntry;
struct FrameNames;

// The identification entries registered on one side of a port, in table order: the egress
// list, or one of the two ingress lists (before and after sequence recovery).
//
// The first entry that matches wins. The answer depends only on the frame's addresses, its
// VLAN tag, the VLAN offered and its flow, and the frames of one flow at one port normally
// agree on all of them; so it is worked out when a flow's frame first passes and kept per
// flow, with the flow's counter. Each later frame costs a field scan and a comparison with
// what was kept (a different frame of the same flow is worked out again), and allocates
// nothing.
class StreamIdentificationList {
public:
    enum class Direction : uint8_t { Input, Output };

    StreamIdentificationList(FrerCounterSet& counters, Direction direction);
    StreamIdentificationList(const StreamIdentificationList&) = delete;
    StreamIdentificationList& operator=(const StreamIdentificationList&) = delete;

    void add(const TsnStreamIdEntry& entry) { entries_.push_back(&entry); }
    bool empty() const { return entries_.empty(); }
    const std::vector<const TsnStreamIdEntry*>& entries() const { return entries_; }

    // The stream the frame belongs to (its flow's names), or none. A match increments the
    // direction's per-port and per-stream counters at the time.
    const FrameNames* identify(double time, const EthernetFrame& frame, uint16_t vid);

    static IdentifiedFrame inspect(const EthernetFrame& frame);

private:
    struct Answer {
        IdentifiedFrame frame;
        uint16_t vid = 0;
        bool known = false;
        const TsnStreamIdEntry* entry = nullptr;
        FrerCounter* streamCounter = nullptr;
    };

    const TsnStreamIdEntry* firstMatch(const IdentifiedFrame& frame, uint16_t vid) const;

    FrerCounterSet& counters_;
    Direction direction_;
    std::vector<const TsnStreamIdEntry*> entries_;
    std::vector<Answer> answers_;  // by the flow's frame-name index
    FrerCounter* portCounter_ = nullptr;
};

}  // namespace netsim
