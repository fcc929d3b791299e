#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/bus/Bus.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/kernel/Name.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

class CanBusManager;

// The attributes of a CanBusFrame element (flow, data frame, bus frame and CAN parts), kept
// as text.
class CanBusFrameSpec final : public Spec {
public:
    explicit CanBusFrameSpec(const std::string& topologyFileName);
    bool initAttribute(const std::string& name, const std::string& value) override;

    std::string name, delivery, sourcePort, bitSize, ipdu, period, priority, bus, extended;
    bool hasPriority = false;
};

// A flow of CAN frames from its source device over one bus; its priority is the frames'
// identifier. Without Path children it reaches every other device on its bus.
class CanFrameFlow final : public Name {
public:
    using DeviceLookup = std::function<Component&(const std::string& name)>;

    CanFrameFlow(const CanBusFrameSpec& spec, uint32_t flowId, pugi::xml_node element, const CanBusManager& buses,
                 const DeviceLookup& findDevice);

    static constexpr const char* kKind = "Can";

    const std::string& name() const { return ownName(); }
    uint32_t flowId() const { return flowId_; }
    uint32_t identifier() const { return identifier_.value(); }
    const std::string& busName() const { return busName_; }
    const std::string& sourceDeviceName() const { return sourceDeviceName_; }
    const std::vector<std::string>& ipduNames() const { return ipduNames_; }
    // The devices at the ends of the flow's paths, in path order.
    const std::vector<const Component*>& targets() const { return targets_; }
    // Made once for the flow's frames, which are named after the IPDU they carry.
    const BusFrameNames& frameNames() const { return *frameNames_; }

private:
    void createCanBusPaths(pugi::xml_node element, const CanBusManager& buses, const DeviceLookup& findDevice);

    uint32_t flowId_;
    Priority<29> identifier_;
    std::string busName_;
    std::string sourceDeviceName_;
    std::vector<std::string> ipduNames_;
    std::vector<const Component*> targets_;
    std::unique_ptr<BusFrameNames> frameNames_;
};

// The flows of the "CanBusFrames" section in element order.
class CanFrameFlowManager {
public:
    void createFlows(pugi::xml_node section, const CanBusManager& buses, const CanFrameFlow::DeviceLookup& findDevice,
                     const std::string& topologyFileName);
    const std::vector<std::unique_ptr<CanFrameFlow>>& flows() const { return flows_; }

private:
    std::vector<std::unique_ptr<CanFrameFlow>> flows_;
};

}  // namespace netsim
