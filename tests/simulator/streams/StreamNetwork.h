#pragma once

#include <string>

namespace netsim::test {

// H1.P1 -- SW1.P1, SW1.P2 -- H2.P1 at 100 Mbit/s, links of the default length, every port an
// untagged member of one VLAN. The ports' MAC addresses end in 01 (H1), 02 (H2), 11 and 12
// (SW1). The children are put into the switch and host elements as they stand.
inline std::string streamNetwork(const std::string& switchChildren, const std::string& h2Children = "",
                                 const std::string& vid = "1", const std::string& rest = "") {
    auto port = [](const std::string& name, const std::string& number, const std::string& mac) {
        return "<EthernetPort name=\"" + name + "\" portNumber=\"" + number + "\" macAddress=\"02:00:00:00:00:" + mac +
               "\"/>";
    };
    auto member = [](const std::string& port) { return "<EthernetPort name=\"" + port + "\" tagged=\"false\"/>"; };
    return "<Hosts><Host name=\"H1\"><EthernetPorts>" + port("P1", "1", "01") +
           "</EthernetPorts></Host><Host name=\"H2\"><EthernetPorts>" + port("P1", "1", "02") + "</EthernetPorts>" +
           h2Children + "</Host></Hosts><Switches><Switch name=\"SW1\">" + port("P1", "1", "11") +
           port("P2", "2", "12") + switchChildren +
           "</Switch></Switches><EthernetLinks><Link name=\"L1\" portA=\"H1.P1\" portB=\"SW1.P1\"/><Link name=\"L2\" "
           "portA=\"SW1.P2\" portB=\"H2.P1\"/></EthernetLinks><Vlans><Vlan name=\"V\" vid=\"" +
           vid + "\">" + member("H1.P1") + member("H2.P1") + member("SW1.P1") + member("SW1.P2") + "</Vlan></Vlans>" +
           rest;
}

// One identification entry of flow F1 at the switch's input port, a meter and a filter.
inline std::string policing(const std::string& filterAttributes, const std::string& meterAttributes = "") {
    return "<StreamIdentities><StreamIdentity method=\"256\" flow=\"F1\"><InPort portNumber=\"1\"/></StreamIdentity>"
           "</StreamIdentities>" +
           (meterAttributes.empty() ? std::string() : "<FlowMeters><FlowMeter " + meterAttributes + "/></FlowMeters>") +
           "<StreamFilters><StreamFilter streamIdentity=\"1\" " + filterAttributes + "/></StreamFilters>";
}

}  // namespace netsim::test
