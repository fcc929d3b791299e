/*
 * Reads the CanBusFrame elements of a section into CanFrameFlow objects, one per element in
 * element order. Each element's attributes first go into a CanBusFrameSpec as raw text. The flow
 * then checks name, delivery and priority, takes its source device from sourcePort, and records
 * its IPDU. Its targets come from Path children if any exist; otherwise they are every other
 * device on the named CAN bus.
 */
#include "simulator/bus/CanFrameFlow.h"

#include <cstdlib>
#include <cstring>

#include "common/Exception.h"
#include "simulator/bus/CanBus.h"
#include "simulator/kernel/EngineServices.h"

namespace netsim {
namespace {
constexpr const char* kElement = "CanBusFrame";

// A Path child of a bus frame names only its target device.
class BusPathSpec final : public Spec {
public:
    explicit BusPathSpec(const std::string& topologyFileName) : Spec(topologyFileName, "Path") {}
    // Only target is accepted; any other attribute throws error 8 with its fixed message instead
    // of going to the base Spec.
    bool initAttribute(const std::string& attribute, const std::string& value) override {
        if (attribute == "target") {
            target = value;
            return true;
        }
        throw Exception("simulator/PathSpec", "PathSpec::initAttribute", 8, "Function not implemented");
    }
    std::string target;
};
}  // namespace

CanBusFrameSpec::CanBusFrameSpec(const std::string& topologyFileName) : Spec(topologyFileName, kElement) {}

// Maps each known attribute to its text member; unknown attributes go to the base Spec to accept
// or refuse.
bool CanBusFrameSpec::initAttribute(const std::string& attribute, const std::string& value) {
    std::string* target = nullptr;
    if (attribute == "name") target = &name;
    else if (attribute == "delivery") target = &delivery;
    else if (attribute == "sourcePort") target = &sourcePort;
    else if (attribute == "bitSize") target = &bitSize;
    else if (attribute == "ipdu") target = &ipdu;
    else if (attribute == "period") target = &period;
    else if (attribute == "bus") target = &bus;
    else if (attribute == "extended") target = &extended;
    else if (attribute == "priority") {
        // hasPriority records that the attribute appeared, but a present yet empty priority is
        // refused in the same way as a missing one.
        hasPriority = true;
        target = &priority;
    }
    if (target == nullptr) return Spec::initAttribute(attribute, value);
    *target = value;
    return true;
}

CanFrameFlow::CanFrameFlow(const CanBusFrameSpec& spec, uint32_t flowId, pugi::xml_node element,
                           const CanBusManager& buses, const DeviceLookup& findDevice)
    : Name(spec.name), flowId_(flowId), busName_(spec.bus) {
    // The checks run in order name, delivery presence, then delivery value, so only the first
    // problem is reported.
    const char* file = spec.topologyFileName().c_str();
    if (spec.name.empty())
        throw Exception("simulator/FlowSpec", "FlowSpec::getName", 0,
                        "%s: element '%s', attribute 'name': attribute missing or not defined", file, kElement);
    if (spec.delivery.empty())
        throw Exception("simulator/FlowSpec", "FlowSpec::getDelivery", 0,
                        "%s: element '%s', attribute 'delivery': required attribute missing or not defined", file,
                        kElement);
    if (spec.delivery != "unicast" && spec.delivery != "multicast" && spec.delivery != "broadcast")
        throw Exception("simulator/FlowSpec", "FlowSpec::getDelivery", 0,
                        "%s: element '%s', attribute 'delivery': attribute value must be one of {unicast, multicast, "
                        "broadcast}",
                        file, kElement);
    // Example: sourcePort "H1.P1" gives "H1"; a text without '.' gives the whole text, since
    // substr with npos keeps everything.
    sourceDeviceName_ = spec.sourcePort.substr(0, spec.sourcePort.find('.'));
    if (!spec.hasPriority || spec.priority.empty())
        throw Exception("simulator/DataFrameSpec", "DataFrameSpec::getPriority", 0,
                        "%s: element '%s' with name '%s', attribute 'priority': attribute missing or not defined", file,
                        kElement, spec.name.c_str());
    // atoi, as every data frame reads it; a negative value is out of bound as an unsigned one.
    identifier_.set(static_cast<uint64_t>(static_cast<int64_t>(std::atoi(spec.priority.c_str()))));
    // An ipdu is optional; without one the flow lists no IPDU and builds no frame names.
    if (!spec.ipdu.empty()) {
        ipduNames_.push_back(spec.ipdu);
        frameNames_ = std::make_unique<BusFrameNames>(spec.ipdu);
    }
    // Paths come last because the default targets exclude sourceDeviceName_, which must already be
    // set.
    createCanBusPaths(element, buses, findDevice);
}

void CanFrameFlow::createCanBusPaths(pugi::xml_node element, const CanBusManager& buses,
                                     const DeviceLookup& findDevice) {
    bool explicitPaths = false;
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "Path") != 0)
            throw Exception("simulator/CanFrameFlow", "CanFrameFlow::createCanBusPaths", 0,
                            "While parsing RERURU-file, expected element Path, however, encountered an unexpected "
                            "element:  %s.",
                            child.name());
        // The path spec gets an empty topology file name, so its own errors name no file.
        BusPathSpec path(std::string{});
        path.initAttributes(child);
        // Targets follow Path order; a device named twice appears twice.
        targets_.push_back(&findDevice(path.target));
        explicitPaths = true;
    }
    // Any Path child replaces the default, so the bus's devices are not added.
    if (explicitPaths) return;
    const CanBus* bus = buses.find(busName_);
    // An unknown bus name leaves the flow with no targets rather than an error.
    if (bus == nullptr) return;
    // Example: ports on H1, H2 and H3 with source H1 give targets H2 and H3; a device with two
    // ports on the bus is added twice.
    for (std::size_t i = 0; i < bus->portCount(); ++i) {
        const Component& device = bus->port(i).device();
        if (device.ownName() != sourceDeviceName_) targets_.push_back(&device);
    }
}

void CanFrameFlowManager::createFlows(pugi::xml_node section, const CanBusManager& buses,
                                      const CanFrameFlow::DeviceLookup& findDevice,
                                      const std::string& topologyFileName) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        CanBusFrameSpec spec(topologyFileName);
        spec.initAttributes(element);
        // The id is taken only after the attributes are read, so an element with bad attributes
        // throws before it consumes an id.
        uint32_t flowId = engine().takeNextFlowId();
        flows_.push_back(std::make_unique<CanFrameFlow>(spec, flowId, element, buses, findDevice));
    }
}

}  // namespace netsim
