/*
 * Builds the 5G NR part of a model from topology XML and wires load routes into it.
 * createBaseStations adds each BaseStation as a device through addDevice; while the station reads
 * its own element, it calls back into createNewRadioPorts for its port list. createLinks then
 * joins ports that it finds through the device lookup, so it needs the ports to exist first.
 * addRoute registers a flow with a device's NRTp. Every port manager gets the same identification_
 * counter by reference, so NR datagrams of all devices share one sequence.
 */
#include "simulator/nr/NewRadioNetwork.h"

#include "common/Exception.h"
#include "simulator/com/CommunicationStack.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {

NewRadioNetwork::NewRadioNetwork(FileResolver resolveFile) : resolveFile_(std::move(resolveFile)) {}

NewRadioNetwork::~NewRadioNetwork() { clear(); }

// Links go first because they refer to ports that the managers own; baseStations_ holds only plain
// pointers, since the devices were handed to addDevice.
void NewRadioNetwork::clear() {
    links_.clear();
    portManagers_.clear();
    baseStations_.clear();
}

void NewRadioNetwork::createBaseStations(pugi::xml_node section, const std::string& topologyFileName,
                                         const EgressInterfaceFactory& egressInterfaces, const AddDevice& addDevice) {
    // Comments and text between elements are skipped; any element not named BaseStation fails the
    // whole section.
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        if (std::string(element.name()) != "BaseStation")
            throw Exception("simulator/BaseStationManager", "BaseStationManager::createBaseStations", 0,
                            "While parsing a BaseStations element; expected a BaseStation element name, encountered: %s",
                            element.name());
        TopologyElement reader(element);
        std::string name = element.attribute("name").value();
        // pugixml gives an empty value for a missing attribute, so a missing name and an empty
        // name both end here, before requiredAttribute is reached.
        if (name.empty())
            throw Exception("simulator/BaseStation", "BaseStation::BaseStation", 0,
                            "Encountered BaseStation element missing the name attribute");
        reader.requiredAttribute("name");
        // A linear scan over the stations made so far: for a duplicate, the second element in
        // document order fails.
        for (const BaseStation* existing : baseStations_)
            if (existing->ownName() == name)
                throw Exception("simulator/BaseStationManager", "BaseStationManager::createBaseStation", 0,
                                "BaseStation name '%s' is not unique", name.c_str());
        auto station = std::make_unique<BaseStation>(name);
        // The reference is taken before the unique_ptr moves into addDevice, which takes
        // ownership.
        BaseStation& built = *station;
        CommunicationStack& stack = addDevice(std::move(station));
        baseStations_.push_back(&built);
        // The callback captures built and stack by reference, so the station's port list joins
        // this station's port manager.
        built.read(element, topologyFileName, egressInterfaces, [&](pugi::xml_node list) {
            createNewRadioPorts(built, stack, list, topologyFileName);
        });
        reader.finish();
    }
}

NewRadioPortManager& NewRadioNetwork::createNewRadioPorts(EndDevice& device, CommunicationStack& stack,
                                                          pugi::xml_node list, const std::string& topologyFileName) {
    // One manager per device: a second list for the same device adds to the existing manager, so
    // the name check spans both lists.
    NewRadioPortManager* ports = portsOf(device);
    if (ports == nullptr) {
        // identification_ is passed by reference, so each NRTp advances the network's single
        // counter.
        portManagers_.push_back(std::make_unique<NewRadioPortManager>(device, stack, identification_));
        ports = portManagers_.back().get();
    }
    ports->createNewRadioPorts(list, topologyFileName, resolveFile_);
    return *ports;
}

NewRadioPortManager* NewRadioNetwork::portsOf(const Component& device) const {
    // The manager's device is compared by address as a Component, because the lookup yields a
    // Component; a device with no manager gives null.
    for (const auto& ports : portManagers_)
        if (static_cast<const Component*>(&ports->device()) == &device) return ports.get();
    return nullptr;
}

void NewRadioNetwork::createLinks(pugi::xml_node section, const std::string& topologyFileName,
                                  const NodeLookup& findNode, const NameTaken& nameTaken) {
    // The same message covers two cases: a device without any NR ports, and (through
    // findNewRadioPort) a device without a port of that name.
    auto findPort = [&](const std::string& device, const std::string& port) -> NewRadioPort& {
        NewRadioPortManager* ports = portsOf(findNode(device));
        if (ports == nullptr)
            throw Exception("simulator/5G", "NR::PortManager::findNewRadioPort", 0,
                            "No New Radio Port named '%s' defined", port.c_str());
        return ports->findNewRadioPort(port);
    };
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        // A link name is checked against the NR links made so far, then against other links
        // through nameTaken; a second "L1" is refused either way.
        LinkElement link = LinkElement::read(element, [&](const std::string& name) {
            for (const auto& existing : links_)
                if (existing->Node::name() == name) return true;
            return nameTaken(name);
        });
        NewRadioPort& a = findPort(link.deviceA, link.portA);
        NewRadioPort& b = findPort(link.deviceB, link.portB);
        // refuseTakenPorts gets, for each end, the name of the link that already holds that port,
        // or null, and whether both ends are the same port.
        link.refuseTakenPorts(topologyFileName, &a == &b, a.name(), a.link() != nullptr ? &a.link()->Node::name() : nullptr,
                              b.name(), b.link() != nullptr ? &b.link()->Node::name() : nullptr);
        // The NewRadioLink constructor registers itself on both ports, so a later link naming
        // either port finds it taken.
        links_.push_back(std::make_unique<NewRadioLink>(link.name, link.length, a, b));
    }
}

void NewRadioNetwork::addRoute(CommunicationStack& source, Ipdu& ipdu, const UdpFlow& flow, NewRadioPort& port) {
    // Precondition: the source's device has NR ports, because the manager returned by portsOf is
    // used directly.
    NewRadioTransportProtocol& transport = portsOf(source.device())->transportProtocol();
    // The flow is registered with the transport first; the stack's route then sends the IPDU to
    // that transport.
    transport.addFlow(ipdu, flow, port);
    source.addRoute(ipdu, transport);
}

}  // namespace netsim
