/*
 * Checks how EthernetFrame flows load on a fixed network where H1 reaches H2 and H3 through
 * switches SW1 and SW2. It covers the exact error text for bad flow attributes and paths, the need
 * for a VLAN matching the flow's VID, and which destination address each delivery kind yields. It
 * also covers the switch MAC table entries built from the paths and the identifier numbering
 * shared with IPDUs. Every case writes the network, a Vlans section (kVlan1 unless given), any
 * extra content and the frames into one file. load() reads that file into a renewed engine context
 * and returns the model, while loadError() returns the load message, which is empty on success.
 * TearDown destroys the context after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/ModelLoad.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {
namespace {

// H1 - SW1 - SW2 - H2, with H3 on SW2; every port untagged in VLAN 1 unless the case says.
const char* const kNetwork = R"(
 <Hosts>
  <Host name="H1"><EthernetPorts><EthernetPort name="P1" portNumber="1" macAddress="02:00:00:00:00:01"/></EthernetPorts></Host>
  <Host name="H2"><EthernetPorts><EthernetPort name="P1" portNumber="1" macAddress="02:00:00:00:00:02"/></EthernetPorts></Host>
  <Host name="H3"><EthernetPorts><EthernetPort name="P1" portNumber="1" macAddress="02:00:00:00:00:03"/></EthernetPorts></Host>
 </Hosts>
 <Switches>
  <Switch name="SW1"><EthernetPort name="A" portNumber="1"/><EthernetPort name="B" portNumber="2"/></Switch>
  <Switch name="SW2"><EthernetPort name="A" portNumber="1"/><EthernetPort name="B" portNumber="2"/><EthernetPort name="C" portNumber="3"/></Switch>
 </Switches>
 <EthernetLinks>
  <Link name="L1" portA="H1.P1" portB="SW1.A"/><Link name="L2" portA="SW1.B" portB="SW2.A"/>
  <Link name="L3" portA="SW2.B" portB="H2.P1"/><Link name="L4" portA="SW2.C" portB="H3.P1"/>
 </EthernetLinks>)";

// Puts all eight ports, untagged, in VID 1, the VLAN that a flow without a vid attribute needs, as
// NetworkWithoutVlansNamesVlanOne shows.
const char* const kVlan1 = R"(<Vlans><Vlan name="V1" vid="1">
  <EthernetPort name="H1.P1" tagged="false"/><EthernetPort name="SW1.A" tagged="false"/><EthernetPort name="SW1.B" tagged="false"/>
  <EthernetPort name="SW2.A" tagged="false"/><EthernetPort name="SW2.B" tagged="false"/><EthernetPort name="SW2.C" tagged="false"/>
  <EthernetPort name="H2.P1" tagged="false"/><EthernetPort name="H3.P1" tagged="false"/></Vlan></Vlans>)";

// Both paths list device names from source to target and share H1, SW1 and SW2, so they part only
// at SW2.
const char* const kPathToH2 = R"(<Path><Node name="H1"/><Node name="SW1"/><Node name="SW2"/><Node name="H2"/></Path>)";
const char* const kPathToH3 = R"(<Path><Node name="H1"/><Node name="SW1"/><Node name="SW2"/><Node name="H3"/></Path>)";

class FlowTest : public ::testing::Test {
protected:
    void TearDown() override { EngineContext::destroy(); }

    // Passing an empty vlans string leaves out the Vlans section altogether; extra content is
    // placed before the EthernetFrames section.
    OrvoSystemModel& load(const std::string& flows, const std::string& vlans = kVlan1, const std::string& more = "") {
        path_ = dir_.write("flows.orvo", std::string("<Network version=\"40\">") + kNetwork + vlans + more +
                                             "<EthernetFrames>" + flows + "</EthernetFrames></Network>");
        OrvoSystemModel& model = EngineContext::renew().systemModel();
        model.load(path_);
        return model;
    }
    std::string loadError(const std::string& flows, const std::string& vlans = kVlan1, const std::string& more = "") {
        path_ = dir_.write("flows.orvo", std::string("<Network version=\"40\">") + kNetwork + vlans + more +
                                             "<EthernetFrames>" + flows + "</EthernetFrames></Network>");
        return modelLoadError(path_);
    }
    // Builds flow F from H1.P1 at priority 0; the attributes are inserted as written, and the
    // default path leads to H2.
    static std::string flow(const std::string& attributes, const std::string& paths = kPathToH2) {
        return "<EthernetFrame name=\"F\" sourcePort=\"H1.P1\" priority=\"0\" " + attributes + ">" + paths +
               "</EthernetFrame>";
    }

    TempDir dir_;
    std::string path_;
};

// The flows field is a std::string because most cases build it with flow() at run time.
struct MessageCase {
    const char* label;
    std::string flows;
    std::string message;
};

TEST_F(FlowTest, AttributeAndPathMessages) {
    // VIDs 0, 4095 and non-numbers share one message, while " 1" with a leading blank loads.
    // identFunc and tagged are only checked once frer="true": the same bad values load cleanly
    // without frer. A multicast flow needs a group address, so 02:..., whose first octet has its
    // least significant bit clear, fails like a missing address. An unknown source reports the
    // device before the port. A unicast path needs at least two nodes.
    const MessageCase cases[] = {
        {"vid 0", flow(R"(delivery="unicast" vid="0")"),
         "@: element 'EthernetFrame' with attribute name=\"F\": attribute vid=\"0\": must be a number in the range 1-4094"},
        {"vid 4095", flow(R"(delivery="unicast" vid="4095")"),
         "@: element 'EthernetFrame' with attribute name=\"F\": attribute vid=\"4095\": must be a number in the range 1-4094"},
        {"vid text", flow(R"(delivery="unicast" vid="x")"),
         "@: element 'EthernetFrame' with attribute name=\"F\": attribute vid=\"x\": must be a number in the range 1-4094"},
        {"vid with a blank", flow(R"(delivery="unicast" vid=" 1")"), ""},
        {"no delivery", flow(""), "@: element 'EthernetFrame', attribute 'delivery': required attribute missing or not defined"},
        {"bad delivery", flow(R"(delivery="anycast")"),
         "@: element 'EthernetFrame', attribute 'delivery': attribute value must be one of {unicast, multicast, broadcast}"},
        {"no name", R"(<EthernetFrame delivery="unicast" priority="0"/>)",
         "@: element 'EthernetFrame', attribute 'name': attribute missing or not defined"},
        {"no priority", R"(<EthernetFrame name="F" delivery="unicast" sourcePort="H1.P1"/>)",
         "@: element 'EthernetFrame' with name 'F', attribute 'priority': attribute missing or not defined"},
        {"frer", flow(R"(delivery="unicast" frer="yes")"),
         "invalid attribute assignment: frer=\"yes\"; value must be either 'true' or 'false'"},
        {"identFunc ignored without frer", flow(R"(delivery="unicast" identFunc="Any" tagged="some")"), ""},
        {"identFunc", flow(R"(delivery="unicast" frer="true" identFunc="Any")"),
         "invalid attribute assignment: identFunc=\"Any\"; value must be either 'Null' or 'Source'"},
        {"tagged", flow(R"(delivery="unicast" frer="true" tagged="some")"),
         "invalid attribute assignment: tagged=\"some\"; value must be either 'tagged', 'priority' or 'all'"},
        {"unknown attribute", flow(R"(delivery="unicast" speed="1")"), "@: element 'EthernetFrame': attribute 'speed' not valid"},
        {"path attribute", flow(R"(delivery="unicast")", R"(<Path id="1"><Node name="H1"/></Path>)"), "Function not implemented"},
        {"not a path", flow(R"(delivery="unicast")", R"(<Route/>)"),
         "While parsing RERURU-file, encountered an unexpected element:  Route."},
        {"not a node", flow(R"(delivery="unicast")", R"(<Path><Hop name="H1"/></Path>)"), "No node element found for unknown path!"},
        {"node without name", flow(R"(delivery="unicast")", R"(<Path><Node/></Path>)"), "Missing attribute 'name' for unknown node!"},
        {"empty path", flow(R"(delivery="unicast")", R"(<Path/>)"), "No nodes found in path!"},
        {"unknown node", flow(R"(delivery="unicast")", R"(<Path><Node name="H9"/></Path>)"), "No device with name 'H9'"},
        {"unknown source", R"(<EthernetFrame name="F" delivery="broadcast" sourcePort="H9.P1" priority="0"/>)",
         "No Host or Sensor named 'H9'"},
        {"unicast without path", flow(R"(delivery="unicast")", ""),
         "@: unicast flow 'F' needs a Path from its source device to its target device with at least two Node elements"},
        {"unicast single node", flow(R"(delivery="unicast")", R"(<Path><Node name="H1"/></Path>)"),
         "@: unicast flow 'F' needs a Path from its source device to its target device with at least two Node elements"},
        {"multicast without address", flow(R"(delivery="multicast")"),
         "@: element 'DataFrame' with attribute name=\"F\": attribute macAddress missing or not defined; attribute "
         "required for multicast flows and must then specify a MAC multicast address"},
        {"multicast individual address", flow(R"(delivery="multicast" macAddress="02:00:00:00:00:09")"),
         "@: element 'DataFrame' with attribute name=\"F\": attribute macAddress missing or not defined; attribute "
         "required for multicast flows and must then specify a MAC multicast address"},
        {"VLAN not defined", flow(R"(delivery="unicast" vid="7")"),
         "No VLAN with VID 7 defined (add to the 'Vlans' section a Vlan element with vid=\"7\" whose EthernetPort "
         "children name the ports the flow uses)"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case reloads from scratch; SCOPED_TRACE attaches the label to any mismatch.
        EXPECT_EQ(loadError(c.flows), c.message);
    }
}

TEST_F(FlowTest, NetworkWithoutVlansNamesVlanOne) {
    // The empty vlans argument removes the Vlans section, and the message names VID 1, so a flow
    // without a vid attribute is placed in VLAN 1.
    EXPECT_EQ(loadError(flow(R"(delivery="unicast")"), ""),
              "No VLAN with VID 1 defined (add to the 'Vlans' section a Vlan element with vid=\"1\" whose EthernetPort "
              "children name the ports the flow uses)");
}

TEST_F(FlowTest, TargetOutsideTheVlanIsUnreachable) {
    // The VLAN leaves out SW2.B and H2.P1, so H2 cannot be reached even though the path names it;
    // H3, behind SW2.C, stays inside the VLAN.
    const char* vlan = R"(<Vlans><Vlan name="V1" vid="1"><EthernetPort name="H1.P1" tagged="false"/>
        <EthernetPort name="SW1.A" tagged="false"/><EthernetPort name="SW1.B" tagged="false"/>
        <EthernetPort name="SW2.A" tagged="false"/><EthernetPort name="SW2.C" tagged="false"/></Vlan></Vlans>)";
    EXPECT_EQ(loadError(flow(R"(delivery="unicast")"), vlan), "Target Host 'H2' of 'F' cannot be reached via V1");
}

struct AddressCase {
    const char* label;
    const char* attributes;
    const char* destination;
};

// A unicast flow takes its destination from the target host's port (H2.P1 is 02:00:00:00:00:02)
// and ignores any macAddress given. A multicast flow keeps the given group address, written out in
// lower case.
TEST_F(FlowTest, DestinationAddressByDelivery) {
    const AddressCase cases[] = {
        {"unicast ignores the given address", R"(delivery="unicast" macAddress="01:00:5e:00:00:01")", "02:00:00:00:00:02"},
        {"broadcast", R"(delivery="broadcast")", "ff:ff:ff:ff:ff:ff"},
        {"multicast", R"(delivery="multicast" macAddress="01:00:5E:00:00:01")", "01:00:5e:00:00:01"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.label);
        OrvoSystemModel& model = load(flow(c.attributes));
        // Every load renews the context, so flow F of the current case is always the only flow at
        // index 0.
        EXPECT_EQ(model.ethernetFrameFlows().flows().at(0)->destination().toString(), c.destination);
    }
}

// Unicast entries go into every switch of the first path, pointing at the port towards the
// next node; multicast entries follow every path, branching where the paths part.
TEST_F(FlowTest, MacTablesAlongThePaths) {
    // Loads unicast flow F to H2 together with multicast flow M, which has paths to both H2 and
    // H3.
    OrvoSystemModel& model = load(flow(R"(delivery="unicast")") +
                                  R"(<EthernetFrame name="M" sourcePort="H1.P1" priority="0" delivery="multicast" macAddress="01:00:5e:00:00:07">)" +
                                  kPathToH2 + kPathToH3 + "</EthernetFrame>");
    Switch& sw1 = model.findSwitchWithName("SW1");
    Switch& sw2 = model.findSwitchWithName("SW2");
    MacAddress h2 = model.findDeviceAndPort("H2.P1").macAddress();
    // Port ids follow the zero-based declaration order here: SW1.B, towards SW2, and SW2.B,
    // towards H2, are each their switch's second port, so both map to 1.
    EXPECT_EQ(sw1.unicastTable().findPortIdMatching(h2), 1u);
    EXPECT_EQ(sw2.unicastTable().findPortIdMatching(h2), 1u);
    MacAddress group;
    ASSERT_TRUE(MacAddress::parse("01:00:5e:00:00:07", group));
    ASSERT_NE(sw1.multicastTable().findPorts(group), nullptr);
    // SW1 has a single entry because both of M's paths leave it through B; SW2 lists B (towards
    // H2) and C (towards H3) in ascending order.
    EXPECT_EQ(*sw1.multicastTable().findPorts(group), (std::vector<std::size_t>{1}));
    EXPECT_EQ(*sw2.multicastTable().findPorts(group), (std::vector<std::size_t>{1, 2}));
}

// Flow identifiers follow creation order; IPDUs, built first, take theirs before the flows.
TEST_F(FlowTest, FlowIdentifiersFollowTheIpdus) {
    OrvoSystemModel& model = load(flow(R"(delivery="unicast")"), kVlan1,
                                  R"(<IPDUs><Ipdu name="I1" bitSize="8" offset="0" sourceHost="H1"/>
                                     <Ipdu name="I2" bitSize="8" offset="0" sourceHost="H1"/></IPDUs>)");
    // IPDUs and frame flows draw from one numbering: I1 gets 6 and I2 gets 7, and flow F, although
    // written before the IPDUs in the file, follows with 8.
    EXPECT_EQ(model.ipdus().ipdus().at(0)->flowIndex(), 6u);
    EXPECT_EQ(model.ipdus().ipdus().at(1)->flowIndex(), 7u);
    EXPECT_EQ(model.ethernetFrameFlows().flows().at(0)->flowId(), 8u);
    // The lookup by name returns the same object held in the flow list, not a separate instance.
    EXPECT_EQ(&model.findEthernetFlow("F"), model.ethernetFrameFlows().flows().at(0).get());
}

}  // namespace
}  // namespace netsim::test
