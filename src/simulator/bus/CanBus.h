#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/bus/Bus.h"

namespace netsim {

// CAN: the frame adds 47 bits of header and trailer to its payload; stuff bits, error frames
// and bus-off are not modelled.
extern const BusProfile kCanProfile;

class CanBus final : public EventTriggeredBus {
public:
    explicit CanBus(std::string name) : EventTriggeredBus(std::move(name), kCanProfile.overheadBits) {}
    bool isCanBus() const override { return true; }
};

class CanPort final : public EventTriggeredBusPort {
public:
    CanPort(const Component& device, std::string name) : EventTriggeredBusPort(device, std::move(name), kCanProfile) {}
    CanBus* canBus() const { return static_cast<CanBus*>(bus()); }
};

// The CAN ports of one device in the order of its "CanPorts" list.
class CanPortList {
public:
    // Fails with "CanPort with name '%s' not defined".
    CanPort& findCanPortWithName(const std::string& name) const;
    // Fails with "No CanPort connecting to CAN bus with name '%s'".
    CanPort& findCanPortConnectingCanBus(const std::string& busName) const;
    CanPort* findPortConnecting(const std::string& busName) const;
    const std::vector<std::unique_ptr<CanPort>>& ports() const { return ports_; }

protected:
    std::vector<std::unique_ptr<CanPort>> ports_;
};

class CanPortManager final : public CanPortList {
public:
    explicit CanPortManager(const Component& device) : device_(&device) {}
    const Component& device() const { return *device_; }
    // The "CanPorts" element of a host.
    void createCanPorts(pugi::xml_node section);

private:
    const Component* device_;
};

// The buses of the "CanBuses" section and the CAN ports of every device, which the buses
// connect.
class CanBusManager {
public:
    using DeviceLookup = std::function<Component&(const std::string& name)>;

    CanPortManager& createCanPorts(const Component& device, pugi::xml_node section);
    // None for a device without CAN ports.
    const CanPortList* portsOf(const Component& device) const;

    void createCanBuses(pugi::xml_node section, const DeviceLookup& findDevice);
    CanBus* find(const std::string& name) const;
    const std::vector<std::unique_ptr<CanBus>>& buses() const { return buses_; }

private:
    CanBus& createCanBus(pugi::xml_node element);
    CanPort& extractPortInformation(pugi::xml_node element, const DeviceLookup& findDevice) const;

    // The frames in the ports' FIFOs belong to the buses' pools.
    std::vector<std::unique_ptr<CanPortManager>> portLists_;
    std::vector<std::unique_ptr<CanBus>> buses_;
};

}  // namespace netsim
