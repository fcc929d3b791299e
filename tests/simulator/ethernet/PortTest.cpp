/*
 * Checks how a host's Ethernet ports and the host element itself are read from a network file: the
 * defaults, the values taken from attributes, the exact error text for each bad attribute or
 * child, the order in which MAC addresses are drawn, and clock drift. Each test writes the XML
 * into a temporary directory. load() then reads it into a freshly renewed engine context seeded
 * with 42 and returns the model. loadError() instead returns the text from modelLoadError, which
 * is empty when the file loads. TearDown destroys the context after every test, so a model
 * reference taken in one test never survives into the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/ModelLoad.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {
namespace {

class PortTest : public ::testing::Test {
protected:
    void TearDown() override { EngineContext::destroy(); }

    // Loads a network whose only host has the given port elements.
    OrvoSystemModel& load(const std::string& ports, const std::string& more = "") {
        path_ = dir_.write("ports.orvo", "<Network version=\"40\"><Hosts><Host name=\"H1\"><EthernetPorts>" + ports +
                                             "</EthernetPorts></Host></Hosts>" + more + "</Network>");
        EngineContext& context = EngineContext::renew();
        // The generator is created with seed 42 before the model loads, because generated MAC
        // addresses are drawn while loading; GeneratedMacAddressesFollowTheDrawOrder relies on
        // this seed to replay the same draws.
        context.createRandomGenerator(42);
        context.systemModel().load(path_);
        return context.systemModel();
    }
    // Unlike load(), this neither renews the context nor seeds a generator; it only compares
    // message text, and an empty string means the file loaded without error.
    std::string loadError(const std::string& ports, const std::string& more = "") {
        path_ = dir_.write("ports.orvo", "<Network version=\"40\"><Hosts><Host name=\"H1\"><EthernetPorts>" + ports +
                                             "</EthernetPorts></Host></Hosts>" + more + "</Network>");
        return modelLoadError(path_);
    }

    TempDir dir_;
    std::string path_;
};

// With only a name and a port number given, the port runs at 100 Mbit/s with an MTU of 1500 and
// four unshaped queues. The traffic class table maps the eight priorities to classes in pairs:
// priorities 0 and 1 go to class 0, and so on up to priorities 6 and 7, which go to class 3.
TEST_F(PortTest, PortWithOnlyNameAndNumberIsAFourQueueStrictPriorityPort) {
    EthernetPort& port = load(R"(<EthernetPort name="P1" portNumber="3"/>)").findDeviceAndPort("H1.P1");
    EXPECT_EQ(port.name(), "H1.P1");
    EXPECT_EQ(port.portNumber(), 3);
    EXPECT_EQ(port.bitSpeed(), 100'000'000u);
    EXPECT_EQ(port.mtu(), 1500);
    EXPECT_EQ(port.egressInterface().queueCount(), 4u);
    EXPECT_FALSE(port.egressInterface().hasShapers());
    EXPECT_EQ(port.egressInterface().queue(2).name(), "H1.P1.EI.Q2");
    // A generated address always has a first octet of 0; only the other five octets are random.
    EXPECT_EQ(port.macAddress().octets()[0], 0);
    TrafficClassTable expected{0, 0, 1, 1, 2, 2, 3, 3};
    EXPECT_EQ(port.egressInterface().trafficClassTable(), expected);
}

TEST_F(PortTest, GivenAttributesAreTaken) {
    EthernetPort& port =
        load(R"(<EthernetPort name="P1" portNumber="1" speed="1000000000" macAddress="0A:b:0c:0D:0e:ff" queueCount="8"
                  mtu="68" trafficClassTable="7 6 5 4 3 2 1 0" hbuw="1" lbuw="2" txuw="3" fpActive=""/>)")
            .findDeviceAndPort("H1.P1");
    EXPECT_EQ(port.bitSpeed(), 1'000'000'000u);
    // Octets may be written with one digit or in mixed case and are normalised to two lower-case
    // digits, so "b" becomes "0b" and "0D" becomes "0d".
    EXPECT_EQ(port.macAddress().toString(), "0a:0b:0c:0d:0e:ff");
    EXPECT_EQ(port.egressInterface().queueCount(), 8u);
    EXPECT_EQ(port.mtu(), 68);
    TrafficClassTable expected{7, 6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(port.egressInterface().trafficClassTable(), expected);
    // An empty fpActive value is read as false rather than rejected.
    EXPECT_FALSE(port.framePreemptionActive());
}

struct PortErrorCase {
    const char* label;
    const char* attributes;
    const char* message;
};

// Each attribute's message, and the order of the checks: a port with two faults reports the
// one checked first.
TEST_F(PortTest, AttributeMessagesInValidationOrder) {
    // Where a case has a second faulty attribute, the expected message proves which check runs
    // first. Speed "fast" beside queueCount 9 reports speed, a bad MAC beside queueCount 9 reports
    // the MAC, queueCount 9 beside fpActive "yes" reports the queue count, and fpActive beside a
    // bad policy reports fpActive. A missing portNumber gets the same text as 0. The value
    // 10000000000 is a valid number but is still rejected, and both MTU bounds, 68 and 65535, are
    // probed just outside.
    const PortErrorCase cases[] = {
        {"empty name", R"(name="" portNumber="0")", "Encountered a Port element with an undefined name attribute"},
        {"port number 0", R"(name="P" portNumber="0" speed="x")", "Attribute 'portNumber' must be a value >= 1"},
        {"port number missing", R"(name="P")", "Attribute 'portNumber' must be a value >= 1"},
        {"speed not a number", R"(name="P" portNumber="1" speed="fast" queueCount="9")",
         "Encountered a Port element with an invalid bitSpeed attribute"},
        {"speed overflow", R"(name="P" portNumber="1" speed="99999999999999999999")",
         "Encountered a Port element with a bitSpeed attribute that is out of range"},
        {"speed zero", R"(name="P" portNumber="1" speed="0")",
         "Encountered a Port element with an undefined bitSpeed attribute"},
        {"10 Gbit/s", R"(name="P" portNumber="1" speed="10000000000")",
         "Invalid attribute value: bitspeed=\"10000000000\"\n"},
        {"bad MAC", R"(name="P" portNumber="1" macAddress="00:11:22:33:44" queueCount="9")",
         "@: EthernetPort-element 'P', attribute 'macAddress': invalid value '00:11:22:33:44', must be six "
         "hexadecimal octets separated by ':'"},
        {"empty queue count", R"(name="P" portNumber="1" queueCount="")",
         "Encountered a Port element with an undefined queueCount attribute"},
        {"queue count text", R"(name="P" portNumber="1" queueCount="four")",
         "@, EthernetPort-element: Unable to parse attribute 'queueCount'"},
        {"queue count 9", R"(name="P" portNumber="1" queueCount="9" fpActive="yes")",
         "@, EthernetPort-element: Attribute 'queueCount' set to 9; must not excede 8"},
        {"fpActive", R"(name="P" portNumber="1" fpActive="yes" schedulingPolicy="X")",
         "@: EthernetPort-element, attribute 'fpActive': encountered attribute value 'yes', must be either 'true' "
         "or 'false'"},
        {"policy", R"(name="P" portNumber="1" schedulingPolicy="WFQ")",
         "@: EthernetPort-element: the value of attribute 'schedulingPolicy' must be either SPS, AVB or TAS"},
        {"queue count 0", R"(name="P" portNumber="1" queueCount="0")",
         "A traffic class count of 0 is outside the allowed range [1, 8] for a Bridge Port supporting only Strict "
         "Priority Scheduling (SPS)"},
        {"table value too high", R"(name="P" portNumber="1" queueCount="3" trafficClassTable="3 3 2 2 1 1 0 0")",
         "In orvo-file '@', in a Mapping-element, attribute 'trafficClass' must be a number in the interval [0, "
         "QueueCount-1] = [0, 2]"},
        {"table too short", R"(name="P" portNumber="1" trafficClassTable="0 0 1")",
         "@: EthernetPort-element 'P', attribute 'trafficClassTable': attribute value must be on the form \"3 3 2 2 "
         "1 1 0 0\" and contain exactly eight integer values in the interval [0, QueueCount-1]"},
        {"MTU 67", R"(name="P" portNumber="1" mtu="67")",
         "the specified value 67 is not within the allowed interval [68, 65535]"},
        {"MTU 65536", R"(name="P" portNumber="1" mtu="65536")",
         "the specified value 65536 is not within the allowed interval [68, 65535]"},
        {"MTU text", R"(name="P" portNumber="1" mtu="big")",
         "@: EthernetPort-element 'P', attribute 'mtu': value 'big' is not a number"},
        {"unknown attribute", R"(name="P" portNumber="1" colour="red")",
         "@: element 'EthernetPort': attribute 'colour' not valid"},
        {"switch attribute on a host", R"(name="P" portNumber="1" priority="1")",
         "@: element 'EthernetPort': attribute 'priority' not valid"},
    };
    for (const PortErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case's attributes are wrapped in one self-closing EthernetPort element;
        // SCOPED_TRACE names the failing case in the output.
        EXPECT_EQ(loadError(std::string("<EthernetPort ") + c.attributes + "/>"), c.message);
    }
}

TEST_F(PortTest, DeviceAndLinkMessages) {
    const PortErrorCase cases[] = {
        {"duplicate port", R"(<EthernetPort name="P" portNumber="1"/><EthernetPort name="P" portNumber="2"/>)",
         "EthernetPort name 'P' is not unique"},
        {"wrong child", R"(<EthernetPort name="P" portNumber="1"><Queue/></EthernetPort>)",
         "Element 'Queue' is not a valid child element of element 'EthernetPort'"},
        {"gate operations on a host port",
         R"(<EthernetPort name="P" portNumber="1"><GateOperations/></EthernetPort>)",
         "Element 'GateOperations' is not a valid child element of element 'EthernetPort'"},
    };
    for (const PortErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(loadError(c.attributes), c.message);
    }
    // The extra content adds a second Hosts element holding host X after the first one; the empty
    // result shows that such a file loads without error.
    EXPECT_EQ(loadError(R"(<EthernetPort name="P" portNumber="1"/>)", R"(<Hosts><Host name="X"/></Hosts>)"), "");
}

// Generated addresses take five draws each, second octet to sixth, in port order; a given
// address takes none.
TEST_F(PortTest, GeneratedMacAddressesFollowTheDrawOrder) {
    OrvoSystemModel& model = load(R"(<EthernetPort name="A" portNumber="1"/>
                                     <EthernetPort name="B" portNumber="2" macAddress="02:00:00:00:00:01"/>
                                     <EthernetPort name="C" portNumber="3"/>)");
    // The reference generator uses the same seed as load(), and it is not reset between the two
    // ports. Port A takes draws 1 to 5, and B takes none because its address is given. C then
    // takes draws 6 to 10, so C's octets would differ if B consumed any draws.
    RandomGenerator reference(42);
    for (const char* name : {"H1.A", "H1.C"}) {
        SCOPED_TRACE(name);
        const auto& octets = model.findDeviceAndPort(name).macAddress().octets();
        EXPECT_EQ(octets[0], 0);
        for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(octets[i], reference.uniformInt8(0, 255));
    }
}

struct HostErrorCase {
    const char* label;
    const char* hosts;
    const char* message;
};

// Host elements are written straight into the Hosts section rather than through loadError, which
// always wraps its input in host H1.
TEST_F(PortTest, HostMessages) {
    const HostErrorCase cases[] = {
        {"no name", R"(<Host/>)", "Encountered Host element missing the name attribute"},
        {"duplicate", R"(<Host name="A"/><Host name="A"/>)", "Host name 'A' is not unique"},
        {"not a host", R"(<Switch name="A"/>)",
         "While parsing a Hosts element; expected a Host element name, encountered: Switch"},
        {"unknown attribute", R"(<Host name="A" colour="red"/>)", ""},
        {"drift text", R"(<Host name="A" drift="fast"/>)", "attribute 'gPTPDrift' must a number"},
        {"drift zero", R"(<Host name="A" drift="0"/>)",
         "@: element 'Host' with name 'A', attribute 'drift': value '0' must be a finite positive number"},
        {"drift nan", R"(<Host name="A" drift="nan"/>)",
         "@: element 'Host' with name 'A', attribute 'drift': value 'nan' must be a finite positive number"},
    };
    for (const HostErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        path_ = dir_.write("hosts.orvo", std::string("<Network version=\"40\"><Hosts>") + c.hosts + "</Hosts></Network>");
        std::string message = modelLoadError(path_);
        // For an unknown host attribute only the presence of the attribute name in the message is
        // checked, not the full wording.
        if (std::string(c.label) == "unknown attribute")
            EXPECT_NE(message.find("colour"), std::string::npos) << message;
        else
            EXPECT_EQ(message, c.message);
    }
}

TEST_F(PortTest, DriftSetsTheDeviceClockRate) {
    path_ = dir_.write("drift.orvo", R"(<Network version="40"><Hosts><Host name="A" drift="1.0001"/></Hosts></Network>)");
    // The context is renewed here without creating a random generator; the host has no ports, so
    // loading generates no MAC address.
    OrvoSystemModel& model = EngineContext::renew().systemModel();
    model.load(path_);
    EXPECT_DOUBLE_EQ(model.findEndDeviceWithName("A").drift(), 1.0001);
}

}  // namespace
}  // namespace netsim::test
