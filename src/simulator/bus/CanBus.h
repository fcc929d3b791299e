#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/bus/Bus.h"
#include "simulator/bus/BusManager.h"

namespace netsim {

// CAN: the frame adds 47 bits of header and trailer to its payload; stuff bits, error frames
// and bus-off are not modelled.
extern const BusProfile kCanProfile;

class CanBus final : public EventTriggeredBus {
public:
    explicit CanBus(std::string name) : EventTriggeredBus(std::move(name), kCanProfile.overheadBits) {}
};

class CanPort final : public EventTriggeredBusPort {
public:
    CanPort(const Component& device, std::string name) : EventTriggeredBusPort(device, std::move(name), kCanProfile) {}
    CanBus* canBus() const { return static_cast<CanBus*>(bus()); }
};

using CanPortList = BusPortList<CanPort>;

// The buses of the "CanBuses" section and the CAN ports of every device.
class CanBusManager final : public EventTriggeredBusManager<CanBus, CanPort> {
public:
    CanBusManager() : EventTriggeredBusManager(kCanTexts) {}
};

}  // namespace netsim
