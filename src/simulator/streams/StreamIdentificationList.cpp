/*
 * Decides which stream a frame belongs to on one side of a port, asking its entries in table
 * order. The result is cached per flow. identify scans the frame's fields with inspect and
 * compares them and the offered VLAN with the flow's kept Answer. It searches the entries again
 * only when something differs. On a match it increments this direction's port counter and the
 * flow's stream counter.
 */
#include "simulator/streams/StreamIdentificationList.h"

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/streams/StreamIdentityTable.h"

namespace netsim {

StreamIdentificationList::StreamIdentificationList(FrerCounterSet& counters, Direction direction)
    : counters_(counters), direction_(direction) {}

// Only the first destination, first source and first VLAN tag field are taken; later fields of the
// same kind are ignored.
IdentifiedFrame StreamIdentificationList::inspect(const EthernetFrame& frame) {
    IdentifiedFrame seen;
    seen.flowName = &frame.name();
    bool destinationSeen = false;
    bool sourceSeen = false;
    for (std::size_t i = 0; i < frame.fieldCount(); ++i) {
        const EthernetFrameField& field = frame.field(i);
        if (field.kind == FieldKind::TargetMacAddress && !destinationSeen) {
            seen.destination = field.value;
            destinationSeen = true;
        } else if (field.kind == FieldKind::SourceMacAddress && !sourceSeen) {
            seen.source = field.value;
            sourceSeen = true;
        } else if (field.kind == FieldKind::VlanTag && !seen.tagged) {
            seen.tagged = true;
            // The VID is the low 12 bits of the tag value, e.g. 0x2064 gives 100.
            seen.tagVid = static_cast<uint16_t>(field.value & 0xFFF);
        }
    }
    return seen;
}

// Each entry matches with its own parameters and stream handle; the first match wins, null when
// none does.
const TsnStreamIdEntry* StreamIdentificationList::firstMatch(const IdentifiedFrame& frame, uint16_t vid) const {
    for (const TsnStreamIdEntry* entry : entries_)
        if (entry->parameters().match(frame, vid, entry->streamHandle())) return entry;
    return nullptr;
}

const FrameNames* StreamIdentificationList::identify(double time, const EthernetFrame& frame, uint16_t vid) {
    // An empty list identifies nothing and leaves the cache alone.
    if (entries_.empty()) return nullptr;
    const FrameNames& flow = frame.names();
    if (flow.id >= answers_.size()) answers_.resize(flow.id + 1);
    Answer& answer = answers_[flow.id];
    IdentifiedFrame seen = inspect(frame);
    // A no-match result is kept as well, so an unmatched flow is only searched again when its
    // fields or the VLAN change.
    if (!answer.known || !(answer.frame == seen) || answer.vid != vid) {
        answer.frame = seen;
        answer.vid = vid;
        answer.known = true;
        answer.entry = firstMatch(seen, vid);
    }
    if (answer.entry == nullptr) return nullptr;
    bool input = direction_ == Direction::Input;
    // Counters are fetched from the shared set on the first match only and then kept as pointers.
    if (portCounter_ == nullptr) portCounter_ = &counters_.port(input ? PortCounter::SidInput : PortCounter::SidOutput);
    if (answer.streamCounter == nullptr)
        answer.streamCounter = &counters_.stream(input ? StreamCounter::SidInput : StreamCounter::SidOutput, flow);
    portCounter_->increment(time);
    answer.streamCounter->increment(time);
    return &flow;
}

}  // namespace netsim
