#pragma once

#include <string>
#include <vector>

namespace netsim::test {

// Pieces of small radio networks: the camera host CAM with its radio port NR0, the base
// station GNB with a radio port NR0 and an Ethernet port P1, the radio link R1 between them,
// and for the way on, the switch SW1 and the host CLOUD behind it.

inline std::string cameraHost(const std::string& radioPortAttributes = "") {
    return "<Host name=\"CAM\"><NewRadioPorts><NewRadioPort name=\"NR0\" ipAddress=\"10.0.1.2\" " +
           radioPortAttributes + "/></NewRadioPorts></Host>";
}

inline std::string cloudHost() {
    return "<Host name=\"CLOUD\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" ipAddress=\"10.0.0.2\"/>"
           "</EthernetPorts></Host>";
}

inline std::string baseStation() {
    return "<BaseStations><BaseStation name=\"GNB\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" "
           "ipAddress=\"10.0.0.1\"/></EthernetPorts><NewRadioPorts><NewRadioPort name=\"NR0\" ipAddress=\"10.0.1.1\"/>"
           "</NewRadioPorts></BaseStation></BaseStations>";
}

inline std::string radioLink() {
    return "<NewRadioLinks><Link name=\"R1\" portA=\"CAM.NR0\" portB=\"GNB.NR0\"/></NewRadioLinks>";
}

// GNB.P1 - SW1 - CLOUD.P1, all at 100 Mbit/s, in VLAN 1.
inline std::string wiredSide() {
    return "<Switches><Switch name=\"SW1\"><EthernetPort name=\"P1\" portNumber=\"1\"/>"
           "<EthernetPort name=\"P2\" portNumber=\"2\"/></Switch></Switches>"
           "<EthernetLinks><Link name=\"L1\" portA=\"GNB.P1\" portB=\"SW1.P1\"/>"
           "<Link name=\"L2\" portA=\"SW1.P2\" portB=\"CLOUD.P1\"/></EthernetLinks>"
           "<Vlans><Vlan name=\"V1\" vid=\"1\"><EthernetPort name=\"SW1.P1\" tagged=\"false\"/>"
           "<EthernetPort name=\"SW1.P2\" tagged=\"false\"/></Vlan></Vlans>";
}

inline std::string ipdu(const std::string& name, uint64_t bits, const std::string& period, const std::string& offset,
                        const std::string& source = "CAM") {
    return "<Ipdu name=\"" + name + "\" bitSize=\"" + std::to_string(bits) + "\" period=\"" + period +
           "\" offset=\"" + offset + "\" sourceHost=\"" + source + "\"/>";
}

inline std::string section(const std::string& name, const std::vector<std::string>& children) {
    std::string text = "<" + name + ">";
    for (const std::string& child : children) text += child;
    return text + "</" + name + ">";
}

// A flow along a path of two or more nodes; element is "NewRadioFrame" or "UDPDatagram".
inline std::string flow(const std::string& element, const std::string& name, const std::string& ipdu,
                        const std::string& sourcePort, const std::vector<std::string>& path,
                        const std::string& attributes = "") {
    std::string text = "<" + element + " name=\"" + name + "\" delivery=\"unicast\" sourcePort=\"" + sourcePort +
                       "\" ipdu=\"" + ipdu + "\" " + attributes + "><Path>";
    for (const std::string& node : path) text += "<Node name=\"" + node + "\"/>";
    return text + "</Path></" + element + ">";
}

inline std::string radioFrame(const std::string& name, const std::string& ipdu,
                              const std::string& sourcePort = "CAM.NR0",
                              const std::vector<std::string>& path = {"CAM", "GNB"}) {
    return flow("NewRadioFrame", name, ipdu, sourcePort, path);
}

inline std::string ipduTimer(const std::string& name, const std::string& ipdu, const std::string& start,
                             const std::string& stop) {
    return "<Timer name=\"" + name + "\" object=\"" + ipdu + "\" start=\"" + start + "\" stop=\"" + stop +
           "\" triggerOn=\"ipdu\"/>";
}

}  // namespace netsim::test
