/*
 * Checks how the loader handles switch, port, VLAN and MAC-table settings by loading small star
 * networks through the host file reader. SwitchLoad writes each network to a temporary file, runs
 * the reader, and keeps the error message with the file path replaced by "@", so expected texts
 * need not know the path. The table-driven tests compare that message against the expected text,
 * where "" means the load succeeded. The other tests read the loaded model out of the engine
 * context. Each SwitchLoad destroys the engine context when it goes out of scope, so each case
 * must finish with the model before the next load.
 */
#include <gtest/gtest.h>

#include <string>

#include "SwitchNetwork.h"
#include "TempDir.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "host/HostOperations.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/ethernet/SwitchEthernetPort.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {
namespace {

// Loads the network through the host operations; the error's message, or "" when it loads.
class SwitchLoad {
public:
    // Catches only Exception. Any other exception type thrown by the reader leaves the test rather
    // than becoming a message.
    explicit SwitchLoad(const std::string& content) {
        path_ = dir_.write("network.orvo", "<Network version=\"40\">" + content + "</Network>");
        std::string database = dir_.file("results.db");
        try {
            // Loading and its result database both live in dir_, so every case writes to its own
            // temporary files.
            host::readFile(path_.c_str(), database.c_str(), 1, false, 1, 1);
        } catch (const Exception& e) {
            // message_ stays empty when readFile returns normally, and that empty string is what
            // the cases expect for a good network.
            message_ = e.message();
        }
    }
    // model() refers to the engine context, so it is only valid while this object lives. Tearing
    // the context down here means the next SwitchLoad builds its model from scratch.
    ~SwitchLoad() { EngineContext::destroy(); }

    // The message with the file's path written as "@".
    std::string message() const {
        std::string text = message_;
        // Each pass searches again from the start and replaces one occurrence, so a message that
        // quotes the path twice comes back with two "@".
        for (auto at = text.find(path_); at != std::string::npos; at = text.find(path_)) text.replace(at, path_.size(), "@");
        return text;
    }
    // The tests call this only after checking that message() is empty, that is, after the network
    // actually loaded.
    OrvoSystemModel& model() { return EngineContext::instance().systemModel(); }

private:
    // Declared before path_ so the temporary directory exists before the constructor writes into
    // it and outlives the file it holds.
    TempDir dir_;
    std::string path_;
    std::string message_;
};

struct LoadCase {
    const char* label;
    std::string content;
    std::string message;  // "" when the network loads
};

// Builds a star network with a single switch port whose speed (100 Mbit/s by default) and
// attributes are given, plus optional attributes on the switch itself.
std::string onePort(const std::string& portAttributes, const std::string& speed = "100000000",
                    const std::string& switchAttributes = "") {
    return starNetwork({{speed, portAttributes}}, switchAttributes);
}

// The expected message names defaultBufferBlockSize and priorityBufferBlockSize, yet the cases
// that raise it set highBufferBlockSize and lowBufferBlockSize.
const char* const kRange = "In orvo-file '@', in Switch-element with attribute name='SW1': valid values for attributes "
                           "'defaultBufferBlockSize' and 'priorityBufferBlockSize' are in the range [0, 1024]";
// Both an out-of-set number (100) and a non-number (big) produce this same message.
const char* const kBlockSet = "In orvo-file '@', Switch-element with attribute name='SW1', attribute 'blockByteSize': "
                              "valid values belong to the set {16, 32, 64, 128, 256, 512, 1024, 2048}";
// With no queueCount, a limit of 4 is rejected as being at the queue count, so the default count
// is four and the valid limits are 0 to 3. With queueCount 8, a limit of 7 passes.
const char* const kLimit = "@: EthernetPort-element with attribute name='P1': valid values for attribute "
                           "'trafficClassLimit' are in the range [0, QueueCount-1]";

// Ingress-delay limits depend on port speed: 3e-5 passes at 100 Mbit/s, but 3.1e-5 fails at 10
// Mbit/s (maximum 30 us), 4e-6 fails at 1 Gbit/s (3 us) and 7e-7 fails at 5 Gbit/s (600 ns). Those
// messages print the value with six decimals, so 7e-7 shows as 0.000001. Negative, nan and
// overflowing values are instead echoed as written.
TEST(SwitchLoadTest, SwitchAndPortAttributes) {
    const LoadCase cases[] = {
        {"defaults", onePort(""), ""},
        {"every attribute", onePort("priority=\"7\" priorityMode=\"PORT\" trafficClassLimit=\"3\" ingressDelay=\"0\""),
         ""},
        {"block size not in the set", onePort("", "100000000", "blockByteSize=\"100\""), kBlockSet},
        {"block size not a number", onePort("", "100000000", "blockByteSize=\"big\""), kBlockSet},
        {"largest buffers", onePort("", "100000000", "highBufferBlockSize=\"1024\" lowBufferBlockSize=\"0\""), ""},
        {"buffer above 1024", onePort("", "100000000", "highBufferBlockSize=\"1025\""), kRange},
        {"negative buffer", onePort("", "100000000", "lowBufferBlockSize=\"-1\""), kRange},
        {"unknown switch attribute", onePort("", "100000000", "colour=\"red\""),
         "Encountered a Switch elmement with an invalid attribute: colour"},
        {"empty priority", onePort("priority=\"\""), "Encountered a Port element with an undefined priority attribute"},
        {"priority 8", onePort("priority=\"8\""),
         "Priority out of bound: the priority 8 is larger or equal to the number of available priority levels, which "
         "is 8"},
        {"empty priority mode", onePort("priorityMode=\"\""),
         "Encountered a Port element with an undefined priorityMode attribute"},
        {"unknown priority mode", onePort("priorityMode=\"DSCP\""),
         "'@': EthernetPort-element, attribute priorityMode: invalid attribute value: DSCP"},
        {"limit at the queue count", onePort("trafficClassLimit=\"4\""), kLimit},
        {"limit not a number", onePort("trafficClassLimit=\"two\""), kLimit},
        {"limit within a larger queue count", onePort("queueCount=\"8\" trafficClassLimit=\"7\""), ""},
        {"largest delay at 100 Mbit/s", onePort("ingressDelay=\"3e-5\""), ""},
        {"delay above 10 Mbit/s maximum", onePort("ingressDelay=\"3.1e-5\"", "10000000"),
         "Switch.EthernetPort.ingressDelay=\"0.000031\": attribute value must be limitied to  30 us when port speed is "
         "10 Mbit/s"},
        {"delay above 1 Gbit/s maximum", onePort("ingressDelay=\"4e-6\"", "1000000000"),
         "Switch.EthernetPort.ingressDelay=\"0.000004\": attribute value must be limitied to   3 us when port speed is "
         "1 Gbit/s"},
        {"delay above 5 Gbit/s maximum", onePort("ingressDelay=\"7e-7\"", "5000000000"),
         "Switch.EthernetPort.ingressDelay=\"0.000001\": attribute value must be limitied to 600 ns when port speed is "
         "5 Gbit/s"},
        {"negative delay", onePort("ingressDelay=\"-1e-6\""),
         "Switch.EthernetPort.ingressDelay=\"-1e-6\": attribute value must be a finite number of seconds, not "
         "negative"},
        {"delay not a number", onePort("ingressDelay=\"nan\""),
         "Switch.EthernetPort.ingressDelay=\"nan\": attribute value must be a finite number of seconds, not negative"},
        {"delay out of range", onePort("ingressDelay=\"1e400\""),
         "Switch.EthernetPort.ingressDelay=\"1e400\": attribute value must be a finite number of seconds, not "
         "negative"},
        {"host port attribute on a switch port", onePort("mtu=\"1500\""), "@: element 'EthernetPort': attribute 'mtu' not valid"},
    };
    for (const LoadCase& c : cases) {
        // Each failing comparison is reported under the case's label.
        SCOPED_TRACE(c.label);
        // Built inside the loop, so each case gets its own file and a fresh engine context.
        SwitchLoad load(c.content);
        EXPECT_EQ(load.message(), c.message);
    }
}

// A switch port accepts GateOperations, which has no effect; other children are checked as on any port.
TEST(SwitchLoadTest, PortChildElements) {
    // Builds only the Switches section, with no hosts, links or VLANs, so only the port's children
    // can cause an error.
    auto oneSwitchPort = [](const std::string& children) {
        return "<Switches><Switch name=\"SW1\"><EthernetPort name=\"P1\" portNumber=\"1\">" + children +
               "</EthernetPort></Switch></Switches>";
    };
    const LoadCase cases[] = {
        {"gate operations", oneSwitchPort("<GateOperations/>"), ""},
        {"gate operations beside counters",
         oneSwitchPort("<GateOperations/><EgressInterface><PacketCounters/></EgressInterface>"), ""},
        {"unknown child", oneSwitchPort("<Queue/>"),
         "Element 'Queue' is not a valid child element of element 'EthernetPort'"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        SwitchLoad load(c.content);
        EXPECT_EQ(load.message(), c.message);
    }
}

// Uses two 1 Gbit/s ports: the first sets every attribute, and the second leaves them all out to
// expose the defaults.
TEST(SwitchLoadTest, PortAttributesAreKept) {
    SwitchLoad load(starNetwork({{"1000000000", "priority=\"5\" priorityMode=\"IP\" trafficClassLimit=\"2\" "
                                                "ingressDelay=\"0\""},
                                 {"1000000000", ""}},
                                "blockByteSize=\"64\" highBufferBlockSize=\"3\" lowBufferBlockSize=\"0\""));
    ASSERT_EQ(load.message(), "");
    Switch& device = load.model().findSwitchWithName("SW1");
    auto& first = device.switchPort(0);
    EXPECT_EQ(first.defaultPriority(), 5u);
    EXPECT_EQ(first.priorityMode(), PortPriorityMode::IP);
    EXPECT_EQ(first.ingressDelay(), 0.0);
    // With trafficClassLimit 2, class 1 (below the limit) is served from the low buffer and class
    // 2 (at the limit) from the high one.
    EXPECT_EQ(&first.bufferForTrafficClass(1), &first.frameBuffers().low());
    EXPECT_EQ(&first.bufferForTrafficClass(2), &first.frameBuffers().high());
    EXPECT_EQ(first.frameBuffers().high().name(), "SW1.P1.FBM.HiBuf");
    // Capacity is block count times block size times eight: 3 blocks × 64 bytes × 8 = 1536 bits.
    EXPECT_EQ(first.frameBuffers().high().capacityBits(), 3 * 64 * 8);
    auto& second = device.switchPort(1);
    EXPECT_EQ(second.priorityMode(), PortPriorityMode::TAG);
    // The unset delay reads back as 300 ns at 1 Gbit/s; it is compared with a tolerance because it
    // is a double.
    EXPECT_NEAR(second.ingressDelay(), 3e-7, 1e-15);
    // Without a limit every traffic class uses the low-priority buffer.
    EXPECT_EQ(&second.bufferForTrafficClass(3), &second.frameBuffers().low());
    EXPECT_EQ(load.message(), "");
}

// One port with default values and no Vlans section, so each lookup below has nothing to find.
TEST(SwitchLoadTest, LookupsFailWithTheirMessages) {
    SwitchLoad load(starNetwork({{}}));
    ASSERT_EQ(load.message(), "");
    try {
        // H1 is a host in this network, yet the lookup searches only the switch list. Note that
        // this message ends in a newline, unlike the VLAN one.
        load.model().findSwitchWithName("H1");
        ADD_FAILURE() << "a host is no switch";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No Switch with name 'H1' found in SwitchList\n");
    }
    try {
        load.model().vlanManager().findVlanWithVid(1);
        ADD_FAILURE() << "no VLAN is configured";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No VLAN with VID 1 defined");
    }
    try {
        load.model().findSwitchWithName("SW1").findEthernetPortWithName("P9");
        ADD_FAILURE() << "no such port";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No Port named 'P9' exists.");
    }
}

// Built once and shared by every VLAN case; with() appends only a Vlans section to it.
const std::string kTwoPorts = starNetwork({{}, {}});

// Valid VIDs run from 1 to 4094: 0, 4095 and 65537 give the same message as a missing vid, while
// 4094 loads. A port may be tagged in several VLANs but untagged in only one. A member text
// without a point, such as SW1, leaves an empty port name.
TEST(SwitchLoadTest, VlanChecks) {
    auto with = [](const std::string& content) { return kTwoPorts + vlans(content); };
    const LoadCase cases[] = {
        {"empty section", kTwoPorts + "<Vlans/>", ""},
        {"other element", with("<VLAN name=\"V\" vid=\"2\"/>"), "In orvo-file '@', element 'VLAN': element not valid"},
        {"unknown attribute", with("<Vlan name=\"V\" vid=\"2\" pcp=\"1\"/>"),
         "In orvo-file '@', Vlan-element 'V', attribute 'pcp': attribute not valid"},
        {"vid missing", with("<Vlan name=\"V\"/>"),
         "In orvo-file '@', Vlan-element, attribute 'vlanId': attribute missing or invalid"},
        {"vid 0", with("<Vlan name=\"V\" vid=\"0\"/>"),
         "In orvo-file '@', Vlan-element, attribute 'vlanId': attribute missing or invalid"},
        {"vid 4095", with("<Vlan name=\"V\" vid=\"4095\"/>"),
         "In orvo-file '@', Vlan-element, attribute 'vlanId': attribute missing or invalid"},
        {"vid beyond 16 bits", with("<Vlan name=\"V\" vid=\"65537\"/>"),
         "In orvo-file '@', Vlan-element, attribute 'vlanId': attribute missing or invalid"},
        {"vid 4094", with("<Vlan name=\"V\" vid=\"4094\"/>"), ""},
        {"priority not a number", with("<Vlan name=\"V\" vid=\"2\" priority=\"high\"/>"),
         "In orvo-file '@', Vlan-element 'V', attribute 'priority': must be a number"},
        {"priority 8", with("<Vlan name=\"V\" vid=\"2\" priority=\"8\"/>"),
         "In orvo-file '@', Vlan-element 'V', attribute 'priority': set to 8, valid range is 0-7"},
        {"member without name", with("<Vlan name=\"V\" vid=\"2\"><EthernetPort tagged=\"true\"/></Vlan>"),
         "In orvo-file '@', Vlan-element 'V', EthernetPort-element, attribute 'name': attribute missing or not "
         "defined"},
        {"member without tagged", with("<Vlan name=\"V\" vid=\"2\"><EthernetPort name=\"SW1.P1\"/></Vlan>"),
         "In orvo-file '@', Vlan-element 'V', EthernetPort-element 'SW1.P1', attribute 'tagged': attribute missing or "
         "not defined"},
        {"tagged yes", with("<Vlan name=\"V\" vid=\"2\"><EthernetPort name=\"SW1.P1\" tagged=\"yes\"/></Vlan>"),
         "In orvo-file '@', Vlan-element 'V', EthernetPort-element 'SW1.P1', attribute 'tagged': must be 'true' or "
         "'false'"},
        {"member attribute", with("<Vlan name=\"V\" vid=\"2\"><EthernetPort name=\"SW1.P1\" tagged=\"true\" pvid=\"1\"/></Vlan>"),
         "In orvo-file '@', Vlan-element 'V', EthernetPort-element 'SW1.P1', attribute 'pvid': attribute not valid"},
        {"listed twice alike", with(vlan("name=\"V\" vid=\"2\"", {{"SW1.P1", true}, {"SW1.P1", true}})),
         "'@': Vlan-element 'V': EthernetPort-element 'SW1.P1': Duplicate specification of port's association with "
         "VLAN"},
        {"listed tagged and untagged", with(vlan("name=\"V\" vid=\"2\"", {{"SW1.P1", false}, {"SW1.P1", true}})),
         "'@': Vlan-element 'V': EthernetPort-element 'SW1.P1': A port cannot be associated both untagged and tagged "
         "with the same VLAN"},
        {"name taken", with(vlan("name=\"V\" vid=\"2\"", {}) + vlan("name=\"V\" vid=\"3\"", {})),
         "In orvo-file '@', Vlan-element, attribute 'name': Vlan name is not unique"},
        {"untagged twice", with(vlan("name=\"A\" vid=\"2\"", {{"SW1.P1", false}}) + vlan("name=\"B\" vid=\"3\"", {{"SW1.P1", false}})),
         "Ethernet port 'SW1.P1' associated untagged with more than one VLAN"},
        {"tagged in two VLANs", with(vlan("name=\"A\" vid=\"2\"", {{"SW1.P1", true}}) + vlan("name=\"B\" vid=\"3\"", {{"SW1.P1", true}})),
         ""},
        {"unknown device", with(vlan("name=\"V\" vid=\"2\"", {{"SW9.P1", false}})), "No device with name 'SW9'"},
        {"unknown port", with(vlan("name=\"V\" vid=\"2\"", {{"SW1.P9", false}})), "No Port named 'P9' exists."},
        {"unknown host port", with(vlan("name=\"V\" vid=\"2\"", {{"H1.P9", false}})),
         "Host 'H1' has no EthernetPort named 'P9'"},
        {"no point", with(vlan("name=\"V\" vid=\"2\"", {{"SW1", false}})), "No Port named '' exists."},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        SwitchLoad load(c.content);
        EXPECT_EQ(load.message(), c.message);
    }
}

// Member texts name the device up to the first point; the rest, points and all, is the port.
TEST(SwitchLoadTest, VlanMembershipAndReach) {
    // H1's port is named e.0 to show that the port part may contain points. SW1.P3 and H3 have no
    // link, so nothing is reached through them.
    std::string network =
        "<Hosts><Host name=\"H1\"><EthernetPorts><EthernetPort name=\"e.0\" portNumber=\"1\"/></EthernetPorts></Host>"
        "<Host name=\"H2\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts></Host>"
        "<Host name=\"H3\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts></Host></Hosts>"
        "<Switches><Switch name=\"SW1\"><EthernetPort name=\"P1\" portNumber=\"1\"/><EthernetPort name=\"P2\" "
        "portNumber=\"2\"/><EthernetPort name=\"P3\" portNumber=\"3\"/></Switch></Switches>"
        "<EthernetLinks><Link name=\"L1\" portA=\"H1.e.0\" portB=\"SW1.P1\"/><Link name=\"L2\" portA=\"H2.P1\" "
        "portB=\"SW1.P2\"/></EthernetLinks>" +
        vlans(vlan("name=\"V10\" vid=\"10\" priority=\"5\"", {{"H1.e.0", false}, {"SW1.P2", true}, {"SW1.P3", false}}) +
              vlan("name=\"V20\" vid=\"20\"", {{"SW1.P2", false}, {"SW1.P1", true}}) +
              vlan("name=\"V30\" vid=\"30\" priority=\"2\"", {{"SW1.P2", true}}));
    SwitchLoad load(network);
    ASSERT_EQ(load.message(), "");
    const VlanManager& manager = load.model().vlanManager();
    const Vlan& v10 = manager.findVlanWithVid(10);
    // reaches is checked with host names: H2 counts because it sits behind SW1.P2, a connected
    // tagged member.
    EXPECT_TRUE(v10.reaches("H1"));   // its own member port
    EXPECT_TRUE(v10.reaches("H2"));   // behind a connected switch member
    EXPECT_FALSE(v10.reaches("H3"));  // SW1.P3 is not connected
    // A switch whose ports are members is still not reported as reached.
    EXPECT_FALSE(v10.reaches("SW1"));

    Switch& device = load.model().findSwitchWithName("SW1");
    const DeviceVlanRecord& record = device.findRecord(10);
    // Port lists hold zero-based indices in declaration order: P3 (untagged) is 2 and P2 (tagged)
    // is 1.
    EXPECT_EQ(record.untaggedPorts(), std::vector<std::size_t>{2});
    EXPECT_EQ(record.taggedPorts(), std::vector<std::size_t>{1});
    EXPECT_EQ(record.priority().value(), 5u);
    EXPECT_TRUE(record.portAssociatedTagged(1));
    EXPECT_FALSE(record.portAssociatedTagged(2));
    try {
        // Index 0 (SW1.P1) belongs to VLAN 20 but not to 10, so asking whether it is tagged in
        // VLAN 10 throws instead of returning false.
        record.portAssociatedTagged(0);
        ADD_FAILURE() << "SW1.P1 is not in VLAN 10";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Port 0 is not associated with the calling VLAN!\n");
    }
    // V20 sets no priority, so the optional value stays unset instead of defaulting to 0.
    EXPECT_FALSE(device.findRecord(20).priority().isSet());
    // P2 is untagged only in V20, which makes its port VLAN id 20. P1 is untagged nowhere, so its
    // id is 0, yet its tagged membership in 20 still counts.
    EXPECT_EQ(device.switchPort(1).portVlanId(), 20);
    EXPECT_TRUE(device.switchPort(1).isMemberOf(10));
    EXPECT_TRUE(device.switchPort(1).isMemberOf(30));
    EXPECT_FALSE(device.switchPort(1).isMemberOf(40));
    EXPECT_EQ(device.switchPort(0).portVlanId(), 0);
    EXPECT_TRUE(device.switchPort(0).isMemberOf(20));

    // findDevice returns a base type; the cast gives access to findRecord on H1.
    auto& host = static_cast<Device&>(load.model().findDevice("H1"));
    EXPECT_EQ(host.findRecord(10).untaggedPorts(), std::vector<std::size_t>{0});
    try {
        host.findRecord(20);
        ADD_FAILURE() << "H1 is not in VLAN 20";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No DeviceVlanRecord associated with VID 20 found");
    }
}

TEST(SwitchLoadTest, MacTables) {
    // Three ports so that the port ids 0 and 2 used below exist.
    SwitchLoad load(starNetwork({{}, {}, {}}));
    ASSERT_EQ(load.message(), "");
    Switch& device = load.model().findSwitchWithName("SW1");
    MacAddress a({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    MacAddress b({0x00, 0x11, 0x22, 0x33, 0x44, 0x66});
    MacUnicastAddressTable& table = device.unicastTable();
    table.appendMacUnicastAddressTableRecord(a, 2);
    // Adding the same address and port a second time adds no record, so only a and b are stored
    // and the size stays 2.
    table.appendMacUnicastAddressTableRecord(a, 2);
    table.appendMacUnicastAddressTableRecord(b, 0);
    EXPECT_EQ(table.findPortIdMatching(a), 2u);
    EXPECT_EQ(table.findPortIdMatching(b), 0u);
    EXPECT_EQ(table.records().size(), 2u);
    try {
        // The message prints the address as lowercase hexadecimal pairs separated by colons.
        table.findPortIdMatching(MacAddress({0, 0, 0, 0, 0, 0xab}));
        ADD_FAILURE() << "unknown address";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No MAC address matching '00:00:00:00:00:ab' found in MAC address table");
    }
    // readFile sets the engine-wide flag that tolerates conflicts, so the first record stays.
    table.appendMacUnicastAddressTableRecord(a, 1);
    EXPECT_EQ(table.findPortIdMatching(a), 2u);

    MacMulticastAddressTable& multicast = device.multicastTable();
    MacAddress group({0x01, 0x00, 0x5e, 0, 0, 1});
    // Returns a null pointer, not an empty list, for a group that has no entry.
    EXPECT_EQ(multicast.findPorts(group), nullptr);
    multicast.addPort(group, 2);
    multicast.addPort(group, 0);
    multicast.addPort(group, 2);
    ASSERT_NE(multicast.findPorts(group), nullptr);
    // The repeated port 2 is not added again, and ports keep the order in which they were first
    // added.
    EXPECT_EQ(*multicast.findPorts(group), (std::vector<std::size_t>{2, 0}));
}

}  // namespace
}  // namespace netsim::test
