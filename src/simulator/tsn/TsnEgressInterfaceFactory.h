#pragma once

#include "simulator/ethernet/EthernetPort.h"

namespace netsim {

// The egress interfaces by "schedulingPolicy": "SPS" (strict priority, the default), "AVB"
// (credit-based shapers per stream reservation class) and "TAS" (credit-based shapers and
// transmission gates). The model assembly hands it to the devices it builds.
class TsnEgressInterfaceFactory final : public EgressInterfaceFactory {
public:
    std::unique_ptr<EthernetEgressInterface> create(EthernetPort& port, const EthernetPortSpec& spec,
                                                    pugi::xml_node element,
                                                    const std::string& topologyFileName) const override;
};

}  // namespace netsim
