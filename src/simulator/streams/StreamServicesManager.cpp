/*
 * Keeps one DeviceStreamServices per configured device, created on first need while the topology
 * is read. It drives them through their phases: reading device elements, building FRER tables,
 * resolving filters, and activation at boot. Devices are found by identity with a linear search.
 * One flow directory is built at the first activation and shared by every device activated after
 * it.
 */
#include "simulator/streams/StreamServicesManager.h"

#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/streams/DeviceStreamServices.h"
#include "simulator/streams/EthernetFlowDirectory.h"
#include "simulator/streams/FrerTableManager.h"
#include "simulator/streams/StreamServicesReader.h"

namespace netsim {

// Constructor and destructor are defined here, where the types the unique_ptr members own are
// complete.
StreamServicesManager::StreamServicesManager() = default;

StreamServicesManager::~StreamServicesManager() = default;

// The services go first, then the directory, so the next activation builds a fresh directory.
void StreamServicesManager::clear() {
    services_.clear();
    flows_.reset();
}

DeviceStreamServices* StreamServicesManager::servicesOf(const Device& device) const {
    for (const auto& services : services_)
        if (&services->device() == &device) return services.get();
    return nullptr;
}

// Reuses the device's services when present; otherwise creates them with the given kind.
DeviceStreamServices& StreamServicesManager::servicesFor(Device& device, const char* kind) {
    if (DeviceStreamServices* services = servicesOf(device)) return *services;
    services_.push_back(std::make_unique<DeviceStreamServices>(device, kind));
    return *services_.back();
}

void StreamServicesManager::readDeviceElement(Device& device, pugi::xml_node element, const char* kind,
                                              const std::string& topologyFileName) {
    // Non-element nodes and names that are not stream-service elements for this kind of device are
    // skipped. Each accepted child gets its own reader, and the first one creates the device's
    // services.
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element ||
            !StreamServicesReader::isStreamServicesElement(child.name(), device.isEndDevice()))
            continue;
        StreamServicesReader(servicesFor(device, kind), topologyFileName).read(child);
    }
}

void StreamServicesManager::createFrerTables(pugi::xml_node section,
                                             const std::function<Device&(const std::string&)>& findDevice,
                                             const std::string& topologyFileName) {
    // The table manager receives a callback that creates services on demand, with kind "Switch"
    // for a switch and "Host" otherwise.
    FrerTableManager(
        findDevice,
        [this](Device& device) -> DeviceStreamServices& {
            return servicesFor(device, device.isSwitch() ? "Switch" : "Host");
        },
        topologyFileName)
        .createFrerTables(section);
}

void StreamServicesManager::resolveFilters(const std::string& topologyFileName) {
    for (const auto& services : services_) services->resolveFilters(topologyFileName);
}

// Devices without services have nothing to activate. The flow list is used only to build the
// directory at the first activation; later lists are not read.
void StreamServicesManager::activate(Device& device, const std::vector<const EthernetFlow*>& flows) {
    DeviceStreamServices* services = servicesOf(device);
    if (services == nullptr) return;
    if (!flows_) flows_ = std::make_unique<EthernetFlowDirectory>(flows);
    services->activate(*flows_);
}

PortStreamFunctions* StreamServicesManager::portFunctions(const EthernetPort& port) const {
    DeviceStreamServices* services = servicesOf(port.device());
    return services != nullptr ? services->portFunctions(port) : nullptr;
}

}  // namespace netsim
