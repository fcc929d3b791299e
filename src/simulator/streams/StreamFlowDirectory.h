#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/ethernet/MacAddress.h"
#include "simulator/streams/TsnStreamIdParameters.h"

namespace netsim {

class EthernetPort;

// The Ethernet flows as the automatic choice of an identification function sees them; the
// system model, which owns the flows, answers. Asked only while devices boot.
class StreamFlowDirectory {
public:
    struct Flow {
        std::string name;
        FlowIdentity identity;  // destination, source port address, tagged mode, VLAN
        const EthernetPort* sourcePort = nullptr;
        bool frer = false;
    };

    virtual ~StreamFlowDirectory() = default;
    // Fails with "No registered Ethernet flow with name '%s'".
    virtual const Flow& findEthernetFlow(const std::string& name) const = 0;
    // The flows of the VLAN whose paths pass the port.
    virtual std::vector<const Flow*> flowsThrough(uint16_t vid, const EthernetPort& port) const = 0;
    virtual std::vector<const Flow*> flowsTo(const MacAddress& destination) const = 0;
};

}  // namespace netsim
