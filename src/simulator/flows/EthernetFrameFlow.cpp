#include "simulator/flows/EthernetFrameFlow.h"

#include <cstdlib>

#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"

namespace netsim {
namespace {

// Frames that carry IPDUs directly over Ethernet use the local experimental EtherType.
constexpr uint16_t kIpduEtherType = 0x88B5;
}  // namespace

EthernetFrameSpec::EthernetFrameSpec(const std::string& topologyFileName, const char* elementTypeName)
    : Spec(topologyFileName, elementTypeName) {}

bool EthernetFrameSpec::initAttribute(const std::string& attribute, const std::string& value) {
    std::string* target = nullptr;
    if (attribute == "name") target = &name;
    else if (attribute == "delivery") target = &delivery;
    else if (attribute == "sourcePort") target = &sourcePort;
    else if (attribute == "vid") target = &vid;
    else if (attribute == "macAddress") target = &macAddress;
    else if (attribute == "frer") target = &frer;
    else if (attribute == "identFunc") target = &identFunc;
    else if (attribute == "tagged") target = &tagged;
    else if (attribute == "bitSize") target = &bitSize;
    else if (attribute == "ipdu") target = &ipdu;
    else if (attribute == "period") target = &period;
    else if (attribute == "priority") {
        hasPriority = true;
        target = &priority;
    }
    if (target == nullptr) return Spec::initAttribute(attribute, value);
    *target = value;
    return true;
}

EthernetFrameFlow::EthernetFrameFlow(const EthernetFrameSpec& spec, uint32_t flowId, std::vector<Path> paths)
    : EthernetFlow(spec, spec.topologyFileName(), spec.elementTypeName(), flowId, std::move(paths)) {
    const std::string& file = spec.topologyFileName();
    const char* element = spec.elementTypeName().c_str();
    if (!spec.hasPriority || spec.priority.empty())
        throw Exception("simulator/DataFrameSpec", "DataFrameSpec::getPriority", 0,
                        "%s: element '%s' with name '%s', attribute 'priority': attribute missing or not defined",
                        file.c_str(), element, name().c_str());
    setPriority(std::atoi(spec.priority.c_str()));
    if (!spec.ipdu.empty()) ipduNames_.push_back(spec.ipdu);
}

void EthernetFrameFlow::send(double time, FramePool& pool, EthernetFramePayload* payload) const {
    EthernetFlow::send(time, pool, payload, kIpduEtherType);
}

void EthernetFrameFlowManager::createFlows(pugi::xml_node section, const NetworkDirectory& model,
                                           const std::string& topologyFileName) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        EthernetFrameSpec spec(topologyFileName);
        spec.initAttributes(element);
        uint32_t flowId = engine().takeNextFlowId();
        flows_.push_back(std::make_unique<EthernetFrameFlow>(spec, flowId, readPaths(element, model)));
    }
}

}  // namespace netsim
