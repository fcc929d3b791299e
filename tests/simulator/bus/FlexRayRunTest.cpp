#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FieldBusNetwork.h"
#include "host/EngineContext.h"
#include "simulator/kernel/Simulator.h"

namespace netsim::test {
namespace {

constexpr double kFlexRayRate = 10e6;
constexpr double kCycleLength = 1e-3;
constexpr double kPicosecond = 1e-12;

// When static slot s of cycle n goes on the wire (each slot's marker job adds 1 ps).
double staticSlot(int n, int s) { return n * kCycleLength + (s - 1) * kStaticSlot + s * kPicosecond; }
double frameTime(int payloadBits) { return (payloadBits + 64) / kFlexRayRate; }

std::string ipdu(const std::string& name, const std::string& source, int bits, const std::string& offset,
                 const std::string& period = "0.01") {
    return "<Ipdu name=\"" + name + "\" bitSize=\"" + std::to_string(bits) + "\" period=\"" + period +
           "\" offset=\"" + offset + "\" sourceHost=\"" + source + "\"/>";
}

std::vector<double> latencies(const NetworkRun& run, const std::string& timer) {
    std::vector<double> values;
    for (const Row& row : run.results().rows(
             "select l.latency_time from latency l join timer t on t.id = l.timer_id where t.name = ?",
             {text(timer)}))
        values.push_back(std::get<double>(row[0]));
    return values;
}

// A frame of two IPDUs is assembled only once both are queued: A alone (at 4 us) makes no
// frame; with B (at 104 us) the frame goes into slot 3, which cycle 0 has passed, so it leaves
// in cycle 1. It lasts 64 + 32 + 64 bits; the receiver's "FlexRaySwRx" job takes 2 us
// whatever its CAN and LIN stacks take, and each IPDU then reaches its consumer. A timer may
// name the flow, which stands for its first IPDU.
TEST(FlexRayRunTest, TwoIpduFrameFromProducersToConsumers) {
    NetworkRun run("<IPDUs>" + ipdu("A", "H1", 64, "0", "0.002") + ipdu("B", "H1", 32, "0.0001", "0.002") +
                   "</IPDUs><Hosts>" +
                   flexRayHost("H1") +
                   flexRayHost("H2", {"P1"},
                               R"(<SoftwareComponents><SoftwareComponent name="CAN Stack" executionTime="0.00001"/>)"
                               R"(<SoftwareComponent name="LIN Stack" executionTime="0.00001"/></SoftwareComponents>)") +
                   "</Hosts><FlexRayBuses>" + flexRayBus("FR1", {"H1.P1", "H2.P1"}) + "</FlexRayBuses><FlexRayFrames>" +
                   flexRayFlow("FF", "H1.P1", "A", "3", "", R"(<IPDUMapping name="B"/>)") + "</FlexRayFrames>" +
                   R"(<Timers><Timer name="TA" object="FF" start="H1" stop="H2" triggerOn="ipdu"/>)"
                   R"(<Timer name="TB" object="B" start="H1" stop="H2" triggerOn="ipdu"/></Timers>)");
    // The second sends (at 2 ms) miss slot 3 of cycle 2; no cycle starts at or after the end.
    run.run(0.003);

    auto sender = run.jobs("H1.CPU");
    ASSERT_EQ(sender.size(), 8u);
    expectJob(sender[0], "PduSwTx A", 0, 2e-6);
    expectJob(sender[1], "FlexRayIfTx", 2e-6, 4e-6);
    expectJob(sender[2], "PduSwTx B", 100e-6, 102e-6);
    expectJob(sender[3], "FlexRayIfTx", 102e-6, 104e-6);

    const double start = staticSlot(1, 3);
    const double end = start + frameTime(96);
    std::vector<Row> carried;
    for (const Row& row : run.jobs("FR1"))
        if (std::get<std::string>(row[0]) != "ActSlot FR1") carried.push_back(row);
    ASSERT_EQ(carried.size(), 1u);
    expectJob(carried[0], "BusFwd FrFrame A | B", start, end);
    expectJob(run.jobs("H1.P1.FEI.Tx").at(0), "FrFrame A | B", start, end);
    expectJob(run.jobs("H2.P1.FII.Rx").at(0), "FrFrame A | B", start + kNanosecond, end + kNanosecond);

    const double arrival = end + kNanosecond;
    auto receiver = run.jobs("H2.CPU");
    ASSERT_EQ(receiver.size(), 3u);
    expectJob(receiver[0], "FlexRaySwRx", arrival, arrival + 2e-6);
    expectJob(receiver[1], "AppRx", arrival + 2e-6, arrival + 4e-6);
    expectJob(receiver[2], "AppRx", arrival + 4e-6, arrival + 6e-6);
    ASSERT_EQ(latencies(run, "TA").size(), 1u);
    EXPECT_NEAR(latencies(run, "TA")[0], (arrival + 2e-6 - 2e-6) * 1000, 1e-9);
    ASSERT_EQ(latencies(run, "TB").size(), 1u);
    EXPECT_NEAR(latencies(run, "TB")[0], (arrival + 4e-6 - 102e-6) * 1000, 1e-9);
}

// The bus runs its cycle from the start of the run whether or not it carries frames: one
// marker job per slot (4 static slots and 10 minislots), the next cycle on time, none at or
// after the end; its utilisation counts the frames and the markers.
TEST(FlexRayRunTest, CycleMarkersAndUtilisation) {
    NetworkRun run("<IPDUs>" + ipdu("A", "H1", 64, "0") + "</IPDUs><Hosts>" + flexRayHost("H1") + flexRayHost("H2") +
                   "</Hosts><FlexRayBuses>" + flexRayBus("FR1", {"H1.P1", "H2.P1"}) + "</FlexRayBuses><FlexRayFrames>" +
                   flexRayFlow("FF", "H1.P1", "A", "2") + "</FlexRayFrames>");
    run.run(2 * kCycleLength);
    auto rows = run.results().rows(
        "select count(*), min(j.start_time), max(j.start_time), min(j.color_code), max(j.color_code) from job j "
        "join task t on t.id = j.task_id where t.name = 'ActSlot FR1'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(rows[0][0]), 28);
    EXPECT_EQ(std::get<double>(rows[0][1]), 0.0);
    EXPECT_LT(std::get<double>(rows[0][2]), 2 * kCycleLength);
    EXPECT_EQ(std::get<int64_t>(rows[0][3]), 3);
    EXPECT_EQ(std::get<int64_t>(rows[0][4]), 3);
    EXPECT_EQ(run.jobs("FR1").size(), 29u);
    auto utilisation = run.results().rows(
        "select u.percentage from utilization u join active_resource r on r.id = u.active_resource_id "
        "where r.name = 'FR1'");
    ASSERT_EQ(utilisation.size(), 1u);
    EXPECT_NEAR(std::get<double>(utilisation[0][0]), (frameTime(64) + 28 * kPicosecond) * 100 / (2 * kCycleLength),
                1e-9);
}

// A gateway takes a FlexRay IPDU and sends it on in an Ethernet frame flow: its receive job
// takes 2 us, then its "EthIfTx" job; nothing is consumed on the gateway.
TEST(FlexRayRunTest, GatewayRoutesAFlexRayIpduOntoEthernet) {
    NetworkRun run(
        "<IPDUs>" + ipdu("A", "H1", 64, "0") + "</IPDUs><Hosts>" + flexRayHost("H1") +
        flexRayHost("GW", {"F1"}, R"(<EthernetPorts><EthernetPort name="E1" portNumber="2"/></EthernetPorts>)") +
        R"(<Host name="H3"><EthernetPorts><EthernetPort name="E1" portNumber="1"/></EthernetPorts></Host>)"
        "</Hosts>"
        R"(<Vlans><Vlan name="V1" vid="1"><EthernetPort name="GW.E1" tagged="false"/><EthernetPort name="H3.E1" tagged="false"/></Vlan></Vlans>)"
        "<FlexRayBuses>" +
        flexRayBus("FR1", {"H1.P1", "GW.F1"}) +
        R"(</FlexRayBuses><EthernetLinks><Link name="L1" portA="GW.E1" portB="H3.E1"/></EthernetLinks><FlexRayFrames>)" +
        flexRayFlow("FF", "H1.P1", "A", "2") +
        R"(</FlexRayFrames><EthernetFrames><EthernetFrame name="E" delivery="unicast" priority="0" sourcePort="GW.E1" ipdu="A">)"
        R"(<Path><Node name="GW"/><Node name="H3"/></Path></EthernetFrame></EthernetFrames>)"
        R"(<Timers><Timer name="T" object="A" start="H1" stop="H3" triggerOn="ipdu"/></Timers>)");
    run.run(0.015);
    const double arrival = staticSlot(0, 2) + frameTime(64) + kNanosecond;
    auto gateway = run.jobs("GW.CPU");
    ASSERT_EQ(gateway.size(), 4u);
    expectJob(gateway[0], "FlexRaySwRx", arrival, arrival + 2e-6);
    expectJob(gateway[1], "EthIfTx", arrival + 2e-6, arrival + 4e-6);
    const double received = arrival + 4e-6 + 6.72e-6 + kNanosecond;
    auto target = run.jobs("H3.CPU");
    ASSERT_EQ(target.size(), 4u);
    expectJob(target[0], "EthSwRx E", received, received + 2e-6);
    expectJob(target[1], "AppRx", received + 2e-6, received + 4e-6);
    ASSERT_EQ(latencies(run, "T").size(), 1u);
    EXPECT_NEAR(latencies(run, "T")[0], (received + 2e-6 - 2e-6) * 1000, 1e-9);
}

// Runs a loaded model in place, so that its buses can be looked at afterwards.
void runInPlace(double endTime) {
    Simulator& simulator = EngineContext::instance().simulator();
    simulator.setEndTime(endTime);
    simulator.run(EngineContext::instance().systemModel());
}

// While one FlexRay flow of a device lacks an IPDU, every queued IPDU stays queued: the
// complete flow's frame is assembled again, from the same copy, at each assembly of the
// device (A is sent in cycles 0, 2 and 3). Once every flow is complete, the IPDUs of the last
// one leave the queue (B and C are sent once). Every frame goes back to the bus's pool once
// received.
TEST(FlexRayRunTest, AnIncompleteFlowKeepsEveryIpduQueued) {
    const std::string network = "<IPDUs>" + ipdu("A", "H1", 8, "0", "1") + ipdu("B", "H1", 8, "0.0015", "1") +
                                ipdu("C", "H1", 8, "0.0025", "1") + "</IPDUs><Hosts>" + flexRayHost("H1") +
                                flexRayHost("H2") + "</Hosts><FlexRayBuses>" + flexRayBus("FR1", {"H1.P1", "H2.P1"}) +
                                "</FlexRayBuses><FlexRayFrames>" + flexRayFlow("FA", "H1.P1", "A", "2") +
                                flexRayFlow("FBC", "H1.P1", "B", "3", "", R"(<IPDUMapping name="C"/>)") +
                                "</FlexRayFrames>";
    {
        NetworkRun run(network);
        run.run(0.004);
        std::vector<Row> carried;
        for (const Row& row : run.jobs("FR1"))
            if (std::get<std::string>(row[0]) != "ActSlot FR1") carried.push_back(row);
        ASSERT_EQ(carried.size(), 4u);
        expectJob(carried[0], "BusFwd FrFrame A", staticSlot(0, 2), staticSlot(0, 2) + frameTime(8));
        expectJob(carried[1], "BusFwd FrFrame A", staticSlot(2, 2), staticSlot(2, 2) + frameTime(8));
        expectJob(carried[2], "BusFwd FrFrame A", staticSlot(3, 2), staticSlot(3, 2) + frameTime(8));
        expectJob(carried[3], "BusFwd FrFrame B | C", staticSlot(3, 3), staticSlot(3, 3) + frameTime(16));
        auto consumed = run.results().rows(
            "select count(*) from job j join task t on t.id = j.task_id join active_resource r "
            "on r.id = j.active_resource_id where r.name = 'H2.CPU' and t.name = 'AppRx'");
        EXPECT_EQ(std::get<int64_t>(consumed.at(0)[0]), 5);
    }
    NetworkRun run(network);
    runInPlace(0.004);
    EXPECT_EQ(run.model().flexRayBuses().buses().at(0)->framePool().inUse(), 0u);
}

}  // namespace
}  // namespace netsim::test
