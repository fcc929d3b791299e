#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace netsim {

class BusFrame;
class FlexRayPort;

// The cycle counter a frame's cycles are matched against runs from 0 to 63.
constexpr unsigned kFlexRayCycleCount = 64;

// Where a frame goes in the communication cycle: its slot, and the cycles it may be sent in,
// those whose counter modulo 64, modulo the repetition, equals the base cycle. A repetition
// of 0 is refused when the flow is read.
struct FlexRaySlotAssignment {
    uint16_t slotId = 0;
    uint16_t baseCycle = 0;
    uint16_t repetition = 1;

    bool sendsInCycle(uint64_t cycle) const { return (cycle % kFlexRayCycleCount) % repetition == baseCycle; }
};

// The message buffer of a FlexRay port ("MB"): at most one frame per slot ID, and a new frame
// for a slot takes the place of the one not yet sent there. Every slot ID the port sends in
// has its entry from load on, reached directly by the flows that fill it and by the bus's
// slot table: neither a put nor a slot of the cycle searches the buffer.
class FlexRayMessageBuffer {
public:
    struct Entry {
        FlexRayPort* port;
        uint16_t slotId;
        BusFrame* frame = nullptr;
        const FlexRaySlotAssignment* assignment = nullptr;  // the frame's
    };

    explicit FlexRayMessageBuffer(FlexRayPort& port) : port_(&port) {}
    ~FlexRayMessageBuffer();
    FlexRayMessageBuffer(const FlexRayMessageBuffer&) = delete;
    FlexRayMessageBuffer& operator=(const FlexRayMessageBuffer&) = delete;

    // Load: the entry of the slot ID and whether it was made now.
    std::pair<Entry*, bool> reserve(uint16_t slotId);
    // The frame stored for the slot goes back to its pool unsent.
    static void put(Entry& entry, BusFrame* frame, const FlexRaySlotAssignment& assignment);
    // The entry's frame, now the caller's.
    static BusFrame* take(Entry& entry);
    std::size_t storedFrames() const;

private:
    FlexRayPort* port_;
    std::vector<std::unique_ptr<Entry>> entries_;  // stable addresses: the bus points at them
};

}  // namespace netsim
