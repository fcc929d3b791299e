/*
 * Tests IPDUs from declaration to delivery. Small string builders assemble the XML of hosts, one
 * VLAN, links and frame flows; NetworkRun loads that network, runs it for a given time, and the
 * tests compare the recorded CPU jobs, received frames and rows of the results database with times
 * worked out by hand. Other tests drive IpduBuffer directly, or write a malformed declaration to a
 * temporary file and compare the load error, destroying the engine context after each load. A
 * second anonymous namespace reuses the same builders to test Task elements that configure the
 * tasks made for an IPDU.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "common/Exception.h"
#include "simulator/com/CommunicationStack.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ModelLoad.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/kernel/RandomGenerator.h"

namespace netsim::test {
namespace {

// Absolute tolerance, in seconds, for comparing the arrival times of received frames.
constexpr double kTolerance = 1e-9;

std::string host(const std::string& name, int ports = 1) {
    std::string text = "<Host name=\"" + name + "\"><EthernetPorts>";
    for (int i = 1; i <= ports; ++i)
        text += "<EthernetPort name=\"P" + std::to_string(i) + "\" portNumber=\"" + std::to_string(i) + "\"/>";
    return text + "</EthernetPorts></Host>";
}

// Builds one VLAN, V1 with vid 1, holding every listed port untagged; ports are written as
// Host.Port.
std::string vlan(std::initializer_list<const char*> ports) {
    std::string text = "<Vlans><Vlan name=\"V1\" vid=\"1\">";
    for (const char* port : ports) text += std::string("<EthernetPort name=\"") + port + "\" tagged=\"false\"/>";
    return text + "</Vlan></Vlans>";
}

// Builds a unicast frame of priority 0 that leaves the source port carrying the named IPDU and
// visits the nodes in the order given.
std::string flow(const std::string& name, const std::string& source, const std::string& ipdu,
                 std::initializer_list<const char*> nodes) {
    std::string text = "<EthernetFrame name=\"" + name + "\" delivery=\"unicast\" priority=\"0\" sourcePort=\"" + source +
                       "\" ipdu=\"" + ipdu + "\"><Path>";
    for (const char* node : nodes) text += std::string("<Node name=\"") + node + "\"/>";
    return text + "</Path></EthernetFrame>";
}

// Hosts H1 and H2 on one link, both in V1; it has no IPDUs or frames, so each test appends its
// own.
const std::string kTwoHosts = "<Hosts>" + host("H1") + host("H2") + "</Hosts>" + vlan({"H1.P1", "H2.P1"}) +
                              R"(<EthernetLinks><Link name="L1" portA="H1.P1" portB="H2.P1"/></EthernetLinks>)";

// Forwards to run.jobs, which returns the rows recorded on the named resource.
std::vector<Row> cpuJobs(const NetworkRun& run, const std::string& cpu) { return run.jobs(cpu); }

// The chain of one IPDU from producer to consumer, each step with its own time: the alarm,
// PduSwTx and EthIfTx of 2 us each, the 64-byte frame on the link, the receive job with the
// receiver's "IP Stack" time, and AppRx. The IPDU timer measures from the producer's end to
// the consumer's start.
TEST(IpduTest, ChainFromProducerToConsumer) {
    // I1 sends every 1 ms from 0.1 ms; H2's "IP Stack" component sets its receive job to 5 us
    // instead of the 2 us seen on hosts without it.
    NetworkRun run(R"(<IPDUs><Ipdu name="I1" bitSize="64" period="0.001" offset="0.0001" sourceHost="H1"/></IPDUs>)" +
                   std::string("<Hosts>") + host("H1") +
                   R"(<Host name="H2"><EthernetPorts><EthernetPort name="P1" portNumber="1"/></EthernetPorts>
                      <SoftwareComponents><SoftwareComponent name="IP Stack" executionTime="0.000005"/></SoftwareComponents></Host></Hosts>)" +
                   vlan({"H1.P1", "H2.P1"}) + R"(<EthernetLinks><Link name="L1" portA="H1.P1" portB="H2.P1"/></EthernetLinks>)" +
                   "<EthernetFrames>" + flow("F1", "H1.P1", "I1", {"H1", "H2"}) + "</EthernetFrames>" +
                   R"(<Timers><Timer name="T1" object="F1" start="H1" stop="H2" triggerOn="ipdu"/></Timers>)");
    // 2.5 ms allows sends at 0.1, 1.1 and 2.1 ms.
    run.run(0.0025);
    const double t0 = 0.0001;
    auto sender = cpuJobs(run, "H1.CPU");
    // Two CPU jobs per send (PduSwTx, then EthIfTx) times three sends gives six.
    ASSERT_EQ(sender.size(), 6u);
    expectJob(sender[0], "PduSwTx I1", t0, t0 + 2e-6);
    expectJob(sender[1], "EthIfTx", t0 + 2e-6, t0 + 4e-6);
    // EthIfTx ends at t0 + 4 us; the frame then spends 6.72 us on the link plus 1 ns, so arrival =
    // 100 + 4 + 6.72 + 0.001 = 110.721 us.
    const double arrival = t0 + 4e-6 + 6.72e-6 + 1e-9;
    auto receiver = cpuJobs(run, "H2.CPU");
    ASSERT_EQ(receiver.size(), 6u);
    // The receive job takes the 5 us of H2's "IP Stack" component.
    expectJob(receiver[0], "EthSwRx F1", arrival, arrival + 5e-6);
    expectJob(receiver[1], "AppRx", arrival + 5e-6, arrival + 7e-6);
    // The counter's second entry is the zero-length release of the second send, one period after
    // t0.
    expectJob(run.jobs("H1.CPU.Counter").at(1), "Rel PduSwTx", t0 + 0.001, t0 + 0.001);

    // The third send's alarm has no successor before the end, so the samplers stop there.
    auto latencies = run.results().rows("select latency_time from latency order by rowid");
    ASSERT_EQ(latencies.size(), 2u);
    // Latency is the consumer start minus the producer end, in milliseconds: (115.721 − 102) us =
    // 0.013721 ms.
    for (const Row& row : latencies) EXPECT_NEAR(std::get<double>(row[0]), (arrival + 5e-6 - (t0 + 2e-6)) * 1000, 1e-9);
    // Colours: the producer's jobs carry the IPDU's identifier, the frame's jobs the flow's.
    auto colours = run.results().rows("select distinct t.name, j.color_code from job j join task t on t.id = j.task_id "
                                      "where t.name in ('PduSwTx I1', 'EthHwTx F1') order by t.name");
    EXPECT_EQ(colours, (std::vector<Row>{{text("EthHwTx F1"), integer(7)}, {text("PduSwTx I1"), integer(6)}}));
}

// A receiver whose clock drifts starts its receive job when the frame has arrived, late in the
// run as early in it; its CPU work takes its execution times on its own clock.
TEST(IpduTest, AReceiverWithADriftingClockStartsWhenTheFrameArrives) {
    // One clock that keeps time, one that runs slow and one that runs fast.
    for (const char* drift : {"1", "0.99995", "1.0001"}) {
        SCOPED_TRACE(drift);
        const double rate = std::stod(drift);
        NetworkRun run(R"(<IPDUs><Ipdu name="I1" bitSize="64" period="0.1" offset="0" sourceHost="H1"/></IPDUs>)" +
                       std::string("<Hosts>") + host("H1") + "<Host name=\"H2\" drift=\"" + drift +
                       R"("><EthernetPorts><EthernetPort name="P1" portNumber="1"/></EthernetPorts></Host></Hosts>)" +
                       vlan({"H1.P1", "H2.P1"}) +
                       R"(<EthernetLinks><Link name="L1" portA="H1.P1" portB="H2.P1"/></EthernetLinks>)" +
                       "<EthernetFrames>" + flow("F1", "H1.P1", "I1", {"H1", "H2"}) + "</EthernetFrames>");
        // 0.95 s allows sends at 0, 0.1, ..., 0.9 s: ten sends of two receive-side jobs each,
        // hence 20 rows.
        run.run(0.95);
        auto receiver = cpuJobs(run, "H2.CPU");
        ASSERT_EQ(receiver.size(), 20u);
        for (std::size_t i = 0; i < receiver.size(); i += 2) {
            // Even rows are EthSwRx and i / 2 is the send's index, so the arrival stays 0.1·k +
            // 10.721 us whatever the drift; only the job's length changes, e.g. 2 us / 0.99995 ≈
            // 2.0001 us.
            const double arrival = 0.1 * static_cast<double>(i / 2) + 4e-6 + 6.72e-6 + 1e-9;
            expectJob(receiver[i], "EthSwRx F1", arrival, arrival + 2e-6 / rate);
        }
    }
}

// A random length is drawn at every send; the frame carries the length of its own send.
TEST(IpduTest, RandomLengthIsDrawnPerSend) {
    // The last argument seeds the model's random generator; the reference below must use the same
    // seed.
    NetworkRun run(R"(<IPDUs><Ipdu name="I1" bitSizeMin="3200" bitSizeMax="11200" period="0.001" offset="0" sourceHost="H1"/></IPDUs>)" +
                       kTwoHosts + "<EthernetFrames>" + flow("F1", "H1.P1", "I1", {"H1", "H2"}) + "</EthernetFrames>",
                   99);
    for (Device* device : run.model().devices())
        static_cast<EndDevice*>(device)->setFrameSink(nullptr);  // keep the observer's view only
    run.run(0.0045);
    // The reference has to consume the draws in the model's order, so the ten byte draws come
    // first; any change to what the model draws before the first send shifts every expected
    // length.
    RandomGenerator reference(99);
    for (int i = 0; i < 10; ++i) reference.uniformInt8(0, 255);  // the two ports' MAC addresses
    // Sends at 0, 1, 2, 3 and 4 ms fit into 4.5 ms.
    ASSERT_EQ(run.received.size(), 5u);
    for (const auto& frame : run.received) {
        uint32_t bits = reference.uniformInt32(3200, 11200);
        // Bits are rounded up to whole bytes before the 18 are added; for example, 3201 bits gives
        // 401 bytes and a length of 419.
        EXPECT_EQ(frame.length, 18 + (bits + 7) / 8);
    }
}

// A newer copy of an IPDU replaces the queued one.
TEST(IpduTest, BufferKeepsOneCopyPerIpdu) {
    Ipdu original("I1", 0, 6, "H1");
    original.setFixedLength(8);
    IpduBuffer buffer;
    // Each startSend gives the copy that follows it a new instance number, here 1 and then 2.
    original.startSend(1);
    buffer.put(original.copy());
    original.startSend(2);
    // The second put replaces the queued instance 1 instead of queuing behind it.
    buffer.put(original.copy());
    Ipdu* front = buffer.popFront();
    EXPECT_EQ(front->instanceNumber(), 2u);
    EXPECT_TRUE(buffer.empty());
    // The popped copy is released by the test itself once it has been checked.
    front->release();
}

// H1 reaches GW on L1 and GW reaches H2 on L2; all four ports share V1.
const std::string kGatewayNetwork =
    "<Hosts>" + host("H1") + host("GW", 2) + host("H2") + "</Hosts>" + vlan({"H1.P1", "GW.P1", "GW.P2", "H2.P1"}) +
    R"(<EthernetLinks><Link name="L1" portA="H1.P1" portB="GW.P1"/><Link name="L2" portA="GW.P2" portB="H2.P1"/></EthernetLinks>)";

// A device that sends the IPDU on itself routes what it receives and does not consume it.
TEST(IpduTest, GatewayForwardsAndDoesNotConsume) {
    // GW ends F1 and is the source of F2, both carrying I1, so it has to route the IPDU on to H2;
    // the timer spans the whole way from H1 to H2.
    NetworkRun run(R"(<IPDUs><Ipdu name="I1" bitSize="64" period="0.001" offset="0" sourceHost="H1"/></IPDUs>)" +
                   kGatewayNetwork + "<EthernetFrames>" + flow("F1", "H1.P1", "I1", {"H1", "GW"}) +
                   flow("F2", "GW.P2", "I1", {"GW", "H2"}) + "</EthernetFrames>" +
                   R"(<Timers><Timer name="T" object="I1" start="H1" stop="H2" triggerOn="ipdu"/></Timers>)");
    run.run(0.0015);
    auto gateway = cpuJobs(run, "GW.CPU");
    ASSERT_EQ(gateway.size(), 4u);
    // H1's PduSwTx runs 0–2 us and EthIfTx 2–4 us; one link time later the frame reaches GW.
    const double arrival = 4e-6 + 6.72e-6 + 1e-9;
    expectJob(gateway[0], "EthSwRx F1", arrival, arrival + 2e-6);
    expectJob(gateway[1], "EthIfTx", arrival + 2e-6, arrival + 4e-6);
    auto target = cpuJobs(run, "H2.CPU");
    ASSERT_EQ(target.size(), 4u);
    // GW's EthIfTx ends 4 us after the arrival, and the second link adds the same 6.721 us.
    const double second = arrival + 4e-6 + 6.72e-6 + 1e-9;
    // H2's AppRx follows its 2 us receive job.
    expectJob(target[1], "AppRx", second + 2e-6, second + 4e-6);
    auto latencies = run.results().rows("select latency_time from latency");
    ASSERT_EQ(latencies.size(), 1u);
    // The producer ended at 2 us, so the latency reaches from there to the start of H2's AppRx.
    EXPECT_NEAR(std::get<double>(latencies[0][0]), (second + 2e-6 - 2e-6) * 1000, 1e-9);
}

// Two gateways that send an IPDU back to each other would route it forever; nothing is
// released at or after the end time, so the run ends.
TEST(IpduTest, RoutingLoopEndsWithTheRun) {
    // With a 1 s period only the send at 0 happens; F1 carries I1 from H1 to H2 and F2 carries it
    // back, so each host forwards what it receives.
    NetworkRun run(R"(<IPDUs><Ipdu name="I1" bitSize="64" period="1" offset="0" sourceHost="H1"/></IPDUs>)" + kTwoHosts +
                   "<EthernetFrames>" + flow("F1", "H1.P1", "I1", {"H1", "H2"}) + flow("F2", "H2.P1", "I1", {"H2", "H1"}) +
                   "</EthernetFrames>");
    run.run(0.001);
    // Adds up the frame counts of every port.
    auto frames = run.results().rows("select sum(frame_count) from port_stat");
    // One round trip takes 2 x (2 + 6.72 + 0.001 + 2) us; about 46 of them fit into 1 ms.
    int64_t sent = std::get<int64_t>(frames.at(0).at(0));
    // Two frames per round trip over about 46 round trips is about 92; the band leaves room for
    // the partial trip cut off at the end.
    EXPECT_GT(sent, 80);
    EXPECT_LT(sent, 100);
}

// A label for the trace, an XML fragment, and the exact load error expected; the IPDU tests put
// the fragment in IPDUs, the Task tests in a host's Tasks.
struct SpecCase {
    const char* label;
    const char* ipdus;
    std::string message;
};

TEST(IpduTest, IpduSpecMessages) {
    // "too long" uses 524057 bits, one above the 524056 the message names, and "max too long"
    // shows bitSizeMax going through the same check; "TRUE" is refused because only lower-case
    // values pass.
    const SpecCase cases[] = {
        {"no name", R"(<Ipdu bitSize="8" offset="0" sourceHost="H1"/>)",
         "@: element 'Ipdu', attribute 'name': attribute missing or not defined"},
        {"duplicate", R"(<Ipdu name="A" bitSize="8" offset="0" sourceHost="H1"/><Ipdu name="A" bitSize="8" offset="0" sourceHost="H1"/>)",
         "@: The name 'A' is not unique"},
        {"bad bit size", R"(<Ipdu name="A" bitSize="-8" offset="0" sourceHost="H1"/>)",
         "@: element 'Ipdu' with name 'A': attribute 'bitSize' is invalid"},
        {"too long", R"(<Ipdu name="A" bitSize="524057" offset="0" sourceHost="H1"/>)",
         "An IPv4 UDP frame can carry a maximum of 65507 bytes = 524056 bits of data"},
        {"max too long", R"(<Ipdu name="A" bitSizeMin="8" bitSizeMax="524057" offset="0" sourceHost="H1"/>)",
         "An IPv4 UDP frame can carry a maximum of 65507 bytes = 524056 bits of data"},
        {"no length", R"(<Ipdu name="A" offset="0" sourceHost="H1"/>)",
         "@:element 'Ipdu' with attribute name=\"A\": Either attribute 'bitSize' should defined or the two attributes "
         "'bitSizeMin' and 'bitSizeMax'"},
        {"min text", R"(<Ipdu name="A" bitSizeMin="x" bitSizeMax="9" offset="0" sourceHost="H1"/>)",
         "@: element 'Ipdu' with attribute 'name' equal to 'A': attribute 'bitSizeMin' must be a non-negative integer value"},
        {"max not above min", R"(<Ipdu name="A" bitSizeMin="9" bitSizeMax="9" offset="0" sourceHost="H1"/>)",
         "@: element 'Ipdu' with attribute 'name' equal to 'A': attribute 'bitSizeMax' must be greater than attribute "
         "'bitSizeMin'"},
        {"period zero", R"(<Ipdu name="A" bitSize="8" period="0" offset="0" sourceHost="H1"/>)",
         "@: element 'Ipdu' with name 'A': attribute period must be greater than zero"},
        {"negative offset", R"(<Ipdu name="A" bitSize="8" offset="-1" sourceHost="H1"/>)",
         "@: element 'Ipdu' with name 'A', attribute 'offset': attribute value must be greater than or equal to zero"},
        {"random offset flag", R"(<Ipdu name="A" bitSize="8" randomOffset="TRUE" sourceHost="H1"/>)",
         "@: element 'Ipdu' with name 'A', attribute 'randomOffset': attribute set to 'TRUE': if defined, this attribute "
         "must be either 'true' or 'false'"},
        {"random offset without period", R"(<Ipdu name="A" bitSize="8" randomOffset="true" sourceHost="H1"/>)",
         "No explicit Task element associated with Ipdu 'A' => The Ipdu must then specify a period."},
        {"unknown host", R"(<Ipdu name="A" bitSize="8" offset="0" sourceHost="H9"/>)",
         "Unable to locate end device with name 'H9'"},
        {"unknown attribute", R"(<Ipdu name="A" bitSize="8" offset="0" colour="red"/>)",
         "@: element 'Ipdu': attribute 'colour' not valid"},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // Only H1 exists, which the "unknown host" case relies on.
        std::string path = dir.write("ipdus.orvo", std::string("<Network version=\"40\"><IPDUs>") + c.ipdus +
                                                       "</IPDUs><Hosts>" + host("H1") + "</Hosts></Network>");
        EXPECT_EQ(modelLoadError(path), c.message);
        // Each case is followed by destroying the context its load created.
        EngineContext::destroy();
    }
}

TEST(IpduTest, MissingOffsetFailsTheConversion) {
    TempDir dir;
    std::string path = dir.write("ipdus.orvo", "<Network version=\"40\"><IPDUs><Ipdu name=\"A\" bitSize=\"8\" sourceHost=\"H1\"/></IPDUs></Network>");
    try {
        // The load is called directly rather than through modelLoadError, because this failure
        // comes out as a std::invalid_argument from std::stod rather than as an engine error
        // message.
        EngineContext::renew().systemModel().load(path);
        ADD_FAILURE() << "an IPDU without offset must not load";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stod argument");
    }
    EngineContext::destroy();
}

}  // namespace
}  // namespace netsim::test

namespace netsim::test {
namespace {

// Like host() with a single port P1, but with a Tasks element holding the given declarations.
std::string hostWithTasks(const std::string& name, const std::string& tasks) {
    return "<Host name=\"" + name + "\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts><Tasks>" +
           tasks + "</Tasks></Host>";
}

// The same link and VLAN as kTwoHosts, but H1 carries the declared tasks; I1 is sent every 1 ms
// from 0.
std::string declaredTaskNetwork(const std::string& tasks) {
    return R"(<IPDUs><Ipdu name="I1" bitSize="64" period="0.001" offset="0" sourceHost="H1"/></IPDUs><Hosts>)" +
           hostWithTasks("H1", tasks) + host("H2") + "</Hosts>" + vlan({"H1.P1", "H2.P1"}) +
           R"(<EthernetLinks><Link name="L1" portA="H1.P1" portB="H2.P1"/></EthernetLinks><EthernetFrames>)" +
           flow("F1", "H1.P1", "I1", {"H1", "H2"}) + "</EthernetFrames>";
}

// A declaration configures the task made for the same IPDU; it never adds a second one.
TEST(DeclaredTaskTest, DeclarationsConfigureTheTasksMadeForTheIpdu) {
    // AppTx runs 10 us at 0.2 ms, so 0.2–0.21 ms, and EthIfTx follows for 5 us, to 0.215 ms; in
    // 1.5 ms two sends give four jobs.
    NetworkRun run(declaredTaskNetwork(R"(<Task name="AppTx" dataFrame="I1" executionTime="0.00001" offset="0.0002"/>
                                          <Task name="EthIfTx" dataFrame="I1" executionTime="0.000005"/>)"));
    run.run(0.0015);
    auto sender = cpuJobs(run, "H1.CPU");
    ASSERT_EQ(sender.size(), 4u);
    expectJob(sender[0], "AppTx I1", 0.0002, 0.00021);
    expectJob(sender[1], "EthIfTx", 0.00021, 0.000215);
    expectJob(sender[2], "AppTx I1", 0.0012, 0.00121);
    // The first frame arrives one link time plus 1 ns after EthIfTx ends.
    EXPECT_NEAR(run.received.at(0).time, 0.000215 + 6.72e-6 + 1e-9, kTolerance);
}

// With a period the transmit task runs at its own alarms and sends what the router queued.
TEST(DeclaredTaskTest, PeriodicTransmitTaskRunsOnItsOwnSchedule) {
    // EthIfTx fires at 0.1, 0.6 and 1.1 ms independently of the IPDU's sends at 0 and 1 ms.
    NetworkRun run(declaredTaskNetwork(R"(<Task name="EthIfTx" dataFrame="I1" period="0.0005" offset="0.0001"/>)"));
    run.run(0.0015);
    auto sender = cpuJobs(run, "H1.CPU");
    // Two PduSwTx jobs and three EthIfTx jobs make five.
    ASSERT_EQ(sender.size(), 5u);
    expectJob(sender[0], "PduSwTx I1", 0.0, 2e-6);
    expectJob(sender[1], "EthIfTx", 0.0001, 0.000102);
    expectJob(sender[2], "EthIfTx", 0.0006, 0.000602);  // nothing queued: no frame
    expectJob(sender[3], "PduSwTx I1", 0.001, 0.001002);
    expectJob(sender[4], "EthIfTx", 0.0011, 0.001102);
    // Only the EthIfTx runs at 0.1 and 1.1 ms find something queued, so only two frames arrive.
    ASSERT_EQ(run.received.size(), 2u);
    EXPECT_NEAR(run.received[0].time, 0.000102 + 6.72e-6 + 1e-9, kTolerance);
}

TEST(DeclaredTaskTest, DeclarationMessages) {
    const SpecCase cases[] = {
        {"unknown attribute", R"(<Task name="AppTx" dataFrame="I1" priority="1"/>)",
         "In orvo-file '@': Task-element 'AppTx': attribute 'priority': attribute not valid"},
        {"period zero", R"(<Task name="AppTx" dataFrame="I1" period="0"/>)",
         "In orvo-file '@', Task-element 'AppTx', attribute 'period': attribute must be >= 0"},
        {"unknown IPDU", R"(<Task name="AppTx" dataFrame="I9"/>)", "No I-PDU with name 'I9' found"},
        {"IPDU of another host", R"(<Task name="AppTx" dataFrame="I2"/>)",
         "@: Host 'H1', Task 'AppTx': IPDU 'I2' is produced on 'H2', not on this host"},
        {"unknown chained task", R"(<Task name="AppTx" dataFrame="I1" chainedTask="Log"/>)",
         "Software task with name 'Log' not found"},
        {"transport protocol task", R"(<Task name="EthTpTx" dataFrame="I1"/>)",
         "@: Host 'H1', Task 'EthTpTx': this task kind cannot be simulated by this version of the engine"},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // I2 is produced on H2, which gives the "IPDU of another host" case a known IPDU that H1
        // does not produce.
        std::string path = dir.write(
            "tasks.orvo", "<Network version=\"40\">" +
                              std::string(R"(<IPDUs><Ipdu name="I1" bitSize="8" offset="0" sourceHost="H1"/>
                                             <Ipdu name="I2" bitSize="8" offset="0" sourceHost="H2"/></IPDUs><Hosts>)") +
                              hostWithTasks("H1", c.ipdus) + host("H2") + "</Hosts></Network>");
        EXPECT_EQ(modelLoadError(path), c.message);
        EngineContext::destroy();
    }
}

}  // namespace
}  // namespace netsim::test
