#include "simulator/bus/FlexRayBus.h"

#include <algorithm>
#include <cstdio>

#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/Simulator.h"

namespace netsim {
namespace {
// The marker job of a slot's activation; its colour code is the fixed one of such markers.
constexpr double kSlotActivationTime = 1e-12;
constexpr int32_t kMarkerColour = 3;
}  // namespace

const BusProfile kFlexRayProfile{"FlexRay", "FEI", "FII", 64};

FlexRayPort::FlexRayPort(const Component& device, std::string name)
    : BusPort(device, std::move(name), kFlexRayProfile), messageBuffer_(*this) {}

void FlexRayPort::connect(FlexRayBus& bus, uint64_t bitRate) {
    attach(bus, bitRate);
    bus.connect(*this);
}

FlexRayMessageBuffer::Entry& FlexRayPort::reserveSlot(uint16_t slotId) {
    auto [entry, made] = messageBuffer_.reserve(slotId);
    if (made) flexRayBus()->addSlotEntry(*entry);
    return *entry;
}

FlexRayBus::ActivateFlexRaySlotTask::ActivateFlexRaySlotTask(FlexRayBus& bus)
    : Task("ActSlot " + bus.name(), &bus), bus_(bus) {
    setColour(kMarkerColour);
}

FlexRayBus::FlexRayBus(std::string name, const FlexRayCycle& cycle)
    : Bus(std::move(name), kFlexRayProfile.overheadBits),
      cycle_(cycle),
      staticSlotTime_(cycle.staticSlotDuration * cycle.macrotickDuration),
      minislotTime_(cycle.minislotDuration * cycle.macrotickDuration),
      staticSegmentTime_(cycle.numberOfStaticSlots * staticSlotTime_),
      dynamicSegmentTime_(cycle.numberOfMinislots * minislotTime_),
      lastSlot_(uint32_t{cycle.numberOfStaticSlots} + cycle.numberOfMinislots),
      activation_(*this) {}

FlexRayBus::~FlexRayBus() = default;

void FlexRayBus::addSlotEntry(FlexRayMessageBuffer::Entry& entry) {
    if (entry.slotId >= slotEntries_.size()) slotEntries_.resize(entry.slotId + std::size_t{1});
    auto connectionIndex = [this](const BusPort* port) {
        std::size_t index = 0;
        while (index < portCount() && &Bus::port(index) != port) ++index;
        return index;
    };
    auto& entries = slotEntries_[entry.slotId];
    const std::size_t index = connectionIndex(entry.port);
    auto at = std::find_if(entries.begin(), entries.end(), [&](const FlexRayMessageBuffer::Entry* other) {
        return connectionIndex(other->port) > index;
    });
    entries.insert(at, &entry);
}

void FlexRayBus::start() { scheduleActivation(0.0); }

FlexRayMessageBuffer::Entry* FlexRayBus::candidate() const {
    if (slot_ >= slotEntries_.size()) return nullptr;
    FlexRayMessageBuffer::Entry* last = nullptr;
    for (FlexRayMessageBuffer::Entry* entry : slotEntries_[slot_])
        if (entry->frame != nullptr && entry->assignment->sendsInCycle(cycleCount_)) last = entry;
    return last;
}

void FlexRayBus::activateSlot(double time) {
    const bool staticSlot = slot_ <= cycle_.numberOfStaticSlots;
    FlexRayMessageBuffer::Entry* entry = candidate();
    if (entry != nullptr && receiving()) {
        reportOverrun(time);
        entry = nullptr;
    }
    double next = time + (staticSlot ? staticSlotTime_ : minislotTime_);
    bool closes = slot_ >= lastSlot_;
    if (entry != nullptr && staticSlot) {
        startTransmission(time, *entry->port, FlexRayMessageBuffer::take(*entry));
    } else if (entry != nullptr) {
        const double duration =
            static_cast<double>(entry->frame->bitLength()) / static_cast<double>(entry->port->bitRate());
        const double segmentEnd =
            static_cast<double>(cycleCount_) * cycle_.cycle + staticSegmentTime_ + dynamicSegmentTime_;
        // A frame that would outlast the dynamic segment stays buffered.
        if (segmentEnd > time + duration) {
            startTransmission(time, *entry->port, FlexRayMessageBuffer::take(*entry));
            if (segmentEnd > time + minislotTime_) closes = true;
        }
    }
    if (closes) {
        ++cycleCount_;
        slot_ = 1;
        // Only when the picosecond markers of very many very short slots outrun the idle time
        // could the next cycle's start lie behind the current time.
        next = std::max(time, static_cast<double>(cycleCount_) * cycle_.cycle);
    } else {
        ++slot_;
    }
    scheduleActivation(next);
}

// Nothing is released at or after the end of the run; frames on the wire finish.
void FlexRayBus::scheduleActivation(double time) {
    Simulator& simulator = engine().simulator();
    if (time < simulator.endTime())
        activation_.scheduleGlobal(time, time + kSlotActivationTime);
    else
        simulator.disableTimeSamplers();
}

void FlexRayBus::reportOverrun(double time) {
    if (overrunReported_) return;
    overrunReported_ = true;
    char text[Exception::kMessageBufferSize];
    std::snprintf(text, sizeof text,
                  "FlexRay bus '%s': at %.9f s slot %u of cycle %llu began while the previous frame was still being "
                  "received; a frame whose slot begins so waits for its next cycle",
                  name().c_str(), time, static_cast<unsigned>(slot_), static_cast<unsigned long long>(cycleCount_));
    engine().resultsSink().saveWarningMessage(text);
}

}  // namespace netsim
