/*
 * Reads CAN, LIN and FlexRay frame flows from the topology file into flow objects. Each kind is
 * described by a BusFrameFlowKind constant holding its names, its error location and whether
 * IPDUMapping children are allowed. The attribute tables extend one shared BusFrame table with
 * per-kind attributes. For each element, createFlowsOf reads the attributes, takes a flow id from
 * the engine, builds the flow (which validates name, delivery and priority, and for FlexRay the
 * slot settings), and finds its bus. readChildren then collects the target devices and IPDU names
 * and builds the frame's job names.
 */
#include "simulator/bus/BusFrameFlow.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/bus/FlexRayBus.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/Name.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
// The three kinds share this one format, which is filled with the unexpected child's name.
constexpr const char* kUnexpectedChild =
    "While parsing RERURU-file, expected element Path, however, encountered an unexpected element:  %s.";
}  // namespace

// The last field is false, so a CAN flow treats an IPDUMapping child as an unexpected element.
const BusFrameFlowKind kCanFrameFlows{
    "Can", "CanBusFrame", {"simulator/CanFrameFlow", "CanFrameFlow::createCanBusPaths", kUnexpectedChild}, false};
const BusFrameFlowKind kLinFrameFlows{
    "Lin", "LinBusFrame", {"simulator/LinFrameFlow", "LinFrameFlow::createLinBusPaths", kUnexpectedChild}, false};
// FlexRay is the only kind here whose flag is true, so it alone accepts IPDUMapping children.
const BusFrameFlowKind kFlexRayFrameFlows{
    "FlexRay",
    "FlexRayFrame",
    {"simulator/FlexRayFrameFlow", "FlexRayFrameFlow::createFlexRayBusPaths", kUnexpectedChild},
    true};

namespace {
// The per-kind tables below are each built from this table plus their own attributes, so these
// eight attributes are valid on all three kinds.
const AttributeTable<BusFrameSpec> kBusFrameAttributes(
    "BusFrame", {{"name", &BusFrameSpec::name},
                 {"delivery", &BusFrameSpec::delivery},
                 {"sourcePort", &BusFrameSpec::sourcePort},
                 {"bitSize", &BusFrameSpec::bitSize},
                 {"ipdu", &BusFrameSpec::ipdu},
                 {"period", &BusFrameSpec::period},
                 {"priority", &BusFrameSpec::priority},
                 {"bus", &BusFrameSpec::bus}});

// "extended" is kept as the file gives it and changes nothing: the frame's length does not
// depend on it.
struct CanBusFrameSpec : BusFrameSpec {
    std::optional<std::string> extended;
};
const AttributeTable<CanBusFrameSpec> kCanBusFrameAttributes(kBusFrameAttributes, "CanBusFrame",
                                                             {{"extended", &CanBusFrameSpec::extended}});
// LIN adds no attributes but gets its own element name.
const AttributeTable<BusFrameSpec> kLinBusFrameAttributes(kBusFrameAttributes, "LinBusFrame", {});
const AttributeTable<FlexRayBusFrameSpec> kFlexRayBusFrameAttributes(
    kBusFrameAttributes, "FlexRayFrame",
    {{"baseCycle", &FlexRayBusFrameSpec::baseCycle},
     {"byteSize", &FlexRayBusFrameSpec::byteSize},
     {"repetition", &FlexRayBusFrameSpec::repetition},
     {"slotID", &FlexRayBusFrameSpec::slotID}});

// A Path child of a bus frame flow names only its target device.
struct PathSpec {
    std::optional<std::string> target;
};
const AttributeTable<PathSpec> kPathAttributes("Path", {{"target", &PathSpec::target}});

struct PduMappingSpec {
    std::optional<std::string> name;
};
const AttributeTable<PduMappingSpec> kPduMappingAttributes("PDUMapping", {{"name", &PduMappingSpec::name}});

}  // namespace

// A missing name becomes empty and is rejected just below; checks run in the order name, delivery,
// priority, and the first failing one throws.
BusFrameFlow::BusFrameFlow(const BusFrameFlowKind& kind, const BusFrameSpec& spec, uint32_t flowId,
                           const std::string& topologyFileName)
    : Name(spec.name.value_or(std::string())),
      kind_(&kind),
      flowId_(flowId),
      busName_(spec.bus.value_or(std::string())) {
    const char* file = topologyFileName.c_str();
    const char* element = kind.elementType;
    if (ownName().empty())
        throw Exception("simulator/FlowSpec", "FlowSpec::getName", 0,
                        "%s: element '%s', attribute 'name': attribute missing or not defined", file, element);
    const std::string delivery = spec.delivery.value_or(std::string());
    if (delivery.empty())
        throw Exception("simulator/FlowSpec", "FlowSpec::getDelivery", 0,
                        "%s: element '%s', attribute 'delivery': required attribute missing or not defined", file,
                        element);
    // Only the three values listed are allowed, compared case-sensitively.
    if (delivery != "unicast" && delivery != "multicast" && delivery != "broadcast")
        throw Exception("simulator/FlowSpec", "FlowSpec::getDelivery", 0,
                        "%s: element '%s', attribute 'delivery': attribute value must be one of {unicast, multicast, "
                        "broadcast}",
                        file, element);
    const std::string sourcePort = spec.sourcePort.value_or(std::string());
    // The device part of sourcePort is kept so that implicit targets can leave the sender out.
    sourceDeviceName_ = DevicePortName::split(sourcePort).device;
    // An absent or empty priority aborts loading.
    if (!nonEmpty(spec.priority))
        throw Exception("simulator/DataFrameSpec", "DataFrameSpec::getPriority", 0,
                        "%s: element '%s' with name '%s', attribute 'priority': attribute missing or not defined", file,
                        element, ownName().c_str());
    // atoi, as every data frame reads it; a negative value is out of bound as an unsigned one.
    identifier_.set(static_cast<uint64_t>(static_cast<int64_t>(std::atoi(spec.priority->c_str()))));
    // The ipdu attribute becomes the first IPDU name, and IPDUMapping children are appended after
    // it.
    if (nonEmpty(spec.ipdu)) ipduNames_.push_back(*spec.ipdu);
}

BusFrameFlow::~BusFrameFlow() = default;

void BusFrameFlow::readChildren(pugi::xml_node element, const Bus* bus, const DeviceLookup& findDevice,
                                const std::string& topologyFileName) {
    bool explicitPaths = false;
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        // On kinds without the flag, this test fails and an IPDUMapping child falls through to the
        // Path check below, which throws.
        if (kind_->ipduMappings && std::strcmp(child.name(), "IPDUMapping") == 0) {
            ipduNames_.push_back(kPduMappingAttributes.read(child, topologyFileName).name.value_or(std::string()));
            continue;
        }
        if (std::strcmp(child.name(), "Path") != 0) throwLocated(kind_->unexpectedChild, child.name());
        // Any attribute other than target throws here.
        const PathSpec path = kPathAttributes.read(child, [](const char*) {
            throw Exception("simulator/PathSpec", "PathSpec::initAttribute", 8, "Function not implemented");
        });
        // The flow keeps the device's address, so the device must outlive the flow.
        targets_.push_back(&findDevice(path.target.value_or(std::string())));
        explicitPaths = true;
    }
    // Without any Path child, every device on a port of the bus except the source device becomes a
    // target; with no bus either, the flow has no targets.
    if (!explicitPaths && bus != nullptr) {
        for (std::size_t i = 0; i < bus->portCount(); ++i) {
            const Component& device = bus->port(i).device();
            if (device.ownName() != sourceDeviceName_) targets_.push_back(&device);
        }
    }
    // Without any IPDU name, frameNames_ stays null.
    if (ipduNames_.empty()) return;
    if (!kind_->ipduMappings) {
        // CAN and LIN frames take the name of their first IPDU.
        frameNames_ = std::make_unique<BusFrameNames>(ipduNames_.front());
        return;
    }
    // For example, IPDUs A and B give the name "FrFrame A | B".
    std::string name = "FrFrame ";
    for (std::size_t i = 0; i < ipduNames_.size(); ++i) name += (i == 0 ? "" : " | ") + ipduNames_[i];
    frameNames_ = std::make_unique<BusFrameNames>(name);
}

namespace {
constexpr const char* kFlexRayFile = "simulator/FlexRayFrameFlow";
constexpr const char* kFlexRayFunction = "FlexRayFrameFlow::FlexRayFrameFlow";

// An absent attribute gives the supplied default; present text must convert to 0 to 65535, so
// "70000" or "-1" throws.
uint16_t readCount(const std::string& file, const std::string& flow, const char* attribute,
                   const std::optional<std::string>& text, uint16_t absent) {
    uint16_t value = absent;
    if (text && !Convert::toUInt16(*text, value))
        throw Exception(kFlexRayFile, kFlexRayFunction, 0,
                        "%s: element '%s' with name '%s', attribute '%s': value '%s' must be an integer from 0 to "
                        "65535",
                        file.c_str(), kFlexRayFrameFlows.elementType, flow.c_str(), attribute, text->c_str());
    return value;
}

void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The message is formatted into a fixed buffer, and vsnprintf cuts off anything longer.
void warn(const char* format, ...) {
    char text[Exception::kMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    engine().resultsSink().saveWarningMessage(text);
}
}  // namespace

// Without a repetition a frame goes in every cycle, without a base cycle from cycle 0 on.
FlexRayFrameFlow::FlexRayFrameFlow(const FlexRayBusFrameSpec& spec, uint32_t flowId, const std::string& topologyFileName,
                                   const FlexRayBus* bus)
    : BusFrameFlow(kFlexRayFrameFlows, spec, flowId, topologyFileName) {
    const std::string& file = topologyFileName;
    const char* element = kFlexRayFrameFlows.elementType;
    // slotID is required, while the other three counts fall back to defaults.
    if (!spec.slotID)
        throw Exception(kFlexRayFile, kFlexRayFunction, 0,
                        "%s: element '%s' with name '%s', attribute 'slotID': attribute missing or not defined",
                        file.c_str(), element, name().c_str());
    slot_.slotId = readCount(file, name(), "slotID", spec.slotID, 0);
    slot_.baseCycle = readCount(file, name(), "baseCycle", spec.baseCycle, 0);
    slot_.repetition = readCount(file, name(), "repetition", spec.repetition, 1);
    byteSize_ = readCount(file, name(), "byteSize", spec.byteSize, 0);
    // A repetition of 0 can only come from the file, because the default is 1, so spec.repetition
    // holds text here.
    if (slot_.repetition == 0)
        throw Exception(kFlexRayFile, kFlexRayFunction, 0,
                        "%s: element '%s' with name '%s', attribute 'repetition': value '%s' must be greater than zero",
                        file.c_str(), element, name().c_str(), spec.repetition->c_str());
    // These are warnings and loading continues; for example, base cycle 4 with repetition 4 can
    // never match.
    if (slot_.baseCycle >= slot_.repetition)
        warn("%s: element '%s' with name '%s': base cycle %u is not below the repetition %u, so its frames are never "
             "sent",
             file.c_str(), element, name().c_str(), static_cast<unsigned>(slot_.baseCycle),
             static_cast<unsigned>(slot_.repetition));
    else if (slot_.baseCycle >= kFlexRayCycleCount)
        warn("%s: element '%s' with name '%s': base cycle %u is not below %u, the number of cycles the counter runs "
             "through, so its frames are never sent",
             file.c_str(), element, name().c_str(), static_cast<unsigned>(slot_.baseCycle), kFlexRayCycleCount);
    // Without a found bus, the slot number is not checked.
    if (bus == nullptr) return;
    // Both counts are widened before adding; for example, 60 static slots and 100 minislots give
    // valid slots 1 to 160.
    const uint32_t slots = uint32_t{bus->cycle().numberOfStaticSlots} + bus->cycle().numberOfMinislots;
    if (slot_.slotId == 0 || slot_.slotId > slots)
        warn("%s: element '%s' with name '%s': FlexRay bus '%s' has slots 1 to %u, not slot %u, so its frames are "
             "never sent",
             file.c_str(), element, name().c_str(), bus->name().c_str(), static_cast<unsigned>(slots),
             static_cast<unsigned>(slot_.slotId));
}

namespace {
// make returns the flow together with its bus, which may be null, and readChildren runs only after
// the flow is fully built.
template <typename Spec, typename Flow, typename Make>
void createFlowsOf(std::vector<std::unique_ptr<Flow>>& flows, pugi::xml_node section,
                   const AttributeTable<Spec>& attributes, const std::string& topologyFileName, const Make& make,
                   const BusFrameFlow::DeviceLookup& findDevice) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        const Spec spec = attributes.read(element, topologyFileName);
        // Ids are taken one per element in document order.
        const uint32_t flowId = engine().takeNextFlowId();
        auto [flow, bus] = make(spec, flowId);
        flow->readChildren(element, bus, findDevice, topologyFileName);
        flows.push_back(std::move(flow));
    }
}
}  // namespace

void CanFrameFlowManager::createFlows(pugi::xml_node section, const BusLookup& findBus,
                                      const BusFrameFlow::DeviceLookup& findDevice,
                                      const std::string& topologyFileName) {
    createFlowsOf(
        flows_, section, kCanBusFrameAttributes, topologyFileName,
        [&](const CanBusFrameSpec& spec, uint32_t flowId) {
            // findBus may return null, which readChildren handles.
            return std::make_pair(std::make_unique<BusFrameFlow>(kCanFrameFlows, spec, flowId, topologyFileName),
                                  findBus(spec.bus.value_or(std::string())));
        },
        findDevice);
}

void LinFrameFlowManager::createFlows(pugi::xml_node section, const BusLookup& findBus,
                                      const BusFrameFlow::DeviceLookup& findDevice,
                                      const std::string& topologyFileName) {
    createFlowsOf(
        flows_, section, kLinBusFrameAttributes, topologyFileName,
        [&](const BusFrameSpec& spec, uint32_t flowId) {
            return std::make_pair(std::make_unique<BusFrameFlow>(kLinFrameFlows, spec, flowId, topologyFileName),
                                  findBus(spec.bus.value_or(std::string())));
        },
        findDevice);
}

void FlexRayFrameFlowManager::createFlows(pugi::xml_node section, const FlexRayBusLookup& findBus,
                                          const BusFrameFlow::DeviceLookup& findDevice,
                                          const std::string& topologyFileName) {
    createFlowsOf(
        flows_, section, kFlexRayBusFrameAttributes, topologyFileName,
        [&](const FlexRayBusFrameSpec& spec, uint32_t flowId) {
            // The FlexRay lookup gives the constructor the bus cycle for its slot check, and the
            // bus is then passed on as a plain Bus for readChildren.
            const FlexRayBus* bus = findBus(spec.bus.value_or(std::string()));
            return std::make_pair(std::make_unique<FlexRayFrameFlow>(spec, flowId, topologyFileName, bus),
                                  static_cast<const Bus*>(bus));
        },
        findDevice);
}

}  // namespace netsim
