/*
 * Copies each Ethernet flow's name, identity, source port and FRER flag into a vector that
 * parallels the source flows. The source flows are kept so that path queries can reach their
 * paths. Every lookup is a linear scan in the order of the given list.
 */
#include "simulator/streams/EthernetFlowDirectory.h"

#include "common/Exception.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/flows/EthernetFlow.h"

namespace netsim {

// flows_[i] describes sources_[i]; flowsThrough depends on the two vectors staying index-aligned.
EthernetFlowDirectory::EthernetFlowDirectory(const std::vector<const EthernetFlow*>& flows) : sources_(flows) {
    flows_.reserve(flows.size());
    for (const EthernetFlow* flow : flows) {
        Flow entry;
        entry.name = flow->name();
        // The identity takes its source MAC from the flow's source port, not from a separate
        // attribute.
        entry.identity = {flow->destination(), flow->sourcePort().macAddress(), flow->taggedMode(), flow->vlanId()};
        entry.sourcePort = &flow->sourcePort();
        entry.frer = flow->frer();
        flows_.push_back(entry);
    }
}

const StreamFlowDirectory::Flow& EthernetFlowDirectory::findEthernetFlow(const std::string& name) const {
    // If two flows share a name, the first one in the list wins.
    for (const Flow& flow : flows_)
        if (flow.name == name) return flow;
    throw Exception::withText("simulator/OrvoSystemModel", "OrvoSystemModel::findEthernetFlow", 82,
                              "No registered Ethernet flow with name '" + name + "'");
}

std::vector<const StreamFlowDirectory::Flow*> EthernetFlowDirectory::flowsThrough(uint16_t vid,
                                                                                  const EthernetPort& port) const {
    std::vector<const Flow*> found;
    for (std::size_t i = 0; i < flows_.size(); ++i) {
        if (flows_[i].identity.vid != vid) continue;
        // The break makes a flow count once, even when several of its paths pass through the port.
        for (const Path& path : sources_[i]->paths()) {
            if (path.passesThrough(port)) {
                found.push_back(&flows_[i]);
                break;
            }
        }
    }
    return found;
}

std::vector<const StreamFlowDirectory::Flow*> EthernetFlowDirectory::flowsTo(const MacAddress& destination) const {
    std::vector<const Flow*> found;
    for (const Flow& flow : flows_)
        if (flow.identity.destination == destination) found.push_back(&flow);
    return found;
}

}  // namespace netsim
