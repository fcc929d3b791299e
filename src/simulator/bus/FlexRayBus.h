#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/bus/Bus.h"
#include "simulator/bus/BusManager.h"
#include "simulator/bus/FlexRayMessageBuffer.h"

namespace netsim {

class FlexRayBus;

// FlexRay: a frame adds 64 bits to its payload, and the communication cycle, not
// arbitration, decides when it goes.
extern const BusProfile kFlexRayProfile;

// The communication cycle of a bus as its element gives it. Only the cycle length, the
// macrotick and the slot and minislot counts and lengths enter the schedule; the rest is
// kept with the bus. Lengths in macroticks are counts, the others seconds.
struct FlexRayCycle {
    double cycle = 0.0;
    double macrotickDuration = 0.0;
    uint16_t macroPerCycle = 0;
    uint16_t minislotDuration = 0;
    uint16_t networkIdleTime = 0;
    uint16_t numberOfMinislots = 0;
    uint16_t numberOfStaticSlots = 0;
    uint16_t payloadLengthStatic = 0;
    uint16_t staticSlotDuration = 0;
    uint16_t symbolWindow = 0;
};

// A FlexRay port: frames wait in its message buffer for their slot; the bus's cycle, not the
// port, starts their transmission, so the port has no transmit initializer.
class FlexRayPort final : public BusPort {
public:
    FlexRayPort(const Component& device, std::string name);

    FlexRayBus* flexRayBus() const;
    void connect(FlexRayBus& bus, uint64_t bitRate);
    FlexRayMessageBuffer& messageBuffer() { return messageBuffer_; }
    // Load: the message buffer's entry for a slot the port sends in; the bus looks at it in
    // that slot of every cycle.
    FlexRayMessageBuffer::Entry& reserveSlot(uint16_t slotId);

private:
    FlexRayMessageBuffer messageBuffer_;
};

// The bus walks through its communication cycles: a static segment of equal slots, then a
// dynamic segment of minislots, then the rest of the cycle (network idle time) until the
// next cycle starts at exactly its multiple of the cycle length. Each slot is activated by a
// one-picosecond marker job ("ActSlot <bus>") at whose end the slot's frame, if any, goes on
// the wire; so within a cycle each slot starts 1 ps later per slot before it.
//
// A slot's frame is the last one, in connection order of the ports, stored for the slot ID
// with a base cycle and repetition that match the cycle. Static frames are sent whatever
// their length. A dynamic frame is sent only if it ends before the dynamic segment does, and
// then closes the cycle (one dynamic frame per cycle). The cycle also closes after its last
// slot, so a bus without minislots, or with a frame in its last minislot, starts its next
// cycle on time. A frame whose slot begins while the previous frame is still being received
// waits for its next cycle: a port receives one frame at a time.
class FlexRayBus final : public Bus {
public:
    FlexRayBus(std::string name, const FlexRayCycle& cycle);
    ~FlexRayBus() override;

    const FlexRayCycle& cycle() const { return cycle_; }
    // Only FlexRay ports connect to a FlexRay bus.
    FlexRayPort& port(std::size_t index) const { return static_cast<FlexRayPort&>(Bus::port(index)); }

    // Load.
    void connect(FlexRayPort& port) { addPort(port); }
    void addSlotEntry(FlexRayMessageBuffer::Entry& entry);

    // Run: the first slot of the first cycle, unless the run ends at 0.
    void start();
    // The slot the next activation handles (1 is the first static slot) and the cycles begun
    // before it.
    uint32_t currentSlot() const { return slot_; }
    uint64_t cycleCount() const { return cycleCount_; }

private:
    class ActivateFlexRaySlotTask final : public Task {
    public:
        explicit ActivateFlexRaySlotTask(FlexRayBus& bus);
        void onTerminate(double time) override { bus_.activateSlot(time); }

    private:
        FlexRayBus& bus_;
    };

    void activateSlot(double time);
    FlexRayMessageBuffer::Entry* candidate() const;
    void scheduleActivation(double time);
    void reportOverrun(double time);

    FlexRayCycle cycle_;
    double staticSlotTime_;
    double minislotTime_;
    double staticSegmentTime_;
    double dynamicSegmentTime_;
    uint32_t lastSlot_;  // static slots and minislots together may exceed 16 bits

    // The entries of the ports' message buffers by slot ID, each list in connection order.
    std::vector<std::vector<FlexRayMessageBuffer::Entry*>> slotEntries_;
    ActivateFlexRaySlotTask activation_;
    uint32_t slot_ = 1;
    // 64 bits: the start of cycle n is n x the cycle length, and a 32-bit count of short
    // cycles wraps within hours of simulated time.
    uint64_t cycleCount_ = 0;
    bool overrunReported_ = false;
};

inline FlexRayBus* FlexRayPort::flexRayBus() const { return static_cast<FlexRayBus*>(bus()); }

using FlexRayPortList = BusPortList<FlexRayPort>;

// The buses of the "FlexRayBuses" section and the FlexRay ports of every device. A bus whose
// cycle could not run (a length that is not a positive number, slots of no length, segments
// longer than the cycle) is refused with a message naming it.
class FlexRayBusManager final : public BusManager<FlexRayBus, FlexRayPort> {
public:
    FlexRayBusManager() : BusManager(kFlexRayTexts) {}
    void createBuses(pugi::xml_node section, const std::string& topologyFileName, const DeviceLookup& findDevice);
};

}  // namespace netsim
