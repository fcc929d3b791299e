/*
 * Holds a FlexRay port's slot entries in heap nodes whose addresses stay fixed as the vector
 * grows. reserve makes entries at load, put and take replace or remove an entry's frame during the
 * run, and storedFrames counts the entries holding one.
 */
#include "simulator/bus/FlexRayMessageBuffer.h"

#include "simulator/bus/Bus.h"

namespace netsim {

// The frames belong to the bus's pool, which outlives the ports.
FlexRayMessageBuffer::~FlexRayMessageBuffer() = default;

// A linear scan by slot ID; a repeated ID returns the existing entry with false, so reserveSlot
// registers each entry with the bus only once.
std::pair<FlexRayMessageBuffer::Entry*, bool> FlexRayMessageBuffer::reserve(uint16_t slotId) {
    for (const auto& entry : entries_)
        if (entry->slotId == slotId) return {entry.get(), false};
    entries_.push_back(std::make_unique<Entry>(Entry{port_, slotId}));
    return {entries_.back().get(), true};
}

void FlexRayMessageBuffer::put(Entry& entry, BusFrame* frame, const FlexRaySlotAssignment& assignment) {
    if (entry.frame != nullptr) entry.frame->discard();
    entry.frame = frame;
    entry.assignment = &assignment;
}

BusFrame* FlexRayMessageBuffer::take(Entry& entry) {
    BusFrame* frame = entry.frame;
    entry.frame = nullptr;
    return frame;
}

std::size_t FlexRayMessageBuffer::storedFrames() const {
    std::size_t count = 0;
    for (const auto& entry : entries_) count += entry->frame != nullptr;
    return count;
}

}  // namespace netsim
