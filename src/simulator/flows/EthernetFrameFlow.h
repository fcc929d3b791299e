#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/flows/EthernetFlow.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

// The attributes of an EthernetFrame element (flow, Ethernet flow and data frame parts),
// kept as text in document order.
class EthernetFrameSpec : public Spec, public EthernetFlowSpec {
public:
    // Other flow elements with these attributes (UDP datagrams) name their own element type.
    explicit EthernetFrameSpec(const std::string& topologyFileName, const char* elementTypeName = "EthernetFrame");
    bool initAttribute(const std::string& name, const std::string& value) override;

    std::string bitSize, ipdu, period, priority;
    bool hasPriority = false;
};

// An Ethernet flow whose frames are made from the IPDUs it carries.
class EthernetFrameFlow : public EthernetFlow {
public:
    EthernetFrameFlow(const EthernetFrameSpec& spec, uint32_t flowId, std::vector<Path> paths);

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
