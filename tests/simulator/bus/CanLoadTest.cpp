/*
 * Checks what loading a network file does with bad CAN hosts, buses and frame flows. Each case
 * wraps an XML fragment into a file through loadError and compares the message it returns, where
 * empty means the file loaded. The shared fragments give one IPDU, two hosts with a CAN port each,
 * and bus CAN1 joining them, so each case can add or break a single element. Two tests load
 * through NetworkRun instead and inspect the built model: which port a dotted connection text
 * reaches, and what happens to a port listed by two buses.
 */
#include <gtest/gtest.h>

#include <string>

#include "CanNetwork.h"

namespace netsim::test {
namespace {

// I1 is an 8-bit IPDU sent once from H1; the frame cases need it to resolve their ipdu attribute.
const std::string kIpdu = "<IPDUs>" + onceIpdu("I1", "H1", 8) + "</IPDUs>";
const std::string kTwoHosts = "<Hosts>" + canHost("H1") + canHost("H2") + "</Hosts>";
// CAN1 runs at 500000 and joins port P1 of both hosts, so a frame sent from H1.P1 has a bus to
// use.
const std::string kBus = "<CanBuses>" + canBus("CAN1", "500000", {"H1.P1", "H2.P1"}) + "</CanBuses>";

struct LoadCase {
    const char* label;
    std::string content;
    std::string message;
};

TEST(CanLoadTest, ConfigurationMessages) {
    // A connection child named C is still read, and its port attribute is what fails.
    // 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value. Priority 536870912
    // (2^29) is refused because it equals the number of priority levels, which leaves 536870911 as
    // the highest accepted. Messages from the attribute checker carry the file path, which
    // loadError writes as '@'.
    const LoadCase cases[] = {
        {"bus attribute", "<Hosts/><CanBuses><CanBus name=\"B\" colour=\"red\"/></CanBuses>",
         "Encountered a CanBus element with an invalid attribute: colour"},
        {"connection attribute", kTwoHosts + "<CanBuses><CanBus name=\"B\"><C name=\"H1.P1\" port=\"1\"/></CanBus></CanBuses>",
         "Encountered a CanPort element with an unknown attribute: port"},
        {"port element", R"(<Hosts><Host name="H1"><CanPorts><LinPort name="P1"/></CanPorts></Host></Hosts>)",
         "Expected a CanPort element, encountered: LinPort"},
        {"port attribute", R"(<Hosts><Host name="H1"><CanPorts><CanPort name="P1" speed="1"/></CanPorts></Host></Hosts>)",
         "Encountered a CanPort element with an invalid attribute: speed"},
        {"port name twice", "<Hosts>" + canHost("H1", {"P1", "P1"}) + "</Hosts>", "CanPort name 'P1' is not unique"},
        {"speed not a number", kTwoHosts + "<CanBuses>" + canBus("B", "fast", {"H1.P1"}) + "</CanBuses>",
         "Encountered a Port element with an invalid bitSpeed attribute"},
        {"speed zero", kTwoHosts + "<CanBuses>" + canBus("B", "0", {"H1.P1"}) + "</CanBuses>",
         "Encountered a Port element with an undefined bitSpeed attribute"},
        {"speed too large", kTwoHosts + "<CanBuses>" + canBus("B", "18446744073709551616", {"H1.P1"}) + "</CanBuses>",
         "Encountered a Port element with a bitSpeed attribute that is out of range"},
        {"identifier out of bound", kIpdu + kTwoHosts + kBus + "<CanBusFrames>" + canFlow("C1", "H1.P1", "I1", "536870912") +
                                        "</CanBusFrames>",
         "Priority out of bound: the priority 536870912 is larger or equal to the number of available priority levels, "
         "which is 536870912"},
        {"identifier missing",
         kIpdu + kTwoHosts + kBus + R"(<CanBusFrames><CanBusFrame name="C1" delivery="broadcast" sourcePort="H1.P1" ipdu="I1" bus="CAN1"/></CanBusFrames>)",
         "@: element 'CanBusFrame' with name 'C1', attribute 'priority': attribute missing or not defined"},
        {"flow attribute",
         kIpdu + kTwoHosts + kBus + R"(<CanBusFrames><CanBusFrame name="C1" delivery="broadcast" vid="3"/></CanBusFrames>)",
         "@: element 'CanBusFrame': attribute 'vid' not valid"},
        {"path element", kIpdu + kTwoHosts + kBus + "<CanBusFrames>" +
                             canFlow("C1", "H1.P1", "I1", "1", "CAN1", R"(<Node name="H2"/>)") + "</CanBusFrames>",
         "While parsing RERURU-file, expected element Path, however, encountered an unexpected element:  Node."},
        {"path target off the bus",
         kIpdu + "<Hosts>" + canHost("H1") + canHost("H2") + canHost("H3") + "</Hosts>" + kBus + "<CanBusFrames>" +
             canFlow("C1", "H1.P1", "I1", "1", "CAN1", R"(<Path target="H3"/>)") + "</CanBusFrames>",
         "No CanPort connecting to CAN bus with name 'CAN1'"},
        {"unknown IPDU", kIpdu + kTwoHosts + kBus + "<CanBusFrames>" + canFlow("C1", "H1.P1", "I9", "1") + "</CanBusFrames>",
         "No I-PDU with name 'I9' found"},
        {"a CAN rate is no Ethernet speed", kIpdu + kTwoHosts + kBus + "<CanBusFrames>" + canFlow("C1", "H1.P1", "I1", "1") +
                                                "</CanBusFrames>",
         ""},
    };
    for (const LoadCase& c : cases) {
        // The label goes into any failure, since every case reports under the one test.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(loadError(c.content), c.message);
    }
}

// A connection text is split at every '.': the port is the last piece, its device the one
// before. A text without a port, or naming a device that has no such CAN port, fails with
// the lookup that found nothing.
TEST(CanLoadTest, ConnectionTexts) {
    // H3 has only an Ethernet port P1, so a text reaching it finds no CAN port of that name.
    const std::string hosts = "<Hosts>" + canHost("H1") +
                              R"(<Host name="H3"><EthernetPorts><EthernetPort name="P1" portNumber="1"/></EthernetPorts></Host>)" +
                              "</Hosts>";
    const LoadCase cases[] = {
        {"device and port", "H1.P1", ""},
        {"a longer text names its last two pieces", "A.H1.P1", ""},
        {"no dot", "H1P1", "CanPort with name 'H1P1' not defined"},
        {"no such port", "H1.P9", "CanPort with name 'P9' not defined"},
        {"a device without CAN ports", "H3.P1", "CanPort with name 'P1' not defined"},
        {"no such device", "H9.P1", "No device with name 'H9'"},
        {"empty device", ".P1", "No device with name ''"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The bus has no speed attribute, yet the valid texts expect an empty message, so only the
        // connection text decides each case.
        EXPECT_EQ(loadError(hosts + "<CanBuses><CanBus name=\"CAN1\"><C name=\"" + c.content + "\"/></CanBus></CanBuses>"),
                  c.message);
    }
}

// The longer text reaches the named port: it is the one the bus connects.
TEST(CanLoadTest, LongerConnectionTextConnectsTheNamedPort) {
    // P1 exists too, so the assertions show that P2, the port the text names, was picked rather
    // than the first port.
    NetworkRun run("<Hosts>" + canHost("H1", {"P1", "P2"}) + "</Hosts><CanBuses>" +
                   canBus("CAN1", "250000", {"X.H1.P2"}) + "</CanBuses>");
    const CanBus& bus = *run.model().canBuses().buses().at(0);
    ASSERT_EQ(bus.portCount(), 1u);
    // The stored port name holds the device and port only, without the leading X.
    EXPECT_EQ(bus.port(0).name(), "H1.P2");
    // The port takes the bus's speed as its bit rate.
    EXPECT_EQ(bus.port(0).bitRate(), 250000u);
}

// A port listed by a second bus stays on its first bus with that bus's rate; the second
// connection is reported on standard output and the network still loads.
TEST(CanLoadTest, PortConnectedTwiceKeepsItsFirstBus) {
    // Capture starts before loading, because the refused second connection is printed during the
    // load rather than thrown.
    testing::internal::CaptureStdout();
    NetworkRun run(kTwoHosts + "<CanBuses>" + canBus("CAN1", "500000", {"H1.P1", "H2.P1"}) +
                   canBus("CAN2", "125000", {"H1.P1"}) + "</CanBuses>");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Trying to connect CAN bus CAN2 to CAN port H1.P1, however, this port is already connected to "
              "CAN bus CAN1\n");
    const auto& buses = run.model().canBuses().buses();
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses[0]->portCount(), 2u);
    // CAN2's only connection was refused, so it keeps no ports.
    EXPECT_EQ(buses[1]->portCount(), 0u);
    // The rate is 500000 from CAN1, not CAN2's 125000.
    EXPECT_EQ(buses[0]->port(0).bitRate(), 500000u);
    // Buses are nodes of the network, found by name like devices.
    EXPECT_EQ(&run.model().findNodeWithName("CAN2"), buses[1].get());
}

}  // namespace
}  // namespace netsim::test
