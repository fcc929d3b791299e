#pragma once

#include <cstdint>
#include <string>

namespace netsim {

class Component;
class EndDevice;
class Vlan;

// The lookups by name through which flows resolve what their elements name, while the model
// is loaded. The system model implements it; each lookup fails with its own message.
class NetworkDirectory {
public:
    virtual ~NetworkDirectory() = default;
    // Devices, then buses.
    virtual Component& findNodeWithName(const std::string& name) const = 0;
    // Hosts, then base stations, then sensors.
    virtual EndDevice& findSourceEndDevice(const std::string& name) const = 0;
    virtual const Vlan& findVlanForFlow(uint16_t vid) const = 0;
};

}  // namespace netsim
