/*
 * Defines, for CAN, LIN and FlexRay, the texts their readers report, and the code that reads each
 * device's port list and connects ports to buses. A device's port section becomes a BusPortManager
 * owned by the BusManager. Each bus element's children are split into device and port names,
 * looked up through the device lookup, and connected at the bus's bit rate. Errors throw an
 * Exception built from the kind's LocatedText with the offending values as format arguments. The
 * templates are defined here, so the explicit instantiations at the end are the only combinations
 * other files can link against.
 */
#include "simulator/bus/BusManager.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "common/Exception.h"
#include "simulator/bus/CanBus.h"
#include "simulator/bus/FlexRayBus.h"
#include "simulator/bus/LinBus.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/kernel/Name.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

// CAN texts: refuseSecondConnection is false, so a port named by a second bus keeps its first bus
// and only a line is printed.
const BusKindTexts kCanTexts{
    "CanPort",
    {"simulator/CanPort", "CanPort::CanPort", "Expected a CanPort element, encountered: %s"},
    {"simulator/CanPort", "CanPort::CanPort", "Encountered a CanPort element with an invalid attribute: %s"},
    {"simulator/CanPortManager", "CanPortManager::createCanPorts", "CanPort name '%s' is not unique"},
    {"simulator/CanPortList", "CanPortList::findCanPortWithName", "CanPort with name '%s' not defined"},
    {"simulator/CanPortList", "CanPortList::findCanPortConnectingCanBus",
     "No CanPort connecting to CAN bus with name '%s'"},
    {"simulator/CanBusManager", "CanBusManager::createCanBus",
     "Encountered a CanBus element with an invalid attribute: %s"},
    {"simulator/CanBusManager", "CanBusManager::extractPortInformation",
     "Encountered a CanPort element with an unknown attribute: %s"},
    {"simulator/CanBusManager", "CanBusManager::createCanBuses",
     "ERROR: Trying to connect CAN bus %s to CAN port %s, however, this port is already connected to CAN bus %s\n"},
    false,
};

// LIN texts: like CAN, a second connection of a port is printed and skipped rather than refused.
const BusKindTexts kLinTexts{
    "LinPort",
    {"simulator/LinPort", "LinPort::LinPort", "Expected a LinPort element, encountered: %s"},
    {"simulator/LinPort", "LinPort::LinPort", "Encountered a LinPort element with an invalid attribute: %s"},
    {"simulator/LinPortManager", "LinPortManager::createLinPorts", "LinPort name '%s' is not unique"},
    {"simulator/LinPortList", "LinPortList::findLinPortWithName", "LinPort with name '%s' not defined"},
    {"simulator/LinPortList", "LinPortList::findLinPortConnectingLinBus",
     "No LIN port connecting LIN bus '%s' found in list"},
    {"simulator/LinBusManager", "LinBusManager::createLinBus",
     "Encountered a LinBus element with an invalid attribut:e %s"},
    {"simulator/LinBusManager", "LinBusManager::extractPortInformation",
     "Encountered a LinBus element with an invalid attribute: %s"},
    {"simulator/LinBusManager", "LinBusManager::createLinBuses",
     "ERROR: Trying to connect LIN bus %s to LIN port %s, however, this port is already connected to LIN bus %s\n"},
    false,
};

// FlexRay texts: refuseSecondConnection is true, so connecting an already connected port throws
// alreadyConnected.
const BusKindTexts kFlexRayTexts{
    "FlexRayPort",
    {"simulator/FlexRayPort", "FlexRayPort::FlexRayPort", "Expected a FlexRayPort element, encountered: %s"},
    {"simulator/FlexRayPort", "FlexRayPort::FlexRayPort",
     "Encountered a FlexRayPort element with an invalid attribute: %s"},
    {"simulator/FlexRayPortManager", "FlexRayPortManager::createFlexRayPorts", "FlexRayPort name '%s' is not unique"},
    {"simulator/FlexRayPortList", "FlexRayPortList::findFlexRayPortWithName", "FlexRayPort with name '%s' not defined"},
    {"simulator/FlexRayPortList", "FlexRayPortList::findFlexRayPortConnectingFlexRayBus",
     "No FlexRayPort connecting to FlexRay bus with name '%s'"},
    {"simulator/FlexRayBusManager", "FlexRayBusManager::createFlexRayBus",
     "Encountered a FlexRayBus element with an invalid attribute: %s"},
    {"simulator/FlexRayBusManager", "FlexRayBusManager::extractPortInformation",
     "Encountered a FlexRayPort element with an unknown attribute: %s"},
    {"simulator/FlexRayBus", "FlexRayBus::connectToFlexRayPort",
     "ERROR: Trying to connect FlexRay bus %s to FlexRay port %s, however, this port is already connected to "
     "FlexRay bus %s\n"},
    true,
};

// The texts are the kinds' own formats, never the file's; every value is an argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void throwLocated(const LocatedText& text, const std::string& value) {
    throw Exception(text.file, text.function, 0, text.format, value.c_str());
}

namespace {
// A no-return wrapper, so the lookups below can end with it and need no return after the call.
[[noreturn]] void raise(const LocatedText& text, const std::string& value) { throwLocated(text, value); }

// Three values in order new bus, port, old bus, which the alreadyConnected format expects.
[[noreturn]] void raise(const LocatedText& text, const std::string& a, const std::string& b, const std::string& c) {
    throw Exception(text.file, text.function, 0, text.format, a.c_str(), b.c_str(), c.c_str());
}

// Prints the same alreadyConnected format that the refusing kind throws; the format carries its
// own newline, and the flush sends the line out at once.
void print(const LocatedText& text, const std::string& a, const std::string& b, const std::string& c) {
    std::printf(text.format, a.c_str(), b.c_str(), c.c_str());
    std::fflush(stdout);
}
#pragma GCC diagnostic pop

struct PortSpec {
    std::optional<std::string> name;
};
// portNumber is accepted, so it is not refused, but it is not stored.
const AttributeTable<PortSpec> kPortAttributes("BusPort", {{"name", &PortSpec::name}, {"portNumber"}});

struct ConnectionSpec {
    std::optional<std::string> name;
};
// A connection child may have only the name attribute; anything else raises the kind's
// connectionAttribute text.
const AttributeTable<ConnectionSpec> kConnectionAttributes("Connection", {{"name", &ConnectionSpec::name}});
}  // namespace

// Linear search by own name; the first match is returned, and a miss raises portNotDefined with
// the name asked for.
template <typename Port>
Port& BusPortList<Port>::findPortWithName(const std::string& name) const {
    for (const auto& port : ports_)
        if (port->ownName() == name) return *port;
    raise(texts_->portNotDefined, name);
}

template <typename Port>
Port* BusPortList<Port>::findPortConnecting(const std::string& busName) const {
    // isConnected is tested first, so bus() is only read for a port that is on a bus.
    for (const auto& port : ports_)
        if (port->isConnected() && port->bus()->ownName() == busName) return port.get();
    return nullptr;
}

template <typename Port>
Port& BusPortList<Port>::findPortConnectingBus(const std::string& busName) const {
    // The throwing form of findPortConnecting, for callers that need the port to exist.
    if (Port* port = findPortConnecting(busName)) return *port;
    raise(texts_->noPortConnecting, busName);
}

template <typename Port>
void BusPortManager<Port>::createPorts(pugi::xml_node section) {
    const BusKindTexts& texts = *this->texts_;
    // Non-element nodes such as comments and text are skipped, so only elements are checked
    // against the kind's port element name.
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        if (std::strcmp(element.name(), texts.portElement) != 0) raise(texts.expectedPort, element.name());
        const PortSpec spec =
            kPortAttributes.read(element, [&](const char* name) { raise(texts.invalidPortAttribute, name); });
        // A missing name becomes an empty one, which the uniqueness check below compares like any
        // other name.
        const std::string name = spec.name.value_or(std::string());
        // Each new name is compared with every port already made on this device, so the check is
        // quadratic in the number of ports and covers only this one device.
        for (const auto& port : this->ports_)
            if (port->ownName() == name) raise(texts.portNotUnique, name);
        this->ports_.push_back(std::make_unique<Port>(*device_, name));
    }
}

template <typename BusType, typename Port>
BusPortManager<Port>& BusManager<BusType, Port>::createPorts(const Component& device, pugi::xml_node section) {
    // Every call adds a new manager, even for a device seen before; the unique_ptr keeps the
    // returned reference valid as the vector grows.
    portLists_.push_back(std::make_unique<BusPortManager<Port>>(device, *texts_));
    portLists_.back()->createPorts(section);
    return *portLists_.back();
}

template <typename BusType, typename Port>
const BusPortList<Port>* BusManager<BusType, Port>::portsOf(const Component& device) const {
    // Matches by the device's address, not its name; with two lists for one device, the first one
    // wins.
    for (const auto& list : portLists_)
        if (&list->device() == &device) return list.get();
    return nullptr;
}

template <typename BusType, typename Port>
const BusPortList<Port>& BusManager<BusType, Port>::portListOf(const Component& device) const {
    const BusPortList<Port>* ports = portsOf(device);
    // The shared empty list makes a lookup on a port-less device raise portNotDefined rather than
    // dereference null.
    return ports != nullptr ? *ports : none_;
}

template <typename BusType, typename Port>
BusType* BusManager<BusType, Port>::find(const std::string& name) const {
    // Linear search; bus names are not checked for uniqueness when created, so with duplicates the
    // first bus is returned.
    for (const auto& bus : buses_)
        if (bus->ownName() == name) return bus.get();
    return nullptr;
}

template <typename BusType, typename Port>
void BusManager<BusType, Port>::refuseBusAttribute(const char* name) const {
    raise(texts_->invalidBusAttribute, name);
}

template <typename BusType, typename Port>
void BusManager<BusType, Port>::connectPorts(BusType& bus, pugi::xml_node element, uint64_t bitRate,
                                             const DeviceLookup& findDevice) const {
    // Every element child of the bus element is one connection; non-element nodes are skipped.
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        Port& port = extractPortInformation(child, findDevice);
        if (port.isConnected()) {
            if (texts_->refuseSecondConnection)
                raise(texts_->alreadyConnected, bus.name(), port.name(), port.bus()->name());
            // The first connection stays; the topology is still simulated.
            print(texts_->alreadyConnected, bus.name(), port.name(), port.bus()->name());
            continue;
        }
        // The port takes the bus's bit rate here, which is how a CAN or LIN bus's speed reaches
        // each connected port.
        port.connect(bus, bitRate);
    }
}

// A text without a '.' names no port, and a device without ports of this kind has none of
// that name.
template <typename BusType, typename Port>
Port& BusManager<BusType, Port>::extractPortInformation(pugi::xml_node element, const DeviceLookup& findDevice) const {
    const ConnectionSpec spec =
        kConnectionAttributes.read(element, [&](const char* name) { raise(texts_->connectionAttribute, name); });
    const std::string text = spec.name.value_or(std::string());
    // Example "A.H1.P1": last is 4, before is rfind('.', 3) = 1, and the substring from 2 is
    // "H1.P1", which split turns into device H1 and port P1.
    const std::size_t last = text.rfind('.');
    if (last == std::string::npos) raise(texts_->portNotDefined, text);
    // Only the last two parts name the port: what comes before them qualifies the device.
    const std::size_t before = last == 0 ? std::string::npos : text.rfind('.', last - 1);
    const DevicePortName name =
        DevicePortName::split(std::string_view(text).substr(before == std::string::npos ? 0 : before + 1));
    // The device is looked up by name first; portListOf then lets a device without ports of this
    // kind fail with portNotDefined.
    return portListOf(findDevice(name.device)).findPortWithName(name.port);
}

namespace {
struct EventTriggeredBusSpec {
    std::optional<std::string> name, speed;
};
const AttributeTable<EventTriggeredBusSpec> kEventTriggeredBusAttributes(
    "Bus", {{"name", &EventTriggeredBusSpec::name}, {"speed", &EventTriggeredBusSpec::speed}});
}  // namespace

template <typename BusType, typename Port>
void EventTriggeredBusManager<BusType, Port>::createBuses(pugi::xml_node section, const DeviceLookup& findDevice) {
    // Each element child is one bus; its name and speed are read, and any other attribute is
    // refused through refuseBusAttribute.
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        const EventTriggeredBusSpec spec =
            kEventTriggeredBusAttributes.read(element, [this](const char* name) { this->refuseBusAttribute(name); });
        // The bus is stored before its ports connect, and the reference taken from back() stays
        // valid because the vector holds unique_ptrs.
        this->buses_.push_back(std::make_unique<BusType>(spec.name.value_or(std::string())));
        BusType& bus = *this->buses_.back();
        // The speed text is turned into bits per second by the Ethernet port's parser; a missing
        // speed is passed as an empty text.
        const uint64_t bitRate = EthernetPort::extractBitSpeed(spec.speed.value_or(std::string()));
        this->connectPorts(bus, element, bitRate, findDevice);
    }
}

// One instantiation per kind and template; FlexRay gets no EventTriggeredBusManager because it is
// not an event-triggered kind here.
template class BusPortList<CanPort>;
template class BusPortManager<CanPort>;
template class BusManager<CanBus, CanPort>;
template class EventTriggeredBusManager<CanBus, CanPort>;
template class BusPortList<LinPort>;
template class BusPortManager<LinPort>;
template class BusManager<LinBus, LinPort>;
template class EventTriggeredBusManager<LinBus, LinPort>;
template class BusPortList<FlexRayPort>;
template class BusPortManager<FlexRayPort>;
template class BusManager<FlexRayBus, FlexRayPort>;

}  // namespace netsim
