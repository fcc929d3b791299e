#include "simulator/ethernet/SwitchEthernetPort.h"

#include "simulator/ethernet/EthernetIngressInterface.h"

namespace netsim {
namespace {
EthernetPortSpec readSpec(pugi::xml_node element, const std::string& topologyFileName) {
    EthernetPortSpec spec(topologyFileName, true);
    spec.initAttributes(element);
    return spec;
}
}  // namespace

SwitchEthernetPort::SwitchEthernetPort(Device& device, pugi::xml_node element, const std::string& topologyFileName)
    : SwitchEthernetPort(device, element, readSpec(element, topologyFileName), topologyFileName) {}

SwitchEthernetPort::SwitchEthernetPort(Device& device, pugi::xml_node element, EthernetPortSpec spec,
                                       const std::string& topologyFileName)
    : EthernetPort(device, element, spec, topologyFileName), spec_(std::move(spec)) {
    ingressDelay_ = defaultIngressDelay(configuredBitSpeed_);
    ingress_ = std::make_unique<SwitchEthernetIngressInterface>(*this);
}

SwitchEthernetPort::~SwitchEthernetPort() = default;

double SwitchEthernetPort::defaultIngressDelay(uint64_t bitsPerSecond) {
    if (bitsPerSecond <= 100'000'000) return 3e-6;
    return 3e-6 / static_cast<double>(bitsPerSecond / 100'000'000);
}

}  // namespace netsim
