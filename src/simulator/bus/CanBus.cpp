#include "simulator/bus/CanBus.h"

#include <cstdio>
#include <cstring>

#include "common/Exception.h"
#include "simulator/ethernet/EthernetPort.h"

namespace netsim {

const BusProfile kCanProfile{"Can", "CEI", "CII", 47};

CanPort& CanPortList::findCanPortWithName(const std::string& name) const {
    for (const auto& port : ports_)
        if (port->ownName() == name) return *port;
    throw Exception("simulator/CanPortList", "CanPortList::findCanPortWithName", 0, "CanPort with name '%s' not defined",
                    name.c_str());
}

CanPort* CanPortList::findPortConnecting(const std::string& busName) const {
    for (const auto& port : ports_)
        if (port->isConnected() && port->bus()->ownName() == busName) return port.get();
    return nullptr;
}

CanPort& CanPortList::findCanPortConnectingCanBus(const std::string& busName) const {
    if (CanPort* port = findPortConnecting(busName)) return *port;
    throw Exception("simulator/CanPortList", "CanPortList::findCanPortConnectingCanBus", 0,
                    "No CanPort connecting to CAN bus with name '%s'", busName.c_str());
}

void CanPortManager::createCanPorts(pugi::xml_node section) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        if (std::strcmp(element.name(), "CanPort") != 0)
            throw Exception("simulator/CanPort", "CanPort::CanPort", 0, "Expected a CanPort element, encountered: %s",
                            element.name());
        for (pugi::xml_attribute attribute : element.attributes()) {
            if (std::strcmp(attribute.name(), "name") != 0 && std::strcmp(attribute.name(), "portNumber") != 0)
                throw Exception("simulator/CanPort", "CanPort::CanPort", 0,
                                "Encountered a CanPort element with an invalid attribute: %s", attribute.name());
        }
        std::string name = element.attribute("name").value();
        for (const auto& port : ports_)
            if (port->ownName() == name)
                throw Exception("simulator/CanPortManager", "CanPortManager::createCanPorts", 0,
                                "CanPort name '%s' is not unique", name.c_str());
        ports_.push_back(std::make_unique<CanPort>(*device_, name));
    }
}

CanPortManager& CanBusManager::createCanPorts(const Component& device, pugi::xml_node section) {
    portLists_.push_back(std::make_unique<CanPortManager>(device));
    portLists_.back()->createCanPorts(section);
    return *portLists_.back();
}

const CanPortList* CanBusManager::portsOf(const Component& device) const {
    for (const auto& list : portLists_)
        if (&list->device() == &device) return list.get();
    return nullptr;
}

CanBus* CanBusManager::find(const std::string& name) const {
    for (const auto& bus : buses_)
        if (bus->ownName() == name) return bus.get();
    return nullptr;
}

void CanBusManager::createCanBuses(pugi::xml_node section, const DeviceLookup& findDevice) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        CanBus& bus = createCanBus(element);
        const uint64_t bitRate = EthernetPort::extractBitSpeed(element.attribute("speed").value());
        for (pugi::xml_node child : element.children()) {
            if (child.type() != pugi::node_element) continue;
            CanPort& port = extractPortInformation(child, findDevice);
            if (port.isConnected()) {
                // The first connection stays; the topology is still simulated.
                std::printf("ERROR: Trying to connect CAN bus %s to CAN port %s, however, this port is already "
                            "connected to CAN bus %s\n",
                            bus.name().c_str(), port.name().c_str(), port.bus()->name().c_str());
                std::fflush(stdout);
                continue;
            }
            port.connect(bus, bitRate);
        }
    }
}

CanBus& CanBusManager::createCanBus(pugi::xml_node element) {
    for (pugi::xml_attribute attribute : element.attributes()) {
        if (std::strcmp(attribute.name(), "name") != 0 && std::strcmp(attribute.name(), "speed") != 0)
            throw Exception("simulator/CanBusManager", "CanBusManager::createCanBus", 0,
                            "Encountered a CanBus element with an invalid attribute: %s", attribute.name());
    }
    buses_.push_back(std::make_unique<CanBus>(element.attribute("name").value()));
    return *buses_.back();
}

// The text is split at every '.': the port is the last piece, its device the one before.
CanPort& CanBusManager::extractPortInformation(pugi::xml_node element, const DeviceLookup& findDevice) const {
    for (pugi::xml_attribute attribute : element.attributes()) {
        if (std::strcmp(attribute.name(), "name") != 0)
            throw Exception("simulator/CanBusManager", "CanBusManager::extractPortInformation", 0,
                            "Encountered a CanPort element with an unknown attribute: %s", attribute.name());
    }
    const std::string text = element.attribute("name").value();
    const std::size_t last = text.rfind('.');
    const std::string portName = last == std::string::npos ? text : text.substr(last + 1);
    if (last == std::string::npos)
        throw Exception("simulator/CanPortList", "CanPortList::findCanPortWithName", 0,
                        "CanPort with name '%s' not defined", portName.c_str());
    const std::size_t before = last == 0 ? std::string::npos : text.rfind('.', last - 1);
    const std::string deviceName =
        before == std::string::npos ? text.substr(0, last) : text.substr(before + 1, last - before - 1);
    const CanPortList* ports = portsOf(findDevice(deviceName));
    if (ports == nullptr)
        throw Exception("simulator/CanPortList", "CanPortList::findCanPortWithName", 0,
                        "CanPort with name '%s' not defined", portName.c_str());
    return ports->findCanPortWithName(portName);
}

}  // namespace netsim
