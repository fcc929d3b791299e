#pragma once

#include <functional>
#include <string>

#include <pugixml.hpp>

namespace netsim {

class Device;
class DeviceStreamServices;

// Builds the redundancy tables of the devices from the "FRERTables" section: for each flow,
// the ports of each host and switch that generate, encode, decode and recover its stream,
// with the identification entries they need.
class FrerTableManager {
public:
    // findDevice fails with the model's message for a name that names no device;
    // servicesOf gives a device's stream services, made on first request.
    using DeviceLookup = std::function<Device&(const std::string& name)>;
    using ServicesLookup = std::function<DeviceStreamServices&(Device& device)>;

    FrerTableManager(DeviceLookup findDevice, ServicesLookup servicesOf, std::string topologyFileName);

    void createFrerTables(pugi::xml_node section);

private:
    void createFrerTable(pugi::xml_node element);
    void createFrerHost(pugi::xml_node element, const std::string& flow);
    void createFrerSwitch(pugi::xml_node element, const std::string& flow);
    // The device the element names, which must be an end device (host) or a switch.
    Device& deviceOf(pugi::xml_node element, const char* elementName, bool host);

    DeviceLookup findDevice_;
    ServicesLookup servicesOf_;
    std::string topologyFileName_;
};

}  // namespace netsim
