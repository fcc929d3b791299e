/*
 * Builds XML fragments of a network model for the UDP tests: single-port hosts, an IPDU list, a
 * UDP flow with its path, and a directly linked pair of hosts. Callers concatenate the pieces
 * inside a Network element. Names must agree across the pieces, such as a flow's ipdu and path
 * nodes and the fixed source host H1 and port H1.P1.
 */
#pragma once

#include <initializer_list>
#include <string>

namespace netsim::test {

// An empty mtu omits the attribute altogether.
inline std::string udpHost(const std::string& name, const std::string& address, const std::string& mtu = "") {
    return "<Host name=\"" + name + "\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" ipAddress=\"" +
           address + "\"" + (mtu.empty() ? std::string() : " mtu=\"" + mtu + "\"") + "/></EthernetPorts></Host>";
}

// bits is a bit size, so callers pass 8 × bytes, such as 8 * 3000.
inline std::string udpIpdu(const std::string& name, uint64_t bits, const std::string& period = "0.01",
                           const std::string& offset = "0.001") {
    return "<IPDUs><Ipdu name=\"" + name + "\" bitSize=\"" + std::to_string(bits) + "\" period=\"" + period +
           "\" offset=\"" + offset + "\" sourceHost=\"H1\"/></IPDUs>";
}

// attributes replaces the whole default string, so a caller that changes only the priority must
// repeat delivery and ipv4Address too.
inline std::string udpFlow(const std::string& name, const std::string& ipdu, std::initializer_list<const char*> nodes,
                           const std::string& attributes = "delivery=\"unicast\" ipv4Address=\"10.0.0.2\" priority=\"0\"") {
    std::string text = "<UDPDatagrams><UDPDatagram name=\"" + name + "\" " + attributes +
                       " sourcePort=\"H1.P1\" ipdu=\"" + ipdu + "\"><Path>";
    // Nodes become the path in the order given, source first.
    for (const char* node : nodes) text += std::string("<Node name=\"") + node + "\"/>";
    return text + "</Path></UDPDatagram></UDPDatagrams>";
}

// H1 and H2 linked directly, both in VLAN 1.
inline std::string twoUdpHosts(const std::string& mtu = "") {
    // mtu applies only to H1's port; H2 always keeps its default.
    return "<Hosts>" + udpHost("H1", "10.0.0.1", mtu) + udpHost("H2", "10.0.0.2") +
           "</Hosts><Vlans><Vlan name=\"V1\" vid=\"1\"><EthernetPort name=\"H1.P1\" tagged=\"false\"/>"
           "<EthernetPort name=\"H2.P1\" tagged=\"false\"/></Vlan></Vlans>"
           "<EthernetLinks><Link name=\"L1\" portA=\"H1.P1\" portB=\"H2.P1\"/></EthernetLinks>";
}

}  // namespace netsim::test
