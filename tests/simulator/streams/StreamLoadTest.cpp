/*
 * Checks the messages produced when a network file with stream tables is loaded and its devices
 * boot. The tables covered are stream identities, flow meters and stream filters on switches and
 * hosts, and FRER tables and device redundancy tables. Each case builds network text with
 * streamNetwork or redundantPaths, and loadAndBoot writes it to a temporary directory, reads it
 * through host::readFile and starts a short simulation. The first Exception's message is compared
 * with the expected text, with the file's path written as "@" and "" meaning the network loaded
 * and ran. Because loading and booting share one try block, errors found at parse time and at boot
 * come out alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamNetwork.h"
#include "TempDir.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "host/HostOperations.h"

namespace netsim::test {
namespace {

// Loads the network through the host operations and, when it loads, starts a short run (the
// devices boot); the first error's message with the file's path written as "@", or "".
std::string loadAndBoot(const std::string& content) {
    // The network file and the results database both go into this temporary directory.
    TempDir dir;
    // content is the network's children; the Network element and its version attribute wrap it
    // here, so cases supply only the body.
    std::string path = dir.write("network.orvo", "<Network version=\"40\">" + content + "</Network>");
    std::string database = dir.file("results.db");
    std::string message;
    try {
        host::readFile(path.c_str(), database.c_str(), 1, false, 1, 1);
        // The 1 µs run boots the devices, so errors found only at boot (an unknown flow, an IP
        // identification method, clashing target addresses) reach the catch too.
        host::startSimulation(1e-6);
    } catch (const Exception& e) {
        message = e.message();
        // The engine context is torn down only when loading or booting threw.
        EngineContext::destroy();
    }
    // Each occurrence of the path is replaced, searching again from the start each time; "@" never
    // contains the path, so the loop ends. For example "<path>: Switch 'SW1', FlowMeter 1, ..."
    // becomes "@: Switch 'SW1', FlowMeter 1, ...".
    for (auto at = message.find(path); at != std::string::npos; at = message.find(path)) message.replace(at, path.size(), "@");
    return message;
}

struct LoadCase {
    const char* label;
    std::string switchChildren;
    std::string message;  // "" when the network loads and runs
};

// A single identity entry, method 256 for flow F1 on port number 1. Filter cases refer to it as
// entry 1, and every meter and filter helper prefixes it.
const std::string kIdentity =
    "<StreamIdentities><StreamIdentity method=\"256\" flow=\"F1\"><InPort portNumber=\"1\"/></StreamIdentity>"
    "</StreamIdentities>";

// Builds a StreamIdentities element holding a single StreamIdentity with the given attributes and
// children.
std::string identity(const std::string& attributes, const std::string& children = "") {
    return "<StreamIdentities><StreamIdentity " + attributes + ">" + children + "</StreamIdentity></StreamIdentities>";
}

// Builds a FlowMeters element with one meter carrying the given attributes, placed after the
// single identity entry.
std::string meter(const std::string& attributes) {
    return kIdentity + "<FlowMeters><FlowMeter " + attributes + "/></FlowMeters>";
}

// Adds one default FlowMeter, so that flowMeter="1" in a filter resolves and only the filter's own
// attributes are under test.
std::string filter(const std::string& attributes) {
    return kIdentity + "<FlowMeters><FlowMeter/></FlowMeters><StreamFilters><StreamFilter " + attributes +
           "/></StreamFilters>";
}

// Filters and meters give this same sentence for a bad boolean value, alone or after a prefix
// naming the attribute.
const char* const kBoolean = "A parameter of type boolean must have the value 'true' or 'false'";

// The message for a meter rate or burst that is not a finite, non-negative number. It covers text,
// units, negatives, NaN and values that overflow a double, such as 1e400.
std::string meterNumber(const std::string& attribute, const std::string& value) {
    return "@: Switch 'SW1', FlowMeter 1, attribute '" + attribute + "': value '" + value +
           "' must be a finite number, not negative";
}

// Each case puts its children inside switch SW1 of the standard stream network. Filters number
// identity entries and meters from 1 and check those numbers against the table sizes, so 0 and
// numbers past the end both fail.
TEST(StreamLoadTest, IdentificationFilterAndMeterMessages) {
    const LoadCase cases[] = {
        {"all in order", filter("streamIdentity=\"1\" flowMeter=\"1\" priority=\"7\" sduSize=\"1522\""), ""},
        // Filters refer to entries and meters by position, whatever comes first in the file.
        {"filters before identities",
         "<StreamFilters><StreamFilter streamIdentity=\"1\" flowMeter=\"1\"/></StreamFilters>"
         "<FlowMeters><FlowMeter/></FlowMeters>" + kIdentity, ""},

        {"identity: unknown attribute", identity("method=\"1\" colour=\"red\""),
         "Encountered a TsnStreamIdEntry elmement with an invalid attribute: colour"},
        {"identity: no method", identity("flow=\"F1\""),
         "Encountered a TsnStreamIdEntry element missing the tsnStreamIdIdentificationType attribute"},
        {"identity: empty method", identity("method=\"\""),
         "Encountered a TsnStreamIdEntry element missing the tsnStreamIdIdentificationType attribute"},
        {"identity: method not a number", identity("method=\"one\""),
         "Encountered a TsnStreamIdEntry element with a tsnStreamIdIdentificationType attribute specifying an "
         "invalid argument: one"},
        {"identity: method out of range", identity("method=\"70000\""),
         "Encountered a TsnStreamIdEntry element with a tsnStreamIdIdentificationType attribute specifying a value "
         "that is out of range: 70000"},
        {"identity: method 0", identity("method=\"0\""),
         "Encountered a TsnStreamIdEntry elmement with attribut tsnStreamIdIdentificationType having an invalid "
         "value: 0"},
        {"identity: method 3", identity("method=\"3\""),
         "Encountered a TsnStreamIdEntry elmement with attribut tsnStreamIdIdentificationType having an invalid "
         "value: 3"},
        // IP identification is read, but no device can boot with it.
        {"identity: method 4", identity("method=\"4\" outFacInputPort=\"P1\""),
         "Unrecognized m_tsnStreamIdIdentificationType = 4\n"},
        {"identity: bad address", identity("method=\"1\" macAddress=\"02:00:00:00:00\""),
         "@: Switch 'SW1', StreamIdentity element, attribute 'macAddress': invalid value '02:00:00:00:00', must be "
         "six hexadecimal octets separated by ':'"},
        {"identity: VLAN 4095", identity("method=\"2\" vlan=\"4095\""),
         "@: Switch 'SW1', StreamIdentity element, attribute 'vlan': invalid value '4095', must be a number in the "
         "range 0-4094 (0: any VLAN)"},
        {"identity: other child", identity("method=\"1\"", "<OutPort portNumber=\"1\"/>"),
         "The child element 'StreamIdentity.OutPort' is not a valid ZAVURIV element"},
        {"identity: InPort attribute", identity("method=\"1\"", "<InPort port=\"1\"/>"),
         "Encountered a StreamIdentity.InPort elmement with an invalid attribute: port"},
        {"identity: no such port number", identity("method=\"1\"", "<InPort portNumber=\"9\"/>"),
         "@: Switch 'SW1', element 'StreamIdentity.InPort': no EthernetPort has portNumber '9'"},
        {"identity: no such port name", identity("method=\"1\" inFacOutputPort=\"P9\""), "No Port named 'P9' exists."},
        {"identities: other element", "<StreamIdentities><Identity method=\"1\"/></StreamIdentities>",
         "The element 'Switch.StreamIdentities.Identity' is not a valid ZAVURIV element"},
        {"identities: attribute", "<StreamIdentities count=\"1\"/>",
         "@: element 'StreamIdentities': attribute 'count' not valid"},

        {"meters: other element", "<FlowMeters><Meter/></FlowMeters>",
         "The element 'Device.FlowMeters.Meter' is not a valid ZAVURIV element"},
        {"meter: unknown attribute", meter("rate=\"1\""),
         "The attribute 'Device.FlowMeters.FlowMeter.rate' is not a valid attribute of ZAVURIV element 'FlowMeter'"},
        {"meter: child", kIdentity + "<FlowMeters><FlowMeter><Rate/></FlowMeter></FlowMeters>",
         "The element 'Device.FlowMeters.FlowMeter.Rate' is not a valid ZAVURIV element"},
        {"meter: doy", meter("doy=\"yes\""),
         std::string("Encountered a ZAVURIV element 'FlowMeter' with attribute 'doy' set to the value 'yes': ") +
             kBoolean},
        {"meter: mafr", meter("mafr=\"1\""), std::string("Encountered attribute FlowMeter.mafr=\"1\": ") + kBoolean},
        {"meter: mafre", meter("mafre=\"True\""),
         std::string("Encountered attribute FlowMeter.mafre=\"True\": ") + kBoolean},
        {"meter: cir not a number", meter("cir=\"fast\""), meterNumber("cir", "fast")},
        {"meter: cbs with a unit", meter("cbs=\"10kB\""), meterNumber("cbs", "10kB")},
        {"meter: eir negative", meter("eir=\"-1\""), meterNumber("eir", "-1")},
        {"meter: ebs nan", meter("ebs=\"nan\""), meterNumber("ebs", "nan")},
        {"meter: cir overflows", meter("cir=\"1e400\""), meterNumber("cir", "1e400")},
        {"meter: cf and ca take any text", meter("cf=\"no\" ca=\"maybe\" cir=\"0\""), ""},

        {"filters: other element", kIdentity + "<StreamFilters><Filter/></StreamFilters>",
         "The element 'Device.StreamFilters.Filter' is not a valid ZAVURIV element"},
        {"filter: unknown attribute", filter("streamIdentity=\"1\" gate=\"1\""),
         "The attribute 'Device.StreamFilters.StreamFilter.gate' is not a valid attribute of ZAVURIV element "
         "'StreamFilter'"},
        {"filter: no identity", filter(""),
         "Attribute 'streamIdentity' of ZAVURIV element 'StreamFilter' must specify a number"},
        {"filter: identity not a number", filter("streamIdentity=\"first\""),
         "Attribute 'streamIdentity' of ZAVURIV element 'StreamFilter' must specify a number"},
        {"filter: priority not a number", filter("streamIdentity=\"1\" priority=\"high\""),
         "Attribute 'priority' of ZAVURIV element StreamFilter must specify a number"},
        {"filter: priority 8", filter("streamIdentity=\"1\" priority=\"8\""),
         "Attribute 'priority' of ZAVURIV element StreamFilter must specify a number from 0 to 7, not 8"},
        {"filter: meter not a number", filter("streamIdentity=\"1\" flowMeter=\"-1\""),
         "Attribute 'flowMeter' of ZAVURIV element 'StreamFilter' must specify a number"},
        {"filter: size not an integer", filter("streamIdentity=\"1\" sduSize=\"1.5\""),
         "Attribute 'sduSize' of ZAVURIV element 'StreamFilter' must specify an integer number of octets"},
        {"filter: blocked", filter("streamIdentity=\"1\" blocked=\"yes\""), kBoolean},
        {"filter: blockedEnable", filter("streamIdentity=\"1\" blockedEnable=\"1\""), kBoolean},
        {"filter: identity 0", filter("streamIdentity=\"0\""),
         "@: Switch 'SW1', StreamFilter 1: attribute 'streamIdentity' is 0, but there is 1 StreamIdentity entry, "
         "numbered from 1"},
        {"filter: identity past the table", filter("streamIdentity=\"2\""),
         "@: Switch 'SW1', StreamFilter 1: attribute 'streamIdentity' is 2, but there is 1 StreamIdentity entry, "
         "numbered from 1"},
        {"filter: meter 0", filter("streamIdentity=\"1\" flowMeter=\"0\""),
         "@: Switch 'SW1', StreamFilter 1: attribute 'flowMeter' is 0, but there is 1 FlowMeter, numbered from 1"},
        {"filter: meter past the table",
         kIdentity + "<StreamFilters><StreamFilter streamIdentity=\"1\" flowMeter=\"3\"/></StreamFilters>",
         "@: Switch 'SW1', StreamFilter 1: attribute 'flowMeter' is 3, but there are 0 FlowMeters, numbered from 1"},
        // Redundancy tables belong to end devices.
        {"switch: recovery table", "<SequenceRecoveryTable/>",
         "The element 'Switch.SequenceRecoveryTable' is not a valid ZAVURIV element"},
    };
    // Each case loads a fresh network, so an earlier failure cannot affect the next message.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(loadAndBoot(streamNetwork(c.switchChildren)), c.message);
    }
}

// A switch's identities may name its ports by number before the ports' elements come.
TEST(StreamLoadTest, SwitchIdentitiesMayComeBeforeItsPorts) {
    std::string network = streamNetwork("");
    // Inserts the identities just before the switch's first EthernetPort, so they precede every
    // port they name by number.
    network.insert(network.find("<EthernetPort", network.find("<Switch ")), kIdentity);
    // Confirms the insertion made the identities the switch's first child.
    ASSERT_NE(network.find("<Switch name=\"SW1\"><StreamIdentities>"), std::string::npos);
    EXPECT_EQ(loadAndBoot(network), "");
}

// The same children on a host; a filter on a host names it.
TEST(StreamLoadTest, HostReadsTheSameChildren) {
    // The same single entry as kIdentity, but placed among host H2's children.
    const std::string h2Identity =
        "<StreamIdentities><StreamIdentity method=\"256\" flow=\"F1\"><InPort portNumber=\"1\"/></StreamIdentity>"
        "</StreamIdentities>";
    // A host with an identity, a meter and a filter loads and boots like a switch.
    EXPECT_EQ(loadAndBoot(streamNetwork("", h2Identity + "<FlowMeters><FlowMeter/></FlowMeters><StreamFilters>"
                                                         "<StreamFilter streamIdentity=\"1\" flowMeter=\"1\"/>"
                                                         "</StreamFilters>")),
              "");
    // Past-the-table messages name the host as "Host 'H2'" where a switch's would say "Switch
    // 'SW1'".
    EXPECT_EQ(loadAndBoot(streamNetwork("", h2Identity + "<StreamFilters><StreamFilter streamIdentity=\"2\"/>"
                                                         "</StreamFilters>")),
              "@: Host 'H2', StreamFilter 1: attribute 'streamIdentity' is 2, but there is 1 StreamIdentity entry, "
              "numbered from 1");
    EXPECT_EQ(loadAndBoot(streamNetwork("", "<StreamIdentities><Entry/></StreamIdentities>")),
              "The element 'Switch.StreamIdentities.Entry' is not a valid ZAVURIV element");
    // On a host a missing port name gives the host's own message, not the switch's "No Port named"
    // text.
    EXPECT_EQ(loadAndBoot(streamNetwork("", "<StreamIdentities><StreamIdentity method=\"1\" "
                                            "inFacOutputPort=\"P2\"/></StreamIdentities>")),
              "Host 'H2' has no EthernetPort named 'P2'");
}

// extraFrames and listenerChildren have defaults, so cases that need neither can leave them out of
// the braces.
struct FrerCase {
    const char* label;
    std::string frerTables;
    std::string message;
    std::string extraFrames = "";
    std::string listenerChildren = "";
};

// Wraps port elements in a FRERSwitch for the named device, inside a FRERTable for flow F1.
std::string switchTable(const std::string& device, const std::string& ports) {
    return "<FRERTable flow=\"F1\"><FRERSwitch name=\"" + device + "\">" + ports + "</FRERSwitch></FRERTable>";
}

// The same wrapping as switchTable, but with FRERHost, so the host and switch checks can be told
// apart.
std::string hostTable(const std::string& device, const std::string& ports) {
    return "<FRERTable flow=\"F1\"><FRERHost name=\"" + device + "\">" + ports + "</FRERHost></FRERTable>";
}

// Only the Vector algorithm bounds the history length. 32768 is accepted in the first case, while
// 1 and 32769 fail, and Match takes 1.
std::string historyMessage(const std::string& element, const std::string& value) {
    return "Element '" + element + "', attribute 'historyLength': invalid value '" + value +
           "': the Vector algorithm needs a history length from 2 to 32768";
}

TEST(StreamLoadTest, RedundancyTableMessages) {
    const std::string terminate = "FRERSwitchOutputRecoveryTerminatePort";
    // The algorithm value is case sensitive: "vector" fails on a switch element and on a host
    // element with this same text.
    const char* const kAlgorithm =
        "Element 'FRERSwitchOutputRecoveryTerminatePort', attribute 'algorithm': invalid value 'vector': must be "
        "either 'Vector' or 'Match'";
    // Most messages come while reading. Those after the "Found when the devices boot" comment
    // appear only once startSimulation runs. Cases with an empty frerTables put their tables
    // inside the listener through listenerChildren instead.
    const FrerCase cases[] = {
        {"the usual tables", frerTable("F1", "T", "<" + terminate + " name=\"L\" algorithm=\"Vector\" "
                                                     "historyLength=\"32768\" resetTimeout=\"0.01\"/>"), ""},
        {"table: other element", "<Table flow=\"F1\"/>",
         "Encountered a FRERTables elmement with an invalid sub element: Table"},
        {"table: other attribute", "<FRERTable stream=\"F1\"/>",
         "Encountered a FRERTable elmement with an invalid attribute: stream"},
        {"table: other element inside", "<FRERTable flow=\"F1\"><FRERBridge name=\"SW1\"/></FRERTable>",
         "Encountered a FRERTable elmement with an invalid sub element: FRERBridge"},
        {"host: other attribute", "<FRERTable flow=\"F1\"><FRERHost name=\"L\" id=\"1\"/></FRERTable>",
         "Encountered a FRERHost elmement with an invalid attribute: id"},
        {"host: a switch's port element", hostTable("L", "<FRERSwitchInputPort name=\"P1\"/>"),
         "Encountered a FRERHost elmement with an invalid sub element: FRERSwitchInputPort"},
        {"switch: other attribute", "<FRERTable flow=\"F1\"><FRERSwitch name=\"SW1\" id=\"1\"/></FRERTable>",
         "Encountered a FRERSwitch elmement with an invalid attribute: id"},
        {"switch: a host's port element", switchTable("SW1", "<FRERHostInputRecoveryPort name=\"A\"/>"),
         "Encountered a FRERSwitch elmement with an invalid sub element: FRERHostInputRecoveryPort"},
        {"switch: algorithm", switchTable("SW2", "<" + terminate + " name=\"L\" algorithm=\"vector\"/>"),
         kAlgorithm},
        {"host: algorithm, the same message", hostTable("L", "<FRERHostInputRecoveryPort name=\"P1\" "
                                                             "algorithm=\"vector\"/>"),
         kAlgorithm},
        {"host: not an attribute of its recovery element",
         hostTable("L", "<FRERHostInputRecoveryPort name=\"P1\" direction=\"true\"/>"),
         "Encountered a FRERHostInputRecoveryPort element with an invalid attribute: direction"},
        {"switch: no algorithm where nothing recovers",
         switchTable("SW1", "<FRERSwitchOutputPort name=\"A\" algorithm=\"Match\"/>"),
         "Encountered a FRERSwitchOutputPort element with an invalid attribute: algorithm"},
        {"history: not a number", switchTable("SW2", "<" + terminate + " name=\"L\" historyLength=\"two\"/>"),
         "Element 'FRERSwitchOutputRecoveryTerminatePort', attribute 'historyLength': invalid value 'two': must be "
         "a whole number"},
        {"history: Vector 1", switchTable("SW2", "<" + terminate + " name=\"L\" algorithm=\"Vector\" "
                                                                 "historyLength=\"1\"/>"),
         historyMessage(terminate, "1")},
        {"history: Vector 32769",
         hostTable("L", "<FRERHostInputRecoveryPort name=\"P1\" algorithm=\"Vector\" historyLength=\"32769\"/>"),
         historyMessage("FRERHostInputRecoveryPort", "32769")},
        {"history: Match takes any", switchTable("SW2", "<" + terminate + " name=\"L\" historyLength=\"1\"/>"), ""},
        {"reset timeout negative",
         switchTable("SW2", "<FRERSwitchOutputRecoveryContinuePort name=\"L\" resetTimeout=\"-1\"/>"),
         "Element 'FRERSwitchOutputRecoveryContinuePort', attribute 'resetTimeout': invalid value '-1': must be a "
         "finite number of seconds, not negative (0: never)"},
        {"reset timeout inf", switchTable("SW2", "<" + terminate + " name=\"L\" resetTimeout=\"inf\"/>"),
         "Element 'FRERSwitchOutputRecoveryTerminatePort', attribute 'resetTimeout': invalid value 'inf': must be "
         "a finite number of seconds, not negative (0: never)"},
        {"host: names a switch", hostTable("SW1", ""), "No device with name 'SW1'"},
        {"switch: names a host", switchTable("L", ""), "No device with name 'L'"},
        {"switch: names nothing", switchTable("SW9", ""), "No device with name 'SW9'"},
        {"switch: no such port", switchTable("SW1", "<FRERSwitchOutputPort name=\"Z\"/>"),
         "No Port named 'Z' exists."},
        {"host: no such port", hostTable("L", "<FRERHostOutputGeneratePort name=\"P7\"/>"),
         "Host 'L' has no EthernetPort named 'P7'"},
        // Found when the devices boot: the flow, and the automatic choice of identification.
        {"no such flow", "<FRERTable flow=\"F9\"><FRERSwitch name=\"SW1\"><FRERSwitchInputPort name=\"T\"/>"
                         "</FRERSwitch></FRERTable>",
         "No registered Ethernet flow with name 'F9'"},
        {"flows at the talker's port share a destination", frerTable("F1", "T", "<" + terminate + " name=\"L\"/>"),
         "Two or more flows originates in 'T.P1', not all are FRER flows and at least two share the same target "
         "MAC address",
         "<EthernetFrame name=\"F3\" delivery=\"multicast\" macAddress=\"01:00:5e:00:00:01\" sourcePort=\"T.P1\" "
         "priority=\"1\"><Path><Node name=\"T\"/><Node name=\"SW1\"/><Node name=\"SW2\"/><Node name=\"L\"/>"
         "</Path></EthernetFrame>"},
        {"flows at the talker's port with another destination", frerTable("F1", "T", "<" + terminate + " name=\"L\"/>"),
         "",
         "<EthernetFrame name=\"F3\" delivery=\"multicast\" macAddress=\"01:00:5e:00:00:03\" sourcePort=\"T.P1\" "
         "priority=\"1\"><Path><Node name=\"T\"/><Node name=\"SW1\"/><Node name=\"SW2\"/><Node name=\"L\"/>"
         "</Path></EthernetFrame>"},
        // The tables written inside an end device.
        {"device tables", "", "", "",
         "<StreamIdentities><StreamIdentity method=\"256\" flow=\"F1\" outFacInputPort=\"P1\"/>"
         "</StreamIdentities><SequenceIdentificationTable><Entry port=\"P1\" stream=\"F1\" "
         "frerSeqEncActive=\"false\"/></SequenceIdentificationTable><SequenceRecoveryTable><Entry port=\"P1\" "
         "stream=\"F1\" direction=\"true\"/></SequenceRecoveryTable>"},
        {"device tables: encoding entry", "", "Encountered a FrerSeqEncEntry elmement with an invalid attribute: active",
         "", "<SequenceIdentificationTable><Entry port=\"P1\" active=\"true\"/></SequenceIdentificationTable>"},
        {"device tables: generation entry", "",
         "Encountered a FrerSeqGenEntry elmement with an invalid attribute: port", "",
         "<SequenceGenerationTable><Entry stream=\"F1\" port=\"P1\"/></SequenceGenerationTable>"},
        {"device tables: recovery entry", "",
         "Encountered a FrerSeqRcvyEntry elmement with an invalid attribute: algorithm", "",
         "<SequenceRecoveryTable><Entry stream=\"F1\" port=\"P1\" algorithm=\"Vector\"/></SequenceRecoveryTable>"},
        {"device tables: generated stream without identity", "",
         "No entry found corresponding to stream_handle = 'F1'", "",
         "<SequenceGenerationTable><Entry stream=\"F1\"/></SequenceGenerationTable>"},
    };
    // Each case fills a fresh RedundantPaths description, so fields left empty by one case never
    // inherit another case's text.
    for (const FrerCase& c : cases) {
        SCOPED_TRACE(c.label);
        RedundantPaths network;
        network.frerTables = c.frerTables;
        network.extraFrames = c.extraFrames;
        network.listenerChildren = c.listenerChildren;
        EXPECT_EQ(loadAndBoot(redundantPaths(network)), c.message);
    }
}

}  // namespace
}  // namespace netsim::test
