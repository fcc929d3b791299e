/*
 * Runs a FlexRay bus's communication cycle as a chain of one-picosecond marker jobs, and builds
 * the buses from their XML elements. At load, reserveSlot on a port registers each new message
 * buffer entry in the bus's slot table, kept in port connection order. At run time, start
 * schedules the first marker, and the end of each marker calls activateSlot. activateSlot picks
 * the slot's candidate frame, sends it or leaves it buffered, advances the slot and cycle counters
 * and schedules the next marker. createBuses reads each element through CycleReader, which throws
 * on values the cycle cannot run with, before it makes the bus and connects its ports.
 */
#include "simulator/bus/FlexRayBus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
// The fixed colour code of marker jobs, such as a slot's activation.
constexpr int32_t kMarkerColour = 3;
}  // namespace

const BusProfile kFlexRayProfile{"FlexRay", "FEI", "FII", 64};

FlexRayPort::FlexRayPort(const Component& device, std::string name)
    : BusPort(device, std::move(name), kFlexRayProfile), messageBuffer_(*this) {}

// The port attaches with its bit rate before the bus appends it. reserveSlot dereferences
// flexRayBus(), so a port can reserve slots only once it is connected, and its position in the
// bus's list later orders the slot table.
void FlexRayPort::connect(FlexRayBus& bus, uint64_t bitRate) {
    attach(bus, bitRate);
    bus.connect(*this);
}

// Only a newly made entry is registered with the bus. Reserving the same slot ID again returns the
// existing entry, so the bus never lists an entry twice.
FlexRayMessageBuffer::Entry& FlexRayPort::reserveSlot(uint16_t slotId) {
    auto [entry, made] = messageBuffer_.reserve(slotId);
    if (made) flexRayBus()->addSlotEntry(*entry);
    return *entry;
}

FlexRayBus::ActivateFlexRaySlotTask::ActivateFlexRaySlotTask(FlexRayBus& bus)
    : Task("ActSlot " + bus.name(), &bus), bus_(bus) {
    setColourCode(kMarkerColour);
}

// Macrotick counts become seconds once, here: 40 macroticks of 1 µs give a 40 µs static slot, and
// 10 such slots give a 400 µs static segment. lastSlot_ is the number of the final minislot, with
// the static slots counted first.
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
    // The table is indexed directly by slot ID and grows to fit it. activateSlot never reads row
    // 0, because slot_ starts at 1.
    if (entry.slotId >= slotEntries_.size()) slotEntries_.resize(entry.slotId + std::size_t{1});
    // The port's position in the bus's connection list, found by a linear scan. A port that is not
    // connected yields portCount().
    auto connectionIndex = [this](const BusPort* port) {
        std::size_t index = 0;
        while (index < portCount() && &Bus::port(index) != port) ++index;
        return index;
    };
    auto& entries = slotEntries_[entry.slotId];
    const std::size_t index = connectionIndex(entry.port);
    // Inserting before the first entry of a later-connected port keeps the list in connection
    // order. With entries of ports 0 and 2, an entry of port 1 lands between them.
    auto at = std::find_if(entries.begin(), entries.end(), [&](const FlexRayMessageBuffer::Entry* other) {
        return connectionIndex(other->port) > index;
    });
    entries.insert(at, &entry);
}

// The first marker is due at time 0. If the run is already over at 0, scheduleActivation schedules
// nothing.
void FlexRayBus::start() { scheduleActivation(0.0); }

FlexRayMessageBuffer::Entry* FlexRayBus::candidate() const {
    // A slot numbered beyond every reserved slot ID has no entries, so it sends nothing.
    if (slot_ >= slotEntries_.size()) return nullptr;
    FlexRayMessageBuffer::Entry* last = nullptr;
    // Every entry is checked and the last match is kept. When several ports hold a frame for this
    // slot in this cycle, the port connected last sends, and the others keep their frames.
    for (FlexRayMessageBuffer::Entry* entry : slotEntries_[slot_])
        if (entry->frame != nullptr && entry->assignment->sendsInCycle(cycleCount_)) last = entry;
    return last;
}

void FlexRayBus::activateSlot(double time) {
    // Slots 1 to numberOfStaticSlots are static; higher numbers are minislots of the dynamic
    // segment.
    const bool staticSlot = slot_ <= cycle_.numberOfStaticSlots;
    FlexRayMessageBuffer::Entry* entry = candidate();
    // While the bus is still receiving, the chosen frame is not taken, so it stays in its buffer
    // for a later matching cycle.
    if (entry != nullptr && receiving()) {
        reportOverrun(time);
        entry = nullptr;
    }
    // By default, the next marker follows one static slot or one minislot after this activation.
    double next = time + (staticSlot ? staticSlotTime_ : minislotTime_);
    bool closes = slot_ >= lastSlot_;
    if (entry != nullptr && staticSlot) {
        startTransmission(time, *entry->port, FlexRayMessageBuffer::take(*entry));
    } else if (entry != nullptr) {
        // The transmission time comes from bit length and port bit rate: 200 bits at 10 Mbit/s
        // take 20 µs. segmentEnd is the end of this cycle's dynamic segment, counted from the
        // cycle's start at cycleCount_ times the cycle length.
        const double duration =
            static_cast<double>(entry->frame->bitLength()) / static_cast<double>(entry->port->bitRate());
        const double segmentEnd =
            static_cast<double>(cycleCount_) * cycle_.cycle + staticSegmentTime_ + dynamicSegmentTime_;
        // A frame that would outlast the dynamic segment stays buffered.
        if (segmentEnd > time + duration) {
            startTransmission(time, *entry->port, FlexRayMessageBuffer::take(*entry));
            // A sent dynamic frame closes the cycle only when more than one minislot of the
            // segment remains. Otherwise the cycle closes by the slot count.
            if (segmentEnd > time + minislotTime_) closes = true;
        }
    }
    if (closes) {
        // The count is raised before the next start is computed, so next is the start of the cycle
        // just begun. With 5 ms cycles, cycle count 3 starts at 15 ms.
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
    // Past the end of the run, no marker is scheduled and the simulator's time samplers are
    // disabled instead, which ends the chain of activations.
    Simulator& simulator = engine().simulator();
    if (!simulator.isOver(time))
        activation_.scheduleGlobal(time, time + kTimeResolution);
    else
        simulator.disableTimeSamplers();
}

void FlexRayBus::reportOverrun(double time) {
    // The flag allows one warning per bus; later overruns only leave their frames buffered.
    if (overrunReported_) return;
    overrunReported_ = true;
    char text[Exception::kMessageBufferSize];
    std::snprintf(text, sizeof text,
                  "FlexRay bus '%s': at %.9f s slot %u of cycle %llu began while the previous frame was still being "
                  "received; a frame whose slot begins so waits for its next cycle",
                  name().c_str(), time, static_cast<unsigned>(slot_), static_cast<unsigned long long>(cycleCount_));
    engine().resultsSink().saveWarningMessage(text);
}

namespace {
constexpr const char* kManagerFile = "simulator/FlexRayBusManager";
constexpr const char* kCreateBus = "FlexRayBusManager::createFlexRayBus";

struct FlexRayBusSpec {
    // Each attribute stays empty when the element does not give it; the CycleReader methods decide
    // whether that absence is an error.
    std::optional<std::string> name, speed, cycle, macrotickDuration, macroPerCycle, minislotDuration, networkIdleTime,
        numberOfMinislots, numberOfStaticSlots, payloadLengthStatic, staticSlotDuration, symbolWindow;
};
const AttributeTable<FlexRayBusSpec> kFlexRayBusAttributes(
    "FlexRayBus", {{"name", &FlexRayBusSpec::name},
                   {"speed", &FlexRayBusSpec::speed},
                   {"cycle", &FlexRayBusSpec::cycle},
                   {"macrotickDuration", &FlexRayBusSpec::macrotickDuration},
                   {"macroPerCycle", &FlexRayBusSpec::macroPerCycle},
                   {"minislotDuration", &FlexRayBusSpec::minislotDuration},
                   {"networkIdleTime", &FlexRayBusSpec::networkIdleTime},
                   {"numberOfMinislots", &FlexRayBusSpec::numberOfMinislots},
                   {"numberOfStaticSlots", &FlexRayBusSpec::numberOfStaticSlots},
                   {"payloadLengthStatic", &FlexRayBusSpec::payloadLengthStatic},
                   {"staticSlotDuration", &FlexRayBusSpec::staticSlotDuration},
                   {"symbolWindow", &FlexRayBusSpec::symbolWindow}});

// Reads the cycle of one bus element, with messages that name the file, the element, the bus
// and the attribute.
class CycleReader {
public:
    // The file name and bus name are held by reference, so both must outlive the reader; the
    // element name is copied.
    CycleReader(const std::string& file, pugi::xml_node element, const std::string& busName)
        : file_(file), element_(element.name()), bus_(busName) {}

    // A length in seconds: required, a finite number greater than zero.
    double seconds(const char* attribute, const std::optional<std::string>& text) const {
        if (!text)
            throw Exception(kManagerFile, kCreateBus, 0,
                            "%s: element '%s' with name '%s', attribute '%s': attribute missing or not defined",
                            file_.c_str(), element_.c_str(), bus_.c_str(), attribute);
        double value = 0.0;
        try {
            value = Convert::toDouble(*text);
        } catch (const std::exception&) {
            value = 0.0;
        }
        // The negated comparison also rejects NaN, and isfinite rejects an infinite value, so
        // neither reaches the cycle.
        if (!std::isfinite(value) || !(value > 0.0))
            throw Exception(kManagerFile, kCreateBus, 0,
                            "%s: element '%s' with name '%s', attribute '%s': value '%s' must be a number of seconds "
                            "greater than zero",
                            file_.c_str(), element_.c_str(), bus_.c_str(), attribute, text->c_str());
        return value;
    }

    // A count (slots, macroticks): 0 when absent.
    uint16_t count(const char* attribute, const std::optional<std::string>& text) const {
        uint16_t value = 0;
        // An absent count is left at 0 without error; a present one must parse as a 16-bit
        // unsigned integer.
        if (text && !Convert::toUInt16(*text, value))
            throw Exception(kManagerFile, kCreateBus, 0,
                            "%s: element '%s' with name '%s', attribute '%s': value '%s' must be an integer from 0 to "
                            "65535",
                            file_.c_str(), element_.c_str(), bus_.c_str(), attribute, text->c_str());
        return value;
    }

    // A length in macroticks that the cycle needs: more than zero.
    void requirePositive(const char* attribute, const std::optional<std::string>& text, uint16_t value) const {
        // An absent attribute has already been read as 0, so it also throws here, with an empty
        // value in the message.
        if (value != 0) return;
        throw Exception(kManagerFile, kCreateBus, 0,
                        "%s: element '%s' with name '%s', attribute '%s': value '%s' must be greater than zero",
                        file_.c_str(), element_.c_str(), bus_.c_str(), attribute, text ? text->c_str() : "");
    }

    // The segments and the idle time within the cycle; a relative margin absorbs the rounding
    // of the products of macroticks and their length.
    void requireFit(const FlexRayCycle& cycle) const {
        // 64-bit arithmetic is used because a product of two 16-bit counts can approach 2^32, so
        // the sum of two such products and the idle time could overflow 32 bits.
        const uint64_t macroticks = uint64_t{cycle.numberOfStaticSlots} * cycle.staticSlotDuration +
                                    uint64_t{cycle.numberOfMinislots} * cycle.minislotDuration +
                                    cycle.networkIdleTime;
        // For example, 50 static slots of 40, 100 minislots of 5 and 100 idle macroticks make 2600
        // macroticks, or 2.6 ms at 1 µs each, which fits a 5 ms cycle. macroPerCycle and
        // symbolWindow are not part of the sum.
        const double taken = static_cast<double>(macroticks) * cycle.macrotickDuration;
        if (taken <= cycle.cycle * (1.0 + 1e-9)) return;
        throw Exception(kManagerFile, kCreateBus, 0,
                        "%s: element '%s' with name '%s': the static segment, the dynamic segment and the network "
                        "idle time take %llu macroticks of %.9g s, more than the cycle of %.9g s",
                        file_.c_str(), element_.c_str(), bus_.c_str(), static_cast<unsigned long long>(macroticks),
                        cycle.macrotickDuration, cycle.cycle);
    }

private:
    const std::string& file_;
    std::string element_;
    const std::string& bus_;
};
}  // namespace

void FlexRayBusManager::createBuses(pugi::xml_node section, const std::string& topologyFileName,
                                    const DeviceLookup& findDevice) {
    for (pugi::xml_node element : section.children()) {
        // Text and comment nodes of the section are skipped.
        if (element.type() != pugi::node_element) continue;
        const FlexRayBusSpec spec =
            kFlexRayBusAttributes.read(element, [this](const char* name) { refuseBusAttribute(name); });
        // A missing name or speed becomes an empty string here, and this name also appears in
        // CycleReader's messages.
        const std::string name = spec.name.value_or(std::string());
        const uint64_t bitRate = EthernetPort::extractBitSpeed(spec.speed.value_or(std::string()));
        const CycleReader read(topologyFileName, element, name);
        FlexRayCycle cycle;
        cycle.cycle = read.seconds("cycle", spec.cycle);
        cycle.macrotickDuration = read.seconds("macrotickDuration", spec.macrotickDuration);
        cycle.macroPerCycle = read.count("macroPerCycle", spec.macroPerCycle);
        cycle.minislotDuration = read.count("minislotDuration", spec.minislotDuration);
        cycle.networkIdleTime = read.count("networkIdleTime", spec.networkIdleTime);
        cycle.numberOfMinislots = read.count("numberOfMinislots", spec.numberOfMinislots);
        cycle.numberOfStaticSlots = read.count("numberOfStaticSlots", spec.numberOfStaticSlots);
        cycle.payloadLengthStatic = read.count("payloadLengthStatic", spec.payloadLengthStatic);
        cycle.staticSlotDuration = read.count("staticSlotDuration", spec.staticSlotDuration);
        cycle.symbolWindow = read.count("symbolWindow", spec.symbolWindow);
        // A slot length is required only when its segment has slots, while the idle time must
        // always be positive; all three are checked before requireFit sums them.
        if (cycle.numberOfStaticSlots != 0)
            read.requirePositive("staticSlotDuration", spec.staticSlotDuration, cycle.staticSlotDuration);
        if (cycle.numberOfMinislots != 0)
            read.requirePositive("minislotDuration", spec.minislotDuration, cycle.minislotDuration);
        read.requirePositive("networkIdleTime", spec.networkIdleTime, cycle.networkIdleTime);
        read.requireFit(cycle);
        // The bus is stored first, so connectPorts works on the object that buses_ owns.
        buses_.push_back(std::make_unique<FlexRayBus>(name, cycle));
        connectPorts(*buses_.back(), element, bitRate, findDevice);
    }
}

}  // namespace netsim
