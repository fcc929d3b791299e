/*
 * Reads each element of an EthernetFrames section into an EthernetFrameFlow. The element's
 * attributes are read through a table that extends the shared Ethernet flow entries, it takes the
 * engine's next flow id, and its Path children are resolved against the model. On top of the
 * shared flow, the frame flow requires a priority and keeps at most one IPDU name. It sends every
 * frame through the base send with the fixed IPDU EtherType.
 */
#include "simulator/flows/EthernetFrameFlow.h"

#include <cstdlib>

#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"

namespace netsim {
namespace {

// Frames that carry IPDUs directly over Ethernet use the local experimental EtherType.
constexpr uint16_t kIpduEtherType = 0x88B5;
}  // namespace

const AttributeTable<EthernetFrameSpec>& EthernetFrameSpec::attributes() {
    using S = EthernetFrameSpec;
    // Built on the first call and shared by every later element. The entries listed without a
    // member pointer, bitSize and period, are accepted by the reader but stored nowhere.
    static const AttributeTable<S> kEthernetFrame(EthernetFlowSpec::sharedAttributes(), "EthernetFrame",
                                                  {{"bitSize"},
                                                   {"ipdu", &S::ipdu},
                                                   {"period"},
                                                   {"priority", &S::priority}});
    return kEthernetFrame;
}

EthernetFrameFlow::EthernetFrameFlow(const EthernetFrameSpec& spec, const std::string& topologyFileName,
                                     const std::string& elementTypeName, uint32_t flowId, std::vector<Path> paths)
    : EthernetFlow(spec, topologyFileName, elementTypeName, flowId, std::move(paths)) {
    const std::string& file = topologyFileName;
    const char* element = elementTypeName.c_str();
    // Absent or empty priority text throws. name() is already usable here because the base
    // constructor ran first.
    if (!nonEmpty(spec.priority))
        throw Exception("simulator/DataFrameSpec", "DataFrameSpec::getPriority", 0,
                        "%s: element '%s' with name '%s', attribute 'priority': attribute missing or not defined",
                        file.c_str(), element, name().c_str());
    // std::atoi takes the leading number, so "7x" gives 7, and text without a leading number gives
    // 0, with no error.
    setPriority(std::atoi(spec.priority->c_str()));
    // The IPDU list stays empty when the attribute is absent or empty.
    if (nonEmpty(spec.ipdu)) ipduNames_.push_back(*spec.ipdu);
}

void EthernetFrameFlow::send(double time, FramePool& pool, EthernetFramePayload* payload) const {
    EthernetFlow::send(time, pool, payload, kIpduEtherType);
}

void EthernetFrameFlowManager::createFlows(pugi::xml_node section, const NetworkDirectory& model,
                                           const std::string& topologyFileName) {
    for (pugi::xml_node element : section.children()) {
        // Comments and text between elements are skipped.
        if (element.type() != pugi::node_element) continue;
        const AttributeTable<EthernetFrameSpec>& attributes = EthernetFrameSpec::attributes();
        EthernetFrameSpec spec = attributes.read(element, topologyFileName);
        // One id per element, drawn in element order before the element's paths are read.
        uint32_t flowId = engine().takeNextFlowId();
        flows_.push_back(std::make_unique<EthernetFrameFlow>(spec, topologyFileName, attributes.elementTypeName(),
                                                             flowId, readPaths(element, model)));
    }
}

}  // namespace netsim
