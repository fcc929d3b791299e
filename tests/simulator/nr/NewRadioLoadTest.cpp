/*
 * Loads network models holding New Radio elements and checks either the model that results or the
 * exact message that refuses it. Each case wraps its XML in a version 40 Network element, writes
 * it as network.orvo in a temporary directory and takes the load error, which is empty on success.
 * After a successful load the model is read back through EngineContext::instance(). The camera
 * host, base station, radio link, IPDUs and frames come from the RadioFixtures.h helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "RadioFixtures.h"
#include "TempDir.h"
#include "simulator/ModelLoad.h"
#include "simulator/nr/NewRadioNetwork.h"

namespace netsim::test {
namespace {

// Every call writes the same file name into the given directory, so one directory serves a whole
// loop of cases.
std::string loadError(const TempDir& dir, const std::string& content) {
    return modelLoadError(dir.write("network.orvo", "<Network version=\"40\">" + content + "</Network>"));
}

// One camera host, shared by the link cases so that only the fault under test differs.
const std::string kHosts = "<Hosts>" + cameraHost() + "</Hosts>";

// A camera, a base station, the link between them and a flow over it load without a VLAN: a
// radio flow has no MAC address to learn and no VLAN to belong to.
TEST(NewRadioLoad, RadioNetworkLoads) {
    TempDir dir;
    EXPECT_EQ(loadError(dir, section("IPDUs", {ipdu("I1", 800, "0.01", "0")}) + kHosts + baseStation() + radioLink() +
                                 section("NewRadioFrames", {radioFrame("N1", "I1")})),
              "");
    // The loaded model is reached through the engine's context, not through the load call.
    const NewRadioNetwork& radio = EngineContext::instance().systemModel().newRadio();
    ASSERT_EQ(radio.baseStations().size(), 1u);
    EXPECT_EQ(radio.baseStations().front()->name(), "GNB");
    ASSERT_EQ(radio.links().size(), 1u);
    // Port names join the device name and the port name with a dot; the base station port's
    // transmitter and receiver add further suffixes to that name.
    EXPECT_EQ(radio.links().front()->portA().name(), "CAM.NR0");
    EXPECT_EQ(radio.links().front()->portB().name(), "GNB.NR0");
    EXPECT_EQ(radio.links().front()->portB().transmitter().name(), "GNB.NR0.NRER.Tx");
    EXPECT_EQ(radio.links().front()->portB().receiver().name(), "GNB.NR0.NRII.Rx");
    EXPECT_EQ(radio.links().front()->portB().ipAddressText(), "10.0.1.1");
    const auto& flows = EngineContext::instance().systemModel().udpFlows().flows();
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_TRUE(flows.front()->overNewRadio());
    EXPECT_EQ(flows.front()->priority(), 0);
}

// Each case carries one fault, with everything else valid, and expects the message word for word.
// Radio and Ethernet ports of one device share one name space, and so do radio and Ethernet links.
// A link naming a device that has no radio ports reports the missing port, not the device. Delay
// files are read while loading: a missing one gets a file-not-found message, while unreadable or
// empty ones pass on the reader's messages unchanged.
TEST(NewRadioLoad, Messages) {
    TempDir dir;
    // The delay files are named by the path that write returns, so the expected messages can quote
    // it.
    std::string unreadable = dir.write("unreadable.csv", "h\nh\n1,fast\n");
    std::string empty = dir.write("empty.csv", "h\nh\n");
    const std::string station = baseStation();
    // A base station named GNB with the given children, for cases that need more than the
    // fixture's station.
    auto stationWith = [](const std::string& content) {
        return "<BaseStations><BaseStation name=\"GNB\">" + content + "</BaseStation></BaseStations>";
    };
    // A host CAM with only the given radio ports, so each case controls the whole port list.
    auto hostsWithPorts = [](const std::string& ports) {
        return "<Hosts><Host name=\"CAM\"><NewRadioPorts>" + ports + "</NewRadioPorts></Host></Hosts>";
    };
    auto link = [](const std::string& attributes) { return "<NewRadioLinks><Link " + attributes + "/></NewRadioLinks>"; };
    // The IPDU I1 that the frame cases refer to.
    const std::string flows = section("IPDUs", {ipdu("I1", 800, "0.01", "0")});
    struct Case {
        const char* label;
        std::string content;
        std::string message;
    } const cases[] = {
        {"a base station list with a host", "<BaseStations><Host name=\"H\"/></BaseStations>",
         "While parsing a BaseStations element; expected a BaseStation element name, encountered: Host"},
        {"a base station without a name", "<BaseStations><BaseStation/></BaseStations>",
         "Encountered BaseStation element missing the name attribute"},
        {"two base stations of one name",
         "<BaseStations><BaseStation name=\"GNB\"/><BaseStation name=\"GNB\"/></BaseStations>",
         "BaseStation name 'GNB' is not unique"},
        {"a base station attribute", "<BaseStations><BaseStation name=\"GNB\" speed=\"1\"/></BaseStations>",
         "ZAVURIV element 'BaseStation': invalid attribute: 'speed'"},
        {"stream filters on a base station", stationWith("<FlowMeters><FlowMeter/></FlowMeters>"),
         "@: BaseStation 'GNB', element 'FlowMeters' cannot be simulated by this version of the engine"},
        {"two radio ports of one name",
         hostsWithPorts("<NewRadioPort name=\"NR0\"/><NewRadioPort name=\"NR0\"/>"),
         "New Radio port name 'NR0' is not unique"},
        {"a radio port named like an Ethernet port of its device",
         stationWith("<EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts>"
                     "<NewRadioPorts><NewRadioPort name=\"P1\"/></NewRadioPorts>"),
         "New Radio port name 'P1' is not unique"},
        {"a radio port without a name", hostsWithPorts("<NewRadioPort ipAddress=\"10.0.1.2\"/>"),
         "Encountered a Port element with an undefined name attribute"},
        {"a radio port with an Ethernet attribute", hostsWithPorts("<NewRadioPort name=\"NR0\" speed=\"1\"/>"),
         "@: element 'NewRadioPort': attribute 'speed' not valid"},
        {"a radio port with a group address", hostsWithPorts("<NewRadioPort name=\"NR0\" ipAddress=\"224.0.0.1\"/>"),
         "Assigning a Host port an IPv4 address of class D is forbidden"},
        {"a radio port with a child", hostsWithPorts("<NewRadioPort name=\"NR0\"><EgressInterface/></NewRadioPort>"),
         "Element 'EgressInterface' is not a valid child element of element 'NewRadioPort'"},
        {"an Ethernet port in the radio port list", hostsWithPorts("<EthernetPort name=\"P1\"/>"),
         "Expected element named 'NewRadioPort', encountered: 'EthernetPort'"},
        {"a delay file nowhere to be found", hostsWithPorts("<NewRadioPort name=\"NR0\" delayFile=\"missing.csv\"/>"),
         "Capture file not found: [missing.csv]"},
        {"a delay file with an unreadable line",
         hostsWithPorts("<NewRadioPort name=\"NR0\" delayFile=\"" + unreadable + "\"/>"),
         "The measurement file '" + unreadable + "' contains one or more unreadable lines"},
        {"a delay file without delays", hostsWithPorts("<NewRadioPort name=\"NR0\" delayFile=\"" + empty + "\"/>"),
         "The measurement file '" + empty + "' holds no delay: delays start on line 3, after two header lines"},
        {"a link to a radio port that does not exist", kHosts + station + link("name=\"R1\" portA=\"CAM.NR0\" portB=\"GNB.NR9\""),
         "No New Radio Port named 'NR9' defined"},
        {"a link to an Ethernet port", kHosts + station + link("name=\"R1\" portA=\"CAM.NR0\" portB=\"GNB.P1\""),
         "No New Radio Port named 'P1' defined"},
        {"a link to a device without radio ports",
         kHosts + station + "<Switches><Switch name=\"SW1\"/></Switches>" + link("name=\"R1\" portA=\"CAM.NR0\" portB=\"SW1.NR0\""),
         "No New Radio Port named 'NR0' defined"},
        {"a link to a device that does not exist", kHosts + station + link("name=\"R1\" portA=\"CAM.NR0\" portB=\"X.NR0\""),
         "No device with name 'X'"},
        {"a link without its second port", kHosts + station + link("name=\"R1\" portA=\"CAM.NR0\""),
         "The Link element with name 'R1' has a EthPort element with a name attribute that is not defined"},
        {"a link of length 0", kHosts + station + link("name=\"R1\" portA=\"CAM.NR0\" portB=\"GNB.NR0\" length=\"0\""),
         "Encountered a Link element with a length attribute value <= 0"},
        {"a link with a speed", kHosts + station + link("name=\"R1\" portA=\"CAM.NR0\" portB=\"GNB.NR0\" speed=\"1\""),
         "Encountered a Link element with invalid attribute: speed"},
        {"a link from a port to itself", kHosts + station + link("name=\"R1\" portA=\"CAM.NR0\" portB=\"CAM.NR0\""),
         "@: Link 'R1': both ends name the same port 'CAM.NR0'"},
        {"a second link on a port",
         kHosts + station + "<NewRadioLinks><Link name=\"R1\" portA=\"CAM.NR0\" portB=\"GNB.NR0\"/>"
                            "<Link name=\"R2\" portA=\"GNB.NR0\" portB=\"CAM.NR0\"/></NewRadioLinks>",
         "@: Link 'R2': port 'GNB.NR0' is already connected by link 'R1'"},
        {"a link named like an Ethernet link",
         "<Hosts>" + cameraHost() + cloudHost() + "</Hosts>" + station +
             "<EthernetLinks><Link name=\"R1\" portA=\"GNB.P1\" portB=\"CLOUD.P1\"/></EthernetLinks>" + radioLink(),
         "The Link element name 'R1' is not unique"},
        {"a radio frame list with a UDP datagram",
         flows + kHosts + station + radioLink() + section("NewRadioFrames", {flow("UDPDatagram", "N1", "I1", "CAM.NR0", {"CAM", "GNB"})}),
         "Expected element named 'NewRadioFrame', encountered: 'UDPDatagram'"},
        {"a radio frame with a VLAN",
         flows + kHosts + station + radioLink() +
             section("NewRadioFrames", {flow("NewRadioFrame", "N1", "I1", "CAM.NR0", {"CAM", "GNB"}, "vid=\"2\"")}),
         "@: element 'NewRadioFrame': attribute 'vid' not valid"},
        {"a radio frame without delivery",
         flows + kHosts + station + radioLink() +
             "<NewRadioFrames><NewRadioFrame name=\"N1\" sourcePort=\"CAM.NR0\" ipdu=\"I1\"/></NewRadioFrames>",
         "@: element 'NewRadioFrame', attribute 'delivery': required attribute missing or not defined"},
        {"a radio frame from a port the camera lacks",
         flows + kHosts + station + radioLink() + section("NewRadioFrames", {radioFrame("N1", "I1", "CAM.NR9")}),
         "Host 'CAM' has no EthernetPort named 'NR9'"},
    };
    // SCOPED_TRACE puts the case label into any failure report; the same directory serves every
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A case that loads without error yields an empty string, so it fails against its expected
        // message.
        EXPECT_EQ(loadError(dir, c.content), c.message);
    }
}

}  // namespace
}  // namespace netsim::test
