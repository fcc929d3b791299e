#pragma once

#include <string>
#include <vector>

namespace netsim::test {

// One port of the star network below: the speed on both ends of its link and extra
// attributes of the switch's port.
struct StarPort {
    std::string speed = "100000000";
    std::string switchPortAttributes;
};

// Hosts H1..Hn, each with one port P1, linked to the ports P1..Pn of switch SW1 (links L1..Ln
// of the default length). The rest (Vlans, Timers) is appended as it stands.
inline std::string starNetwork(const std::vector<StarPort>& ports, const std::string& switchAttributes = "",
                               const std::string& rest = "") {
    std::string hosts = "<Hosts>";
    std::string switchPorts;
    std::string links = "<EthernetLinks>";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::string n = std::to_string(i + 1);
        hosts += "<Host name=\"H" + n + "\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" speed=\"" +
                 ports[i].speed + "\"/></EthernetPorts></Host>";
        switchPorts += "<EthernetPort name=\"P" + n + "\" portNumber=\"" + n + "\" speed=\"" + ports[i].speed + "\" " +
                       ports[i].switchPortAttributes + "/>";
        links += "<Link name=\"L" + n + "\" portA=\"H" + n + ".P1\" portB=\"SW1.P" + n + "\"/>";
    }
    return hosts + "</Hosts><Switches><Switch name=\"SW1\" " + switchAttributes + ">" + switchPorts +
           "</Switch></Switches>" + links + "</EthernetLinks>" + rest;
}

// A VLAN whose members are given as (port, tagged) pairs.
inline std::string vlan(const std::string& attributes, const std::vector<std::pair<std::string, bool>>& members) {
    std::string text = "<Vlan " + attributes + ">";
    for (const auto& [port, tagged] : members)
        text += "<EthernetPort name=\"" + port + "\" tagged=\"" + (tagged ? "true" : "false") + "\"/>";
    return text + "</Vlan>";
}

inline std::string vlans(const std::string& content) { return "<Vlans>" + content + "</Vlans>"; }

}  // namespace netsim::test
