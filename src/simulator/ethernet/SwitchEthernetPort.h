#pragma once

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "simulator/ethernet/EthernetPort.h"

namespace netsim {

// A port of a switch: adds the ingress processing delay and what forwarding reads.
class SwitchEthernetPort final : public EthernetPort {
public:
    SwitchEthernetPort(Device& device, pugi::xml_node element, const std::string& topologyFileName);
    ~SwitchEthernetPort() override;

    bool isSwitchPort() const override { return true; }
    double ingressDelay() const { return ingressDelay_; }
    // The default ingress delay for a configured speed: 3 us up to 100 Mbit/s, scaled down by
    // whole multiples of 100 Mbit/s above.
    static double defaultIngressDelay(uint64_t bitsPerSecond);
    const EthernetPortSpec& attributes() const { return spec_; }

private:
    SwitchEthernetPort(Device& device, pugi::xml_node element, EthernetPortSpec spec,
                       const std::string& topologyFileName);

    EthernetPortSpec spec_;
    double ingressDelay_ = 0.0;
};

}  // namespace netsim
