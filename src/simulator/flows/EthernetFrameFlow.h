#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/flows/EthernetFlow.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

// The attributes of an EthernetFrame element (flow, Ethernet flow and data frame parts), as text.
// The frame's size and period are the IPDU's; the element's own are accepted and have no effect.
struct EthernetFrameSpec : EthernetFlowSpec {
    std::optional<std::string> ipdu, priority;

    static const AttributeTable<EthernetFrameSpec>& attributes();
};

// An Ethernet flow whose frames are made from the IPDUs it carries.
class EthernetFrameFlow : public EthernetFlow {
public:
    // Other flow elements with these attributes (UDP datagrams) name their own element type.
    EthernetFrameFlow(const EthernetFrameSpec& spec, const std::string& topologyFileName,
                      const std::string& elementTypeName, uint32_t flowId, std::vector<Path> paths);

    const std::vector<std::string>& ipduNames() const { return ipduNames_; }

    using EthernetFlow::send;
    // A frame of this flow carrying an IPDU.
    void send(double time, FramePool& pool, EthernetFramePayload* payload) const;

private:
    std::vector<std::string> ipduNames_;
};

// The flows of the "EthernetFrames" section in element order.
class EthernetFrameFlowManager {
public:
    void createFlows(pugi::xml_node section, const NetworkDirectory& model, const std::string& topologyFileName);
    const std::vector<std::unique_ptr<EthernetFrameFlow>>& flows() const { return flows_; }

private:
    std::vector<std::unique_ptr<EthernetFrameFlow>> flows_;
};

}  // namespace netsim
