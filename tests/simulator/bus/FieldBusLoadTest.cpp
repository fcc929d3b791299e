/*
 * Checks the load-time errors of the LIN and FlexRay sections of a network file, in the same way
 * as the CAN tests. Each case wraps a fragment through loadError and compares the message, where
 * empty means the file loaded. The shared fragments give one IPDU, two hosts with one port of each
 * kind, and one bus of each kind joining them. Beyond element and attribute errors, it covers the
 * FlexRay cycle checks, which dotted connection texts reach a port, a port listed by two buses,
 * and FlexRay flows that load but are reported as never sending once the network runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "FieldBusNetwork.h"

namespace netsim::test {
namespace {

// One load: a fragment of the Network element, together with the exact error message it must give.
struct LoadCase {
    const char* label;
    std::string content;
    std::string message;  // empty: it loads
};

// Walks the half-open range in order, each case under its own label so a failure names it.
// EXPECT_EQ keeps a failing case from stopping the ones after it.
void expectLoads(const LoadCase* begin, const LoadCase* end) {
    for (const LoadCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->label);
        EXPECT_EQ(loadError(c->content), c->message);
    }
}

// I1 is an 8-bit IPDU sent once from H1, and it is the IPDU the frame cases refer to.
const std::string kIpdu = "<IPDUs>" + onceIpdu("I1", "H1", 8) + "</IPDUs>";
const std::string kLinHosts = "<Hosts>" + linHost("H1") + linHost("H2") + "</Hosts>";
// LIN1 runs at 19200 and joins P1 of both LIN hosts.
const std::string kLinBus = "<LinBuses>" + linBus("LIN1", "19200", {"H1.P1", "H2.P1"}) + "</LinBuses>";
const std::string kFlexRayHosts = "<Hosts>" + flexRayHost("H1") + flexRayHost("H2") + "</Hosts>";
// FR1 joins P1 of both FlexRay hosts.
const std::string kFlexRayBus = "<FlexRayBuses>" + flexRayBus("FR1", {"H1.P1", "H2.P1"}) + "</FlexRayBuses>";

// Every message of the LIN elements is the kind's own, odd wording included.
TEST(FieldBusLoadTest, LinMessages) {
    // A bad attribute on a LIN connection is reported against LinBus rather than a port element,
    // and the attribute extended is refused on a LIN frame. The identifier bound is the same as
    // for CAN: 536870912 equals the number of priority levels, so 536870911 is the highest
    // accepted. H3 is not on LIN1, so a path to it fails.
    const LoadCase cases[] = {
        {"bus attribute", kLinHosts + R"(<LinBuses><LinBus name="B" colour="red"/></LinBuses>)",
         "Encountered a LinBus element with an invalid attribut:e colour"},
        {"connection attribute", kLinHosts + R"(<LinBuses><LinBus name="B"><C name="H1.P1" port="1"/></LinBus></LinBuses>)",
         "Encountered a LinBus element with an invalid attribute: port"},
        {"port element", R"(<Hosts><Host name="H1"><LinPorts><CanPort name="P1"/></LinPorts></Host></Hosts>)",
         "Expected a LinPort element, encountered: CanPort"},
        {"port attribute", R"(<Hosts><Host name="H1"><LinPorts><LinPort name="P1" speed="1"/></LinPorts></Host></Hosts>)",
         "Encountered a LinPort element with an invalid attribute: speed"},
        {"port name twice", "<Hosts>" + linHost("H1", {"P1", "P1"}) + "</Hosts>", "LinPort name 'P1' is not unique"},
        {"speed not a number", kLinHosts + "<LinBuses>" + linBus("B", "slow", {"H1.P1"}) + "</LinBuses>",
         "Encountered a Port element with an invalid bitSpeed attribute"},
        {"flow attribute of CAN only", kIpdu + kLinHosts + kLinBus +
                                           R"(<LinBusFrames><LinBusFrame name="F1" delivery="broadcast" extended="true"/></LinBusFrames>)",
         "@: element 'LinBusFrame': attribute 'extended' not valid"},
        {"identifier missing",
         kIpdu + kLinHosts + kLinBus +
             R"(<LinBusFrames><LinBusFrame name="F1" delivery="broadcast" sourcePort="H1.P1" ipdu="I1" bus="LIN1"/></LinBusFrames>)",
         "@: element 'LinBusFrame' with name 'F1', attribute 'priority': attribute missing or not defined"},
        {"identifier out of bound",
         kIpdu + kLinHosts + kLinBus + "<LinBusFrames>" + linFlow("F1", "H1.P1", "I1", "536870912") + "</LinBusFrames>",
         "Priority out of bound: the priority 536870912 is larger or equal to the number of available priority levels, "
         "which is 536870912"},
        {"path element", kIpdu + kLinHosts + kLinBus + "<LinBusFrames>" +
                             linFlow("F1", "H1.P1", "I1", "1", "LIN1", R"(<Node name="H2"/>)") + "</LinBusFrames>",
         "While parsing RERURU-file, expected element Path, however, encountered an unexpected element:  Node."},
        {"path target off the bus",
         kIpdu + "<Hosts>" + linHost("H1") + linHost("H2") + linHost("H3") + "</Hosts>" + kLinBus + "<LinBusFrames>" +
             linFlow("F1", "H1.P1", "I1", "1", "LIN1", R"(<Path target="H3"/>)") + "</LinBusFrames>",
         "No LIN port connecting LIN bus 'LIN1' found in list"},
        {"unknown IPDU", kIpdu + kLinHosts + kLinBus + "<LinBusFrames>" + linFlow("F1", "H1.P1", "I9", "1") +
                             "</LinBusFrames>",
         "No I-PDU with name 'I9' found"},
        {"a flow that loads", kIpdu + kLinHosts + kLinBus + "<LinBusFrames>" + linFlow("F1", "H1.P1", "I1", "1") +
                                  "</LinBusFrames>",
         ""},
    };
    // std::begin and std::end of the array give the range that expectLoads walks.
    expectLoads(std::begin(cases), std::end(cases));
}

// FlexRay's own messages, and those of a cycle that could not run: each names the bus.
TEST(FieldBusLoadTest, FlexRayMessages) {
    // Builds a file whose only bus, FR1, connects H1.P1 and takes the given text as its cycle
    // attributes; both hosts are present so the connection resolves.
    auto bus = [](const std::string& cycle) {
        return kFlexRayHosts + "<FlexRayBuses>" + flexRayBus("FR1", {"H1.P1"}, cycle) + "</FlexRayBuses>";
    };
    // These are all the cycle attributes except speed and cycle. There are 4 static slots of 20,
    // 10 minislots of 5 and 100 of idle time, so 80 + 50 + 100 = 230 macroticks of 1e-6 s, or
    // 0.00023 s. That fits the 0.001 s cycle of the count case, whose appended numberOfMinislots
    // repeats the attribute, and its message names the value 70000.
    const std::string cycleRest =
        R"(macrotickDuration="0.000001" staticSlotDuration="20" numberOfStaticSlots="4" minislotDuration="5" )"
        R"(numberOfMinislots="10" networkIdleTime="100")";
    // A missing attribute appears as value '' in the message, zero or inf fail as seconds, and
    // counts must fit 0 to 65535. The segment check adds static slots, minislots and idle time in
    // macroticks: 4 × 20 + 3 × 5 + 6 = 101 macroticks of 1e-6 s is more than the 0.0001 s cycle
    // (100 macroticks) and fails. With an idle time of 5 the total is exactly 100 and the file
    // loads, so a full cycle is allowed.
    const LoadCase cases[] = {
        {"bus attribute", bus(std::string(kFlexRayCycle) + R"( colour="red")"),
         "Encountered a FlexRayBus element with an invalid attribute: colour"},
        {"connection attribute",
         kFlexRayHosts + "<FlexRayBuses><FlexRayBus name=\"FR1\" " + kFlexRayCycle +
             R"(><C name="H1.P1" port="1"/></FlexRayBus></FlexRayBuses>)",
         "Encountered a FlexRayPort element with an unknown attribute: port"},
        {"port element", R"(<Hosts><Host name="H1"><FlexRayPorts><LinPort name="P1"/></FlexRayPorts></Host></Hosts>)",
         "Expected a FlexRayPort element, encountered: LinPort"},
        {"port attribute",
         R"(<Hosts><Host name="H1"><FlexRayPorts><FlexRayPort name="P1" speed="1"/></FlexRayPorts></Host></Hosts>)",
         "Encountered a FlexRayPort element with an invalid attribute: speed"},
        {"port name twice", "<Hosts>" + flexRayHost("H1", {"P1", "P1"}) + "</Hosts>",
         "FlexRayPort name 'P1' is not unique"},
        {"no cycle", bus(R"(speed="10000000" )" + cycleRest),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'cycle': attribute missing or not defined"},
        {"cycle of no length", bus(R"(speed="10000000" cycle="0" )" + cycleRest),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'cycle': value '0' must be a number of seconds greater "
         "than zero"},
        {"cycle not finite", bus(R"(speed="10000000" cycle="inf" )" + cycleRest),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'cycle': value 'inf' must be a number of seconds greater "
         "than zero"},
        {"negative macrotick",
         bus(R"(speed="10000000" cycle="0.001" macrotickDuration="-1e-6" staticSlotDuration="20" networkIdleTime="1")"),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'macrotickDuration': value '-1e-6' must be a number of "
         "seconds greater than zero"},
        {"macrotick not a number", bus(R"(speed="10000000" cycle="0.001" macrotickDuration="short")"),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'macrotickDuration': value 'short' must be a number of "
         "seconds greater than zero"},
        {"count beyond 16 bits", bus(R"(speed="10000000" cycle="0.001" )" + cycleRest + R"( numberOfMinislots="70000")"),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'numberOfMinislots': value '70000' must be an integer "
         "from 0 to 65535"},
        {"static slots of no length",
         bus(R"(speed="10000000" cycle="0.001" macrotickDuration="0.000001" numberOfStaticSlots="4" networkIdleTime="1")"),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'staticSlotDuration': value '' must be greater than zero"},
        {"minislots of no length",
         bus(R"(speed="10000000" cycle="0.001" macrotickDuration="0.000001" numberOfMinislots="4" minislotDuration="0" networkIdleTime="1")"),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'minislotDuration': value '0' must be greater than zero"},
        {"no network idle time",
         bus(R"(speed="10000000" cycle="0.001" macrotickDuration="0.000001" numberOfStaticSlots="4" staticSlotDuration="20")"),
         "@: element 'FlexRayBus' with name 'FR1', attribute 'networkIdleTime': value '' must be greater than zero"},
        {"segments longer than the cycle",
         bus(R"(speed="10000000" cycle="0.0001" macrotickDuration="0.000001" numberOfStaticSlots="4" )"
             R"(staticSlotDuration="20" numberOfMinislots="3" minislotDuration="5" networkIdleTime="6")"),
         "@: element 'FlexRayBus' with name 'FR1': the static segment, the dynamic segment and the network idle time "
         "take 101 macroticks of 1e-06 s, more than the cycle of 0.0001 s"},
        {"segments that fill the cycle",
         bus(R"(speed="10000000" cycle="0.0001" macrotickDuration="0.000001" numberOfStaticSlots="4" )"
             R"(staticSlotDuration="20" numberOfMinislots="3" minislotDuration="5" networkIdleTime="5")"),
         ""},
        {"path element", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                             flexRayFlow("F1", "H1.P1", "I1", "1", "", R"(<Node name="H2"/>)") + "</FlexRayFrames>",
         "While parsing RERURU-file, expected element Path, however, encountered an unexpected element:  Node."},
        {"mapping attribute", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                                  flexRayFlow("F1", "H1.P1", "I1", "1", "", R"(<IPDUMapping name="I1" size="8"/>)") +
                                  "</FlexRayFrames>",
         "@: element 'PDUMapping': attribute 'size' not valid"},
        {"mapping of an unknown IPDU", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                                           flexRayFlow("F1", "H1.P1", "I1", "1", "", R"(<IPDUMapping name="I7"/>)") +
                                           "</FlexRayFrames>",
         "No I-PDU with name 'I7' found"},
        {"path target off the bus",
         kIpdu + "<Hosts>" + flexRayHost("H1") + flexRayHost("H2") + flexRayHost("H3") + "</Hosts>" + kFlexRayBus +
             "<FlexRayFrames>" + flexRayFlow("F1", "H1.P1", "I1", "1", "", R"(<Path target="H3"/>)") +
             "</FlexRayFrames>",
         "No FlexRayPort connecting to FlexRay bus with name 'FR1'"},
        {"flow attribute", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                               flexRayFlow("F1", "H1.P1", "I1", "1", R"(extended="true")") + "</FlexRayFrames>",
         "@: element 'FlexRayFrame': attribute 'extended' not valid"},
        {"no slot",
         kIpdu + kFlexRayHosts + kFlexRayBus +
             R"(<FlexRayFrames><FlexRayFrame name="F1" delivery="broadcast" sourcePort="H1.P1" ipdu="I1" priority="1" bus="FR1"/></FlexRayFrames>)",
         "@: element 'FlexRayFrame' with name 'F1', attribute 'slotID': attribute missing or not defined"},
        {"slot not a number", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                                  flexRayFlow("F1", "H1.P1", "I1", "one") + "</FlexRayFrames>",
         "@: element 'FlexRayFrame' with name 'F1', attribute 'slotID': value 'one' must be an integer from 0 to 65535"},
        {"base cycle beyond 16 bits", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                                          flexRayFlow("F1", "H1.P1", "I1", "1", R"(baseCycle="-1")") + "</FlexRayFrames>",
         "@: element 'FlexRayFrame' with name 'F1', attribute 'baseCycle': value '-1' must be an integer from 0 to "
         "65535"},
        {"repetition 0", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                             flexRayFlow("F1", "H1.P1", "I1", "1", R"(repetition="0")") + "</FlexRayFrames>",
         "@: element 'FlexRayFrame' with name 'F1', attribute 'repetition': value '0' must be greater than zero"},
        {"a flow that loads", kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                                  flexRayFlow("F1", "H1.P1", "I1", "1", R"(baseCycle="1" repetition="4" byteSize="1")") +
                                  "</FlexRayFrames>",
         ""},
    };
    // The frame cases read slotID, baseCycle and repetition as integers from 0 to 65535, and
    // repetition must also be above zero. flexRayFlow's fourth argument is the value the slotID
    // messages report, and an IPDUMapping must name a known IPDU.
    expectLoads(std::begin(cases), std::end(cases));
}

// A connection text is split at its last '.': the port is the last piece, its device the one
// before. A text without a port, or naming a device that has no such port of the bus's kind
// (a switch, a host with ports of another kind), fails with the lookup that found nothing.
TEST(FieldBusLoadTest, ConnectionTexts) {
    // H1 has LIN port P1 and FlexRay port P1 (number 2), H3 only a CAN port, and switch S1 only an
    // Ethernet port. The same text can therefore resolve on one kind of bus and fail on another.
    const std::string hosts =
        "<Hosts>" + busHost("LinPorts", "LinPort", "H1", {"P1"}, "<FlexRayPorts><FlexRayPort name=\"P1\" portNumber=\"2\"/></FlexRayPorts>") +
        canHost("H3") + "</Hosts><Switches><Switch name=\"S1\"><EthernetPort name=\"P1\" portNumber=\"1\"/></Switch></Switches>";
    // Each text is tried on both kinds of bus, with the message expected from each.
    struct Case {
        const char* label;
        const char* text;
        const char* lin;
        const char* flexRay;
    };
    const Case cases[] = {
        {"device and port", "H1.P1", "", ""},
        {"a longer text names its last two pieces", "A.H1.P1", "", ""},
        {"no dot", "H1P1", "LinPort with name 'H1P1' not defined", "FlexRayPort with name 'H1P1' not defined"},
        {"no such port", "H1.P9", "LinPort with name 'P9' not defined", "FlexRayPort with name 'P9' not defined"},
        {"a host with ports of another kind", "H3.P1", "LinPort with name 'P1' not defined",
         "FlexRayPort with name 'P1' not defined"},
        {"a switch", "S1.P1", "LinPort with name 'P1' not defined", "FlexRayPort with name 'P1' not defined"},
        {"no such device", "H9.P1", "No device with name 'H9'", "No device with name 'H9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A LIN bus with a speed, holding just this one connection.
        EXPECT_EQ(loadError(hosts + "<LinBuses><LinBus name=\"LIN1\" speed=\"19200\"><C name=\"" + c.text +
                            "\"/></LinBus></LinBuses>"),
                  c.lin);
        // A FlexRay bus with the cycle attributes of kFlexRayCycle and the same single connection.
        EXPECT_EQ(loadError(hosts + "<FlexRayBuses><FlexRayBus name=\"FR1\" " + kFlexRayCycle + "><C name=\"" + c.text +
                            "\"/></FlexRayBus></FlexRayBuses>"),
                  c.flexRay);
    }
}

// A LIN port listed by a second bus stays on its first bus and the second connection is
// reported on standard output; a FlexRay port listed twice fails the load.
TEST(FieldBusLoadTest, PortConnectedTwice) {
    // Capture starts before the LIN load, whose refused second connection is printed rather than
    // thrown.
    testing::internal::CaptureStdout();
    {
        // The block ends the LIN run before the FlexRay load that follows.
        NetworkRun run(kLinHosts + "<LinBuses>" + linBus("LIN1", "19200", {"H1.P1", "H2.P1"}) +
                       linBus("LIN2", "9600", {"H1.P1"}) + "</LinBuses>");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ERROR: Trying to connect LIN bus LIN2 to LIN port H1.P1, however, this port is already connected to "
                  "LIN bus LIN1\n");
        const auto& buses = run.model().linBuses().buses();
        ASSERT_EQ(buses.size(), 2u);
        EXPECT_EQ(buses[0]->portCount(), 2u);
        // LIN2 keeps no ports, because its only connection was refused.
        EXPECT_EQ(buses[1]->portCount(), 0u);
        // The rate is 19200 from LIN1, not LIN2's 9600.
        EXPECT_EQ(buses[0]->port(0).bitRate(), 19200u);
        // Buses are nodes of the network, found by name like devices.
        EXPECT_EQ(&run.model().findNodeWithName("LIN2"), buses[1].get());
    }
    // For FlexRay the same wording, trailing newline included, is the error that stops the load,
    // so loadError returns it instead of it being printed.
    EXPECT_EQ(loadError(kFlexRayHosts + "<FlexRayBuses>" + flexRayBus("FR1", {"H1.P1", "H2.P1"}) +
                        flexRayBus("FR2", {"H1.P1"}) + "</FlexRayBuses>"),
              "ERROR: Trying to connect FlexRay bus FR2 to FlexRay port H1.P1, however, this port is already connected "
              "to FlexRay bus FR1\n");
}

// A flow whose frames can never be sent is built, and the run says why in its messages.
TEST(FieldBusLoadTest, FlowsThatNeverSendAreReported) {
    // F1's base cycle 3 is not below its repetition 3. F2 uses slot 15 while the bus has slots 1
    // to 14, and F3's slot 14 is the last one that can send. F4's base cycle 64 reaches the 64
    // counter values, while F5's 63 still sends. So only F1, F2 and F4 should be reported, and the
    // load itself succeeds.
    NetworkRun run(kIpdu + kFlexRayHosts + kFlexRayBus + "<FlexRayFrames>" +
                   flexRayFlow("F1", "H1.P1", "I1", "1", R"(baseCycle="3" repetition="3")") +
                   flexRayFlow("F2", "H1.P1", "I1", "15") + flexRayFlow("F3", "H1.P1", "I1", "14") +
                   flexRayFlow("F4", "H1.P1", "I1", "1", R"(baseCycle="64" repetition="100")") +
                   flexRayFlow("F5", "H1.P1", "I1", "1", R"(baseCycle="63" repetition="100")") + "</FlexRayFrames>");
    // The reports appear as messages in the run's results, so the network must actually run, here
    // for 0.01 s.
    run.run(0.01);
    // Ordering by rowid gives the messages in the order they were stored, which the expectation
    // matches flow by flow.
    auto messages = run.results().rows("select message_text from message order by rowid");
    std::vector<std::string> texts;
    // The first column of each row holds the message text as a string.
    for (const Row& row : messages) texts.push_back(std::get<std::string>(row[0]));
    // These messages carry the file's real path, not the '@' that loadError substitutes, so the
    // expectation is built from run.path().
    const std::string file = run.path();
    EXPECT_EQ(texts, (std::vector<std::string>{
                         file + ": element 'FlexRayFrame' with name 'F1': base cycle 3 is not below the repetition 3, "
                                "so its frames are never sent",
                         file + ": element 'FlexRayFrame' with name 'F2': FlexRay bus 'FR1' has slots 1 to 14, not "
                                "slot 15, so its frames are never sent",
                         file + ": element 'FlexRayFrame' with name 'F4': base cycle 64 is not below 64, the number of "
                                "cycles the counter runs through, so its frames are never sent"}));
}

}  // namespace
}  // namespace netsim::test
