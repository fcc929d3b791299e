#pragma once

#include <string>

#include "simulator/bus/Bus.h"
#include "simulator/bus/BusManager.h"

namespace netsim {

// LIN as this engine models it: arbitration by identifier among the ports' FIFOs exactly as
// on CAN, with no master, schedule table or header and response; a frame is its payload and
// nothing more.
extern const BusProfile kLinProfile;

class LinBus final : public EventTriggeredBus {
public:
    explicit LinBus(std::string name) : EventTriggeredBus(std::move(name), kLinProfile.overheadBits) {}
};

class LinPort final : public EventTriggeredBusPort {
public:
    LinPort(const Component& device, std::string name) : EventTriggeredBusPort(device, std::move(name), kLinProfile) {}
    LinBus* linBus() const { return static_cast<LinBus*>(bus()); }
};

using LinPortList = BusPortList<LinPort>;

// The buses of the "LinBuses" section and the LIN ports of every device.
class LinBusManager final : public EventTriggeredBusManager<LinBus, LinPort> {
public:
    LinBusManager() : EventTriggeredBusManager(kLinTexts) {}
};

}  // namespace netsim
