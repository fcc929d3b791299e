#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace netsim {

class Device;
class DeviceStreamServices;
class EthernetFlow;
class EthernetPort;
class PortStreamFunctions;
class StreamFlowDirectory;

// The stream services of the model: one DeviceStreamServices for each device whose element or
// whose redundancy tables configure any, built while the topology is read and activated when
// the devices boot. A network without them has none, and its ports skip the services.
class StreamServicesManager {
public:
    StreamServicesManager();
    ~StreamServicesManager();
    StreamServicesManager(const StreamServicesManager&) = delete;
    StreamServicesManager& operator=(const StreamServicesManager&) = delete;

    // Releases every device's services (their recovery functions leave the event queue).
    void clear();

    // Reads the stream-service children of a device element; the kind is the element's name
    // ("Host", "Switch").
    void readDeviceElement(Device& device, pugi::xml_node element, const char* kind,
                           const std::string& topologyFileName);
    // The "FRERTables" section; findDevice fails with the model's message.
    void createFrerTables(pugi::xml_node section, const std::function<Device&(const std::string&)>& findDevice,
                          const std::string& topologyFileName);
    // Once every table is read: filters to their identification entries and meters.
    void resolveFilters(const std::string& topologyFileName);

    // At a device's boot, before anything else of it starts.
    void activate(Device& device, const std::vector<const EthernetFlow*>& flows);

    DeviceStreamServices* servicesOf(const Device& device) const;
    // The functions of a port whose device configured any; for inspection.
    PortStreamFunctions* portFunctions(const EthernetPort& port) const;

private:
    DeviceStreamServices& servicesFor(Device& device, const char* kind);

    std::vector<std::unique_ptr<DeviceStreamServices>> services_;
    std::unique_ptr<StreamFlowDirectory> flows_;  // made at the first activation
};

}  // namespace netsim
