#pragma once

#include <string>
#include <vector>

#include "simulator/streams/StreamFlowDirectory.h"

namespace netsim {

class EthernetFlow;

// The Ethernet flows of the model (frame flows, UDP flows, then captured streams) as the
// automatic choice of identification functions asks for them.
class EthernetFlowDirectory final : public StreamFlowDirectory {
public:
    explicit EthernetFlowDirectory(const std::vector<const EthernetFlow*>& flows);

    const Flow& findEthernetFlow(const std::string& name) const override;
    std::vector<const Flow*> flowsThrough(uint16_t vid, const EthernetPort& port) const override;
    std::vector<const Flow*> flowsTo(const MacAddress& destination) const override;

private:
    std::vector<const EthernetFlow*> sources_;
    std::vector<Flow> flows_;  // in the same order
};

}  // namespace netsim
