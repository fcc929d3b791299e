#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/bus/Bus.h"
#include "simulator/bus/BusManager.h"
#include "simulator/bus/FlexRayMessageBuffer.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/kernel/Name.h"

namespace netsim {

class FlexRayBus;

// What one kind of bus frame flow is called and says while it is read.
struct BusFrameFlowKind {
    const char* kind;         // "Can": the flows' kind, and the prefix of their tasks
    const char* elementType;  // "CanBusFrame": the element type that messages name
    LocatedText unexpectedChild;
    bool ipduMappings;        // whether IPDUMapping children add IPDUs to a frame
};

extern const BusFrameFlowKind kCanFrameFlows;
extern const BusFrameFlowKind kLinFrameFlows;
extern const BusFrameFlowKind kFlexRayFrameFlows;

// The attributes of every bus frame flow element, kept as text.
struct BusFrameSpec {
    std::optional<std::string> name, delivery, sourcePort, bitSize, ipdu, period, priority, bus;
};

// A flow of frames from its source device over one bus, carrying the IPDU that the element
// names (and, on FlexRay, those its IPDUMapping children add). Its priority is the frames'
// identifier. Without Path children it reaches every other device on its bus.
class BusFrameFlow : public Name {
public:
    using DeviceLookup = std::function<Component&(const std::string& name)>;

    BusFrameFlow(const BusFrameFlowKind& kind, const BusFrameSpec& spec, uint32_t flowId,
                 const std::string& topologyFileName);
    ~BusFrameFlow() override;

    // The element's children, with the bus the flow names (none when there is no such bus,
    // which leaves a flow without Path children without targets).
    void readChildren(pugi::xml_node element, const Bus* bus, const DeviceLookup& findDevice,
                      const std::string& topologyFileName);

    const BusFrameFlowKind& kind() const { return *kind_; }
    const std::string& name() const { return ownName(); }
    uint32_t flowId() const { return flowId_; }
    uint32_t identifier() const { return identifier_.value(); }
    const std::string& busName() const { return busName_; }
    const std::string& sourceDeviceName() const { return sourceDeviceName_; }
    const std::vector<std::string>& ipduNames() const { return ipduNames_; }
    // The devices at the ends of the flow's paths, in path order.
    const std::vector<const Component*>& targets() const { return targets_; }
    // Made once for the flow's frames: named after the IPDU they carry, on FlexRay
    // "FrFrame " and the names of all of them.
    const BusFrameNames& frameNames() const { return *frameNames_; }

private:
    const BusFrameFlowKind* kind_;
    uint32_t flowId_;
    Priority<29> identifier_;
    std::string busName_;
    std::string sourceDeviceName_;
    std::vector<std::string> ipduNames_;
    std::vector<const Component*> targets_;
    std::unique_ptr<BusFrameNames> frameNames_;
};

// The attributes of a FlexRay frame flow element.
struct FlexRayBusFrameSpec : BusFrameSpec {
    std::optional<std::string> baseCycle, byteSize, repetition, slotID;
};

// A FlexRay frame flow: its frames go in one slot, in the cycles that its base cycle and
// repetition select. A repetition of 0 is refused. A flow whose frames can never be sent (a
// base cycle at or above the repetition, a slot the bus's cycle does not have) is built, and
// the run says so.
class FlexRayFrameFlow final : public BusFrameFlow {
public:
    FlexRayFrameFlow(const FlexRayBusFrameSpec& spec, uint32_t flowId, const std::string& topologyFileName,
                     const FlexRayBus* bus);

    const FlexRaySlotAssignment& slot() const { return slot_; }
    uint16_t byteSize() const { return byteSize_; }

private:
    FlexRaySlotAssignment slot_;
    uint16_t byteSize_ = 0;
};

// The flows of one bus frame section ("CanBusFrames", "LinBusFrames", "FlexRayFrames") in
// element order.
template <typename Flow>
class BusFrameFlowManager {
public:
    const std::vector<std::unique_ptr<Flow>>& flows() const { return flows_; }

protected:
    std::vector<std::unique_ptr<Flow>> flows_;
};

// Finds a bus of the flows' kind by name; none when there is no such bus.
using BusLookup = std::function<const Bus*(const std::string& name)>;

class CanFrameFlowManager final : public BusFrameFlowManager<BusFrameFlow> {
public:
    void createFlows(pugi::xml_node section, const BusLookup& findBus, const BusFrameFlow::DeviceLookup& findDevice,
                     const std::string& topologyFileName);
};

class LinFrameFlowManager final : public BusFrameFlowManager<BusFrameFlow> {
public:
    void createFlows(pugi::xml_node section, const BusLookup& findBus, const BusFrameFlow::DeviceLookup& findDevice,
                     const std::string& topologyFileName);
};

class FlexRayFrameFlowManager final : public BusFrameFlowManager<FlexRayFrameFlow> {
public:
    using FlexRayBusLookup = std::function<const FlexRayBus*(const std::string& name)>;
    void createFlows(pugi::xml_node section, const FlexRayBusLookup& findBus,
                     const BusFrameFlow::DeviceLookup& findDevice, const std::string& topologyFileName);
};

}  // namespace netsim
