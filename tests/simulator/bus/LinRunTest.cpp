#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FieldBusNetwork.h"

namespace netsim::test {
namespace {

constexpr double kLinRate = 19200.0;
// The producer's job (2 us) and the "LinIfTx" job (2 us) put the frame into the FIFO at 4 us;
// the initializer asks for arbitration 1 ns later.
constexpr double kPush = 4e-6;

// Sent at 0 and 10 ms in runs of 15 ms: the timers sample the first send and are switched
// off at the second, when the producer's alarm finds no successor before the end.
std::string timedIpdu(const std::string& name, const std::string& source, int bits) {
    return "<Ipdu name=\"" + name + "\" bitSize=\"" + std::to_string(bits) +
           "\" period=\"0.01\" offset=\"0\" sourceHost=\"" + source + "\"/>";
}
constexpr double kTimedRun = 0.015;

struct ReceiveCase {
    const char* label;
    int bits;
    std::string receiverChildren;  // software components and tasks of H2
    double receiveJob;             // how long the "LinSwRx" job takes
};

// An IPDU from H1 reaches the consumer on H2 over a LIN bus: the frame lasts its payload bits
// at the bus's rate with no bits added, the receive job takes the "LIN Stack" time (an
// interrupt task declared for the IPDU takes its own), and the consumer starts after it.
TEST(LinRunTest, IpduFromProducerToConsumer) {
    const std::string linStack =
        R"(<SoftwareComponents><SoftwareComponent name="LIN Stack" executionTime="0.000005"/></SoftwareComponents>)";
    const ReceiveCase cases[] = {
        {"an 8-byte IPDU: 64 / 19200 s on the bus, the LIN Stack time on the CPU", 64, linStack, 5e-6},
        {"a 0-bit IPDU takes no time on the bus; its receive job still starts 1 ns after", 0, linStack, 5e-6},
        {"a declared interrupt receive task keeps its own time", 64,
         linStack + R"(<Tasks><Task name="LinSwRx" dataFrame="I1" executionTime="0.00001"/></Tasks>)", 10e-6},
        {"without a LIN Stack the default of 2 us", 16, "", 2e-6},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run("<IPDUs>" + timedIpdu("I1", "H1", c.bits) + "</IPDUs><Hosts>" + linHost("H1") +
                       linHost("H2", {"P1"}, c.receiverChildren) + "</Hosts><LinBuses>" +
                       linBus("LIN1", "19200", {"H1.P1", "H2.P1"}) + "</LinBuses><LinBusFrames>" +
                       linFlow("F1", "H1.P1", "I1", "3") + "</LinBusFrames>" +
                       R"(<Timers><Timer name="T" object="F1" start="H1" stop="H2" triggerOn="ipdu"/></Timers>)");
        run.run(kTimedRun);

        auto sender = run.jobs("H1.CPU");
        ASSERT_EQ(sender.size(), 4u);
        expectJob(sender[0], "PduSwTx I1", 0, 2e-6);
        expectJob(sender[1], "LinIfTx", 2e-6, kPush);
        expectJob(run.jobs("H1.P1.LEI.BusTxInit").at(0), "InitTx", kPush, kPush + kNanosecond);
        const double start = kPush + kNanosecond;
        const double end = start + c.bits / kLinRate;
        auto bus = run.jobs("LIN1");
        ASSERT_EQ(bus.size(), 2u);
        expectJob(bus[0], "BusFwd I1", start, end);
        expectJob(bus[1], "BusFwd I1", 0.01 + start, 0.01 + end);
        expectJob(run.jobs("H1.P1.LEI.Tx").at(0), "I1", start, end);
        expectJob(run.jobs("H2.P1.LII.Rx").at(0), "I1", start + kNanosecond, end + kNanosecond);

        const double arrival = end + kNanosecond;
        auto receiver = run.jobs("H2.CPU");
        ASSERT_EQ(receiver.size(), 4u);
        expectJob(receiver[0], "LinSwRx", arrival, arrival + c.receiveJob);
        expectJob(receiver[1], "AppRx", arrival + c.receiveJob, arrival + c.receiveJob + 2e-6);

        auto latencies = run.results().rows("select latency_time from latency");
        ASSERT_EQ(latencies.size(), 1u);
        EXPECT_NEAR(std::get<double>(latencies[0][0]), (arrival + c.receiveJob - 2e-6) * 1000, 1e-9);
        // The bus reports the share of the run it carried the frame.
        auto utilisation = run.results().rows(
            "select u.percentage from utilization u join active_resource r on r.id = u.active_resource_id "
            "where r.name = 'LIN1'");
        ASSERT_EQ(utilisation.size(), 1u);
        EXPECT_NEAR(std::get<double>(utilisation[0][0]), 2 * (end - start) * 100 / kTimedRun, 1e-9);
    }
}

// Frames of several LIN ports released at one instant leave lowest identifier first, equal
// identifiers in connection order, each 1 ns after the end of the one before.
TEST(LinRunTest, ArbitrationByIdentifierThenConnectionOrder) {
    NetworkRun run("<IPDUs>" + onceIpdu("I1", "H1", 8) + onceIpdu("I2", "H2", 8) + onceIpdu("I3", "H3", 8) +
                   "</IPDUs><Hosts>" + linHost("H1") + linHost("H2") + linHost("H3") + linHost("H4") +
                   "</Hosts><LinBuses>" + linBus("LIN1", "19200", {"H4.P1", "H3.P1", "H1.P1", "H2.P1"}) +
                   "</LinBuses><LinBusFrames>" + linFlow("F1", "H1.P1", "I1", "9") + linFlow("F2", "H2.P1", "I2", "5") +
                   linFlow("F3", "H3.P1", "I3", "9") + "</LinBusFrames>");
    run.run(0.01);
    auto bus = run.jobs("LIN1");
    ASSERT_EQ(bus.size(), 3u);
    double start = kPush + kNanosecond;
    const char* order[] = {"I2", "I3", "I1"};
    for (std::size_t i = 0; i < 3; ++i) {
        expectJob(bus[i], std::string("BusFwd ") + order[i], start, start + 8 / kLinRate);
        start += 8 / kLinRate + kNanosecond;
    }
}

// A gateway takes a LIN IPDU from its LIN port and sends it on in a CAN frame flow: its
// receive job takes its "LIN Stack" time and nothing is consumed there.
TEST(LinRunTest, GatewayRoutesALinIpduOntoCan) {
    NetworkRun run("<IPDUs>" + timedIpdu("I1", "H1", 64) + "</IPDUs><Hosts>" + linHost("H1") +
                   busHost("LinPorts", "LinPort", "GW", {"L1"},
                           "<CanPorts><CanPort name=\"C1\" portNumber=\"2\"/></CanPorts>"
                           R"(<SoftwareComponents><SoftwareComponent name="LIN Stack" executionTime="0.000003"/></SoftwareComponents>)") +
                   canHost("H3") + "</Hosts><CanBuses>" + canBus("CAN1", "500000", {"GW.C1", "H3.P1"}) +
                   "</CanBuses><LinBuses>" + linBus("LIN1", "19200", {"H1.P1", "GW.L1"}) + "</LinBuses><CanBusFrames>" +
                   canFlow("C1", "GW.C1", "I1", "7") + "</CanBusFrames><LinBusFrames>" +
                   linFlow("F1", "H1.P1", "I1", "3") + "</LinBusFrames>" +
                   R"(<Timers><Timer name="T" object="I1" start="H1" stop="H3" triggerOn="ipdu"/></Timers>)");
    run.run(kTimedRun);
    const double arrival = kPush + 2 * kNanosecond + 64 / kLinRate;
    auto gateway = run.jobs("GW.CPU");
    ASSERT_EQ(gateway.size(), 4u);
    expectJob(gateway[0], "LinSwRx", arrival, arrival + 3e-6);
    expectJob(gateway[1], "CanIfTx", arrival + 3e-6, arrival + 5e-6);
    const double canStart = arrival + 5e-6 + kNanosecond;
    const double canEnd = canStart + canFrameTime(64, 500000.0);
    expectJob(run.jobs("CAN1").at(0), "BusFwd I1", canStart, canEnd);
    auto target = run.jobs("H3.CPU");
    ASSERT_EQ(target.size(), 4u);
    expectJob(target[0], "CanSwRx", canEnd + kNanosecond, canEnd + kNanosecond + 2e-6);
    expectJob(target[1], "AppRx", canEnd + kNanosecond + 2e-6, canEnd + kNanosecond + 4e-6);
    auto latencies = run.results().rows("select latency_time from latency");
    ASSERT_EQ(latencies.size(), 1u);
    EXPECT_NEAR(std::get<double>(latencies[0][0]), (canEnd + kNanosecond + 2e-6 - 2e-6) * 1000, 1e-9);
}

// A flow whose bus has no port on its source device is built, and fails when it first sends.
TEST(LinRunTest, FlowOnAnUnknownBusFailsAtItsFirstSend) {
    NetworkRun run("<IPDUs>" + onceIpdu("I1", "H1", 8) + "</IPDUs><Hosts>" + linHost("H1") + linHost("H2") +
                   "</Hosts><LinBuses>" + linBus("LIN1", "19200", {"H1.P1", "H2.P1"}) + "</LinBuses><LinBusFrames>" +
                   linFlow("F1", "H1.P1", "I1", "1", "LIN9") + "</LinBusFrames>");
    try {
        run.run(0.01);
        ADD_FAILURE() << "the send must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No LIN port connecting LIN bus 'LIN9' found in list");
    }
}

}  // namespace
}  // namespace netsim::test
