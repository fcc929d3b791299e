/*
 * Reads a base station's element: its drift first, then its child lists. Ethernet ports get their
 * egress interfaces from the factory, the "NewRadioPorts" list goes to the caller's reader, and
 * the six stream-service lists are named with an empty handler.
 */
#include "simulator/nr/BaseStation.h"

namespace netsim {

void BaseStation::read(pugi::xml_node element, const std::string& topologyFileName,
                       const EgressInterfaceFactory& egressInterfaces,
                       const std::function<void(pugi::xml_node list)>& newRadioPorts) {
    readDrift(element, topologyFileName);
    readChildLists(element, topologyFileName,
                   {{"EthernetPorts",
                     [&](pugi::xml_node list) { createEthernetEndDevicePorts(list, topologyFileName, egressInterfaces); }},
                    {"NewRadioPorts", newRadioPorts},
                    // The stream services do not read these for base stations yet.
                    {"FlowMeters", {}},
                    {"StreamFilters", {}},
                    {"StreamIdentities", {}},
                    {"SequenceIdentificationTable", {}},
                    {"SequenceGenerationTable", {}},
                    {"SequenceRecoveryTable", {}}});
}

}  // namespace netsim
