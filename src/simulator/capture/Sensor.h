#pragma once

#include <string>

#include <pugixml.hpp>

#include "simulator/ethernet/Device.h"

namespace netsim {

class EgressInterfaceFactory;

// An end device that is a source of captured streams (a camera, a radar): its children are
// its Ethernet ports, and a port that names a capture file replays it.
class Sensor final : public EndDevice {
public:
    explicit Sensor(std::string name) : EndDevice(std::move(name)) {}

    // Reads the element's drift and children: every child is an Ethernet port element, in
    // document order; the factory makes the ports' egress interfaces.
    void read(pugi::xml_node element, const std::string& topologyFileName,
              const EgressInterfaceFactory& egressInterfaces);

};

}  // namespace netsim
