#pragma once

#include <functional>
#include <string>

#include <pugixml.hpp>

#include "simulator/ethernet/Device.h"

namespace netsim {

// A 5G NR base station: an end device with Ethernet and New Radio ports. It forwards what
// it receives on one kind of port through the other as a gateway does, by the routes of the
// flows it is the source of.
class BaseStation final : public EndDevice {
public:
    explicit BaseStation(std::string name) : EndDevice(std::move(name)) {}

    // Reads the element's attributes and child lists; the factory makes its Ethernet ports'
    // egress interfaces and the reader its "NewRadioPorts" list, which the radio subsystem
    // owns.
    void read(pugi::xml_node element, const std::string& topologyFileName,
              const EgressInterfaceFactory& egressInterfaces,
              const std::function<void(pugi::xml_node list)>& newRadioPorts);
};

}  // namespace netsim
