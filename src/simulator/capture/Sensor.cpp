/*
 * Reads a sensor's topology element: its drift, then each element child in document order as an
 * Ethernet end-device port. Redundancy-table children are accepted only when empty; one with any
 * attribute or element child stops the load with an exception.
 */
#include "simulator/capture/Sensor.h"

#include <cstring>
#include <memory>

#include "common/Exception.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {
namespace {

// The redundancy tables an end device may carry; they are not built for sensors yet.
bool isRedundancyTable(const char* name) {
    // The name is compared exactly, so a child whose name differs only in case is read as a port.
    for (const char* table : {"SequenceIdentificationTable", "SequenceGenerationTable", "SequenceRecoveryTable"})
        if (std::strcmp(name, table) == 0) return true;
    return false;
}

bool hasContent(pugi::xml_node node) {
    // Only an attribute or an element child counts as content; text and comment nodes alone leave
    // a table empty.
    if (node.first_attribute()) return true;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) return true;
    return false;
}

}  // namespace

void Sensor::read(pugi::xml_node element, const std::string& topologyFileName,
                  const EgressInterfaceFactory& egressInterfaces) {
    readDrift(element, topologyFileName);
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        if (isRedundancyTable(child.name())) {
            if (hasContent(child))
                throw Exception("simulator/Sensor", "Sensor::Sensor", 0,
                                "%s: Sensor '%s', element '%s' cannot be simulated by this version of the engine",
                                topologyFileName.c_str(), ownName().c_str(), child.name());
            continue;
        }
        TopologyElement port(child, "EthernetPort", false);
        // A port whose name repeats an earlier one is refused with the given message.
        addPort(EthernetEndDevicePort::build(*this, child, topologyFileName, egressInterfaces),
                "EthernetPort name '%s' is not unique");
    }
}

}  // namespace netsim
