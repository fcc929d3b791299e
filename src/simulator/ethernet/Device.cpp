/*
 * Keeps each device's Ethernet ports in an owned list, where a port's position is its slot id, and
 * finds ports by name, address or link partner with linear scans. An end device adds a local clock
 * whose rate is its drift, plus an OS built on that clock. boot starts time synchronisation before
 * the OS. Each received frame goes first to an optional observer, then to the frame sink, or it is
 * released. Host::read reads the drift and then its child lists in a fixed order.
 */
#include "simulator/ethernet/Device.h"

#include <cmath>
#include <cstdlib>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/os/OS.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/Device";

// Only element children count: text or comments inside a list do not make it content.
bool hasElementChildren(pugi::xml_node node) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) return true;
    return false;
}
}  // namespace

Device::Device(std::string name) : Node(std::move(name)) {}

Device::~Device() = default;

EthernetPort* Device::findPort(const std::string& name) const {
    for (const auto& port : ports_)
        if (port->ownName() == name) return port.get();
    return nullptr;
}

// duplicateMessage is a format with one %s for the port's name. The check runs before the push, so
// the list never holds two ports with one name, and a refused port is destroyed with its
// unique_ptr.
void Device::addPort(std::unique_ptr<EthernetPort> port, const char* duplicateMessage) {
    if (findPort(port->ownName()) != nullptr)
        throw Exception(kFile, "Device::addPort", 0, duplicateMessage, port->ownName().c_str());
    ports_.push_back(std::move(port));
}

// Compares addresses, so only this very port object is found. For example, the third port yields
// slot 2, and a port of another device throws.
std::size_t Device::findPortSlotId(const EthernetPort& port) const {
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (ports_[i].get() == &port) return i;
    throw Exception("simulator/EthernetPortList", "EthernetPortList::findPortSlotId", 0,
                    "Port '%s' is not owned by the specified switch!", port.name().c_str());
}

// Ports with no partner are skipped. Where several ports lead to the same device, the first in
// slot order is returned.
EthernetPort& Device::portToward(const std::string& deviceName) const {
    for (const auto& port : ports_) {
        EthernetPort* partner = port->partnerPort();
        if (partner != nullptr && partner->device().ownName() == deviceName) return *port;
    }
    throw Exception("simulator/EthernetPortList", "EthernetPortList::findEthernetPortConnectedToMirrorDevice", 0,
                    "No EthernetPort that connects to Device with name '%s'\n", deviceName.c_str());
}

// clock_ is declared before os_, so it already exists when the OS takes its address. Its rate
// starts at 1.0 until readDrift changes it.
EndDevice::EndDevice(std::string name)
    : Device(std::move(name)), clock_(this, 1.0), os_(std::make_unique<OS>(*this, &clock_)) {}

EndDevice::~EndDevice() = default;

void EndDevice::boot(double& longestPeriod) {
    // The hook is optional; without one, the OS boots with nothing started before it.
    if (timeSynchronisationStart_) timeSynchronisationStart_();
    os_->boot(longestPeriod);
    os_->checkPendingEvents();
}

void EndDevice::endSimulation(double finalTime) { os_->endSimulation(finalTime); }

EthernetPort& EndDevice::findEthernetPortWithName(const std::string& name) const {
    if (EthernetPort* port = findPort(name)) return *port;
    throw Exception("simulator/EndDevice", "EndDevice::findEthernetPortWithName", 0,
                    "Host '%s' has no EthernetPort named '%s'", ownName().c_str(), name.c_str());
}

void EndDevice::receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) {
    // The observer sees the frame before the sink may take it over or it is released.
    if (observer_) observer_(time, port, *frame);
    if (sink_ != nullptr)
        sink_->receiveFrame(time, port, frame);
    else
        frame->release();
}

// A missing attribute leaves the clock at rate 1.0.
void EndDevice::readDrift(pugi::xml_node element, const std::string& topologyFileName) {
    pugi::xml_attribute attribute = element.attribute("drift");
    if (!attribute) return;
    std::string text = attribute.value();
    element.remove_attribute(attribute);
    double drift = 0.0;
    try {
        drift = Convert::toDouble(text);
    } catch (const std::exception&) {
        // Any conversion failure is reported with this one message, and the converter's own text
        // is dropped.
        throw Exception("simulator/Device", "Device::validateDrift", 0, "attribute 'gPTPDrift' must a number");
    }
    // The drift is a clock rate: it must be a finite positive number.
    if (!std::isfinite(drift) || drift <= 0.0)
        throw Exception::withText("simulator/Device", "Device::validateDrift", 0,
                                  topologyFileName + ": element '" + element.name() + "' with name '" + ownName() +
                                      "', attribute 'drift': value '" + text + "' must be a finite positive number");
    // For example, a drift of "1.00002" sets rate 1.00002; values such as "0", "-1", "nan" and
    // "inf" were refused above.
    clock_.setRate(drift);
}

void EndDevice::createEthernetEndDevicePorts(pugi::xml_node section, const std::string& topologyFileName,
                                             const EgressInterfaceFactory& egressInterfaces) {
    TopologyElement reader(section);
    for (pugi::xml_node child : reader.children()) {
        TopologyElement portElement(child, "EthernetPort", false);
        addPort(EthernetEndDevicePort::build(*this, child, topologyFileName, egressInterfaces),
                "EthernetPort name '%s' is not unique");
    }
    reader.finish();
}

// Children are processed in the order of the lists given, whatever their order in the file.
// Those whose objects this engine cannot build yet (no reader) are refused when they have
// content. The stream services read theirs (flow meters, stream filters and identities,
// redundancy tables) once the host is built.
void EndDevice::readChildLists(pugi::xml_node element, const std::string& topologyFileName,
                               std::initializer_list<ChildList> lists) {
    // Walks the given lists rather than the file's children, so the list order fixes the read
    // order. element.child takes only the first child of each name.
    for (const ChildList& list : lists) {
        pugi::xml_node child = element.child(list.name);
        if (!child) continue;
        // A list without a reader that has no element children and no attributes is accepted and
        // ignored.
        if (list.read)
            list.read(child);
        else if (hasElementChildren(child) || child.first_attribute())
            throw Exception(kFile, (std::string(element.name()) + "::read").c_str(), 0,
                            "%s: %s '%s', element '%s' cannot be simulated by this version of the engine",
                            topologyFileName.c_str(), element.name(), ownName().c_str(), list.name);
    }
}

void Host::read(pugi::xml_node element, const std::string& topologyFileName,
                const EgressInterfaceFactory& egressInterfaces, const PortListReaders& ports) {
    // Drift is read before any child list, so the clock rate is set before ports, components and
    // tasks are read.
    readDrift(element, topologyFileName);
    // Turns a missing reader into an empty function, which readChildLists treats as an unsupported
    // list. The inner lambda holds reader by reference, and that reference stays valid because
    // ports outlives this call.
    auto forThisHost = [this](const PortListReader& reader) -> std::function<void(pugi::xml_node)> {
        if (!reader) return {};
        return [this, &reader](pugi::xml_node list) { reader(*this, list); };
    };
    readChildLists(element, topologyFileName,
                   {{"CanPorts", forThisHost(ports.can)},
                    {"EthernetPorts",
                     [&](pugi::xml_node list) { createEthernetEndDevicePorts(list, topologyFileName, egressInterfaces); }},
                    {"FlexRayPorts", forThisHost(ports.flexRay)},
                    {"LinPorts", forThisHost(ports.lin)},
                    {"NewRadioPorts", forThisHost(ports.newRadio)},
                    {"SoftwareComponents", [&](pugi::xml_node list) { os().createSoftwareComponents(list, topologyFileName); }},
                    {"Tasks", [&](pugi::xml_node list) { os().declareTasks(list, topologyFileName); }}});
}

}  // namespace netsim
