#pragma once

#include <string>
#include <vector>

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

namespace netsim::test {

// Two disjoint paths from the talker T to the listener L, at 100 Mbit/s with links of the
// default length: T -- SW1; SW1.A -- SW2.A (fast); SW1.B -- SW3 -- SW2.B (slow, one switch
// more); SW2.L -- L. A second talker T2 hangs at SW1.T2. With a dual-homed listener the slow
// path ends at L.P2 instead of SW2.B. Flow F1 from T (and F2 from T2) multicasts an IPDU of
// ipduBits every millisecond along both paths; frerTables is the FRERTables content.
struct RedundantPaths {
    std::string frerTables;
    std::string ipduBits = "64";
    bool secondTalker = false;
    bool dualHomedListener = false;
    std::string extraFrames;  // more EthernetFrame elements
    std::string listenerChildren;  // more children of L's element
    std::string sw1Children;       // more children of SW1's element
};

inline std::string redundantPaths(const RedundantPaths& n) {
    auto host = [](const std::string& name, int ports, const std::string& children = "") {
        std::string text = "<Host name=\"" + name + "\"><EthernetPorts>";
        for (int i = 1; i <= ports; ++i)
            text += "<EthernetPort name=\"P" + std::to_string(i) + "\" portNumber=\"" + std::to_string(i) + "\"/>";
        return text + "</EthernetPorts>" + children + "</Host>";
    };
    auto sw = [](const std::string& name, const std::vector<std::string>& ports, const std::string& children = "") {
        std::string text = "<Switch name=\"" + name + "\">";
        for (std::size_t i = 0; i < ports.size(); ++i)
            text += "<EthernetPort name=\"" + ports[i] + "\" portNumber=\"" + std::to_string(i + 1) + "\"/>";
        return text + children + "</Switch>";
    };
    auto link = [](const std::string& name, const std::string& a, const std::string& b) {
        return "<Link name=\"" + name + "\" portA=\"" + a + "\" portB=\"" + b + "\"/>";
    };
    auto flow = [&](const std::string& name, const std::string& talker, const std::string& mac,
                    const std::string& ipdu) {
        std::string slow = n.dualHomedListener ? "" : "<Node name=\"SW2\"/>";
        return "<EthernetFrame name=\"" + name + "\" delivery=\"multicast\" macAddress=\"" + mac + "\" sourcePort=\"" +
               talker + ".P1\" ipdu=\"" + ipdu + "\" priority=\"5\" frer=\"true\"><Path><Node name=\"" + talker +
               "\"/><Node name=\"SW1\"/><Node name=\"SW2\"/><Node name=\"L\"/></Path><Path><Node name=\"" + talker +
               "\"/><Node name=\"SW1\"/><Node name=\"SW3\"/>" + slow + "<Node name=\"L\"/></Path></EthernetFrame>";
    };
    std::vector<std::string> ports = {"T.P1", "L.P1", "SW1.T", "SW1.A", "SW1.B", "SW2.A", "SW2.L", "SW3.IN", "SW3.OUT"};
    ports.push_back(n.dualHomedListener ? "L.P2" : "SW2.B");
    if (n.secondTalker) {
        ports.push_back("T2.P1");
        ports.push_back("SW1.T2");
    }
    std::string members;
    for (const std::string& port : ports) members += "<EthernetPort name=\"" + port + "\" tagged=\"false\"/>";
    return "<IPDUs><Ipdu name=\"I1\" bitSize=\"" + n.ipduBits +
           "\" period=\"0.001\" offset=\"0\" sourceHost=\"T\"/>" +
           (n.secondTalker ? "<Ipdu name=\"I2\" bitSize=\"" + n.ipduBits +
                                 "\" period=\"0.001\" offset=\"0.0002\" sourceHost=\"T2\"/>"
                           : std::string()) +
           "</IPDUs><Hosts>" + host("T", 1) + host("L", n.dualHomedListener ? 2 : 1, n.listenerChildren) +
           (n.secondTalker ? host("T2", 1) : std::string()) + "</Hosts><Switches>" +
           sw("SW1", {"T", "A", "B", "T2"}, n.sw1Children) + sw("SW2", {"A", "B", "L"}) + sw("SW3", {"IN", "OUT"}) +
           "</Switches><Vlans><Vlan name=\"V\" vid=\"1\">" + members + "</Vlan></Vlans><EthernetLinks>" +
           link("L1", "T.P1", "SW1.T") + link("L2", "SW1.A", "SW2.A") + link("L3", "SW1.B", "SW3.IN") +
           link("L4", "SW3.OUT", n.dualHomedListener ? "L.P2" : "SW2.B") + link("L5", "SW2.L", "L.P1") +
           (n.secondTalker ? link("L6", "T2.P1", "SW1.T2") : std::string()) + "</EthernetLinks><EthernetFrames>" +
           flow("F1", "T", "01:00:5e:00:00:01", "I1") +
           (n.secondTalker ? flow("F2", "T2", "01:00:5e:00:00:02", "I2") : std::string()) +
           n.extraFrames + "</EthernetFrames><FRERTables>" + n.frerTables + "</FRERTables>";
}

// The usual tables for a flow: numbered at SW1's input, tagged on both ways out, read at
// both of SW2's inputs and recovered at its port to L by the given element.
inline std::string frerTable(const std::string& flow, const std::string& talkerPort, const std::string& recovery) {
    return "<FRERTable flow=\"" + flow + "\"><FRERSwitch name=\"SW1\"><FRERSwitchInputGeneratePort name=\"" +
           talkerPort +
           "\"/><FRERSwitchOutputPort name=\"A\"/><FRERSwitchOutputPort name=\"B\"/></FRERSwitch><FRERSwitch "
           "name=\"SW2\"><FRERSwitchInputPort name=\"A\"/><FRERSwitchInputPort name=\"B\"/>" +
           recovery + "</FRERSwitch></FRERTable>";
}

}  // namespace netsim::test
