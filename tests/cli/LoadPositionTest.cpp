/*
 * Checks that a failed load prints the engine's message followed by one line naming the file, the
 * line and the element being read. Each case builds a small network text from one of two templates
 * and writes it to a fresh scratch file. It then runs the simulator on that file, keeps only the
 * "[error]" lines and compares them in order with the expected ones, after putting the file's path
 * in place of "@". The line numbers in the expected messages depend on how the templates lay out
 * their text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimulatorProgram.h"

namespace netsim::cli::test {
namespace {

// Two hosts on one link (line 12); the second port of H1 (line 7) is what each case puts there.
std::string network(const std::string& secondPort, const std::string& link = "H2.P1") {
    return "<?xml version=\"1.0\"?>\n"
           "<Network version=\"40\">\n"
           "  <Hosts>\n"
           "    <Host name=\"H1\">\n"
           "      <EthernetPorts>\n"
           "        <EthernetPort name=\"P1\" portNumber=\"1\"/>\n"
           "        " + secondPort + "\n"
           "      </EthernetPorts>\n"
           "    </Host>\n"
           "    <Host name=\"H2\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts></Host>\n"
           "  </Hosts>\n"
           "  <EthernetLinks><Link name=\"L1\" portA=\"H1.P1\" portB=\"" + link + "\"/></EthernetLinks>\n"
           "</Network>\n";
}

// Two hosts; each case puts something into H1 (line 6) and a section after the hosts (line 10).
std::string networkWith(const std::string& inHost, const std::string& section) {
    return "<?xml version=\"1.0\"?>\n"
           "<Network version=\"40\">\n"
           "  <Hosts>\n"
           "    <Host name=\"H1\">\n"
           "      <EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts>\n"
           "      " + inHost + "\n"
           "    </Host>\n"
           "    <Host name=\"H2\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts></Host>\n"
           "  </Hosts>\n"
           "  " + section + "\n"
           "</Network>\n";
}

// Replaces only the first "@". Each expected line holds at most one, and a line without one comes
// back unchanged.
std::string withPath(std::string text, const std::string& path) {
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, path);
    return text;
}

// A failed load names, after the engine's message, the line and the element the reader was at,
// when the message is about that element: by its type, its name or the one it lies in, or one
// of its values.
TEST(LoadPosition, FollowsTheEngineErrorWhenTheMessageIsAboutTheElement) {
    // Each case holds a trace label, the whole file text, and the full ordered list of error lines
    // the run must print, no more and no fewer.
    struct Case {
        const char* label;
        std::string content;
        std::vector<std::string> errors;  // the error lines; "@" stands for the file's path
    };
    const std::vector<Case> cases = {
        {"unknown attribute", network(R"(<EthernetPort name="P2" portNumber="2" bitrate="fast"/>)"),
         {"[error] @: element 'EthernetPort': attribute 'bitrate' not valid", "[error] at @:7, EthernetPort 'H1.P2'"}},
        {"bad value", network(R"(<EthernetPort name="P2" portNumber="2" macAddress="zz"/>)"),
         {"[error] @: EthernetPort-element 'P2', attribute 'macAddress': invalid value 'zz', must be six hexadecimal "
          "octets separated by ':'",
          "[error] at @:7, EthernetPort 'H1.P2'"}},
        {"a value that names nothing", network(R"(<EthernetPort name="P2" portNumber="2"/>)", "H2.P9"),
         {"[error] Host 'H2' has no EthernetPort named 'P9'", "[error] at @:12, Link 'L1'"}},
        // One case for each kind of element, read where its own builder reads it.
        {"Ethernet frame", networkWith("", R"(<EthernetFrames><EthernetFrame name="F1" delivery="unicast" )"
                                           R"(sourcePort="H1.P1" priority="1" speed="9"/></EthernetFrames>)"),
         {"[error] @: element 'EthernetFrame': attribute 'speed' not valid", "[error] at @:10, EthernetFrame 'F1'"}},
        {"UDP datagram", networkWith("", R"(<UDPDatagrams><UDPDatagram name="D1" delivery="unicast" )"
                                         R"(sourcePort="H1.P1" priority="1" vid="5000"/></UDPDatagrams>)"),
         {"[error] @: element 'UDPDatagram' with attribute name=\"D1\": attribute vid=\"5000\": must be a number in "
          "the range 1-4094",
          "[error] at @:10, UDPDatagram 'D1'"}},
        {"switch", networkWith("", R"(<Switches><Switch name="SW" blockByteSize="100"/></Switches>)"),
         {"[error] In orvo-file '@', Switch-element with attribute name='SW', attribute 'blockByteSize': valid values "
          "belong to the set {16, 32, 64, 128, 256, 512, 1024, 2048}",
          "[error] at @:10, Switch 'SW'"}},
        {"VLAN", networkWith("", R"(<Vlans><Vlan name="V1" vid="1" colour="red"/></Vlans>)"),
         {"[error] In orvo-file '@', Vlan-element 'V1', attribute 'colour': attribute not valid",
          "[error] at @:10, Vlan 'V1'"}},
        {"VLAN member", networkWith("", R"(<Vlans><Vlan name="V1" vid="1"><EthernetPort name="H1.P1" tagged="yes"/>)"
                                        R"(</Vlan></Vlans>)"),
         {"[error] In orvo-file '@', Vlan-element 'V1', EthernetPort-element 'H1.P1', attribute 'tagged': must be "
          "'true' or 'false'",
          "[error] at @:10, EthernetPort 'V1.H1.P1'"}},
        {"link", networkWith("", R"(<EthernetLinks><Link name="L1" portA="H1.P1" portB="H2.P1"/>)"
                                 R"(<Link name="L1" source="H2.P1" target="H1.P1"/></EthernetLinks>)"),
         {"[error] The Link element name 'L1' is not unique", "[error] at @:10, Link 'L1'"}},
        {"IPDU", networkWith("", R"(<IPDUs><Ipdu name="I1" bitSize="64" colour="red"/></IPDUs>)"),
         {"[error] @: element 'Ipdu': attribute 'colour' not valid", "[error] at @:10, Ipdu 'I1'"}},
        {"timer", networkWith("", R"(<Timers><Timer name="T1" object="F1" start="H1" stop="H2" colour="red"/></Timers>)"),
         {"[error] @: element 'Timer', attribute 'colour': not a valid attribute", "[error] at @:10, Timer 'T1'"}},
        {"software component",
         networkWith(R"(<SoftwareComponents><SoftwareComponent name="IP Stack" executionTime="-1"/></SoftwareComponents>)",
                     ""),
         {"[error] @: element 'SoftwareComponent' with name 'IP Stack': attribute 'executionTime' must be a finite "
          "non-negative number of seconds, not '-1'",
          "[error] at @:6, SoftwareComponent 'H1.IP Stack'"}},
        {"gate control list",
         network(R"(<EthernetPort name="P2" portNumber="2" schedulingPolicy="TAS" queueCount="3" srClassCount="0">)"
                 R"(<ControlLists><ControlList baseTime="-1"><GateOperation duration="0.001" states="ooo"/>)"
                 R"(</ControlList></ControlLists></EthernetPort>)"),
         {"[error] element 'ControlList': value of attribute 'baseTime' must be >= 0",
          "[error] at @:7, ControlList in 'H1.P2'"}},
        {"task", networkWith(R"(<Tasks><Task name="T1" dataFrame="F1" colour="red"/></Tasks>)", ""),
         {"[error] In orvo-file '@': Task-element 'T1': attribute 'colour': attribute not valid",
          "[error] at @:6, Task 'H1.T1'"}},
    };
    // Every case gets its own Scratch, so no file of one case is seen by the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        const std::string file = scratch.write("network.orvo", c.content);
        // The very short simulated time keeps the run brief if a load passes when it should not;
        // the exit status check then fails.
        ProgramRun run = runSimulator({"-t", "0.001", "-experimental", file}, scratch);
        EXPECT_EQ(run.exitStatus, 1) << run.out;
        std::vector<std::string> errors;
        // The welcome text and any other output are ignored; only the error lines, in the order
        // printed, are compared.
        for (const std::string& line : run.lines())
            if (line.starts_with("[error]")) errors.push_back(line);
        std::vector<std::string> expected;
        for (const std::string& error : c.errors) expected.push_back(withPath(error, file));
        // Comparing whole vectors also fails when a position line is missing or an extra error
        // line appears.
        EXPECT_EQ(errors, expected);
    }
}

}  // namespace
}  // namespace netsim::cli::test
