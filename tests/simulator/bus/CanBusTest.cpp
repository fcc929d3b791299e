#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CanNetwork.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/com/CanInterfaceModule.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/os/OS.h"

namespace netsim::test {
namespace {

constexpr double kCanRate = 500000.0;
// Every host produces at 0 (PduSwTx, 2 us), hands the IPDU to CanIf (CanIfTx, 2 us) and
// pushes the frame at 4 us; the initializer asks for arbitration 1 ns later.
constexpr double kFirstStart = 4e-6 + kNanosecond;

struct Sender {
    const char* host;
    const char* priority;
    int bits;
};

struct ArbitrationCase {
    const char* label;
    std::vector<Sender> senders;
    std::vector<const char*> connections;  // in connection order
    std::vector<const char*> order;        // hosts in the order their frames leave
};

// Frames released at one instant leave one after the other, lowest identifier first, each
// 1 ns after the end of the one before, for its payload plus 47 bits at the bus's rate.
TEST(CanBusTest, ArbitrationOrdersSimultaneousFrames) {
    const ArbitrationCase cases[] = {
        {"lowest identifier first", {{"H1", "30", 1}, {"H2", "10", 64}, {"H3", "20", 16}}, {"H1.P1", "H2.P1", "H3.P1"},
         {"H2", "H3", "H1"}},
        {"equal identifiers: the port connected first",
         {{"H1", "7", 8}, {"H2", "7", 8}, {"H3", "7", 8}},
         {"H3.P1", "H1.P1", "H2.P1"},
         {"H3", "H1", "H2"}},
        {"identifier beats connection order", {{"H1", "536870911", 8}, {"H2", "0", 8}}, {"H1.P1", "H2.P1"}, {"H2", "H1"}},
    };
    for (const ArbitrationCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string ipdus, hosts, flows, connections;
        std::map<std::string, int> bits;
        for (const Sender& s : c.senders) {
            const std::string host = s.host;
            const std::string ipdu = "I" + host.substr(1);
            ipdus += onceIpdu(ipdu, host, s.bits);
            hosts += canHost(host);
            flows += canFlow("C" + host.substr(1), host + ".P1", ipdu, s.priority);
            bits[host] = s.bits;
        }
        std::string bus = "<CanBus name=\"CAN1\" speed=\"500000\">";
        for (const char* connection : c.connections) bus += std::string("<Connection name=\"") + connection + "\"/>";
        bus += "</CanBus>";
        NetworkRun run("<IPDUs>" + ipdus + "</IPDUs><Hosts>" + hosts + "</Hosts><CanBuses>" + bus +
                       "</CanBuses><CanBusFrames>" + flows + "</CanBusFrames>");
        run.run(0.01);

        auto forwarded = run.jobs("CAN1");
        ASSERT_EQ(forwarded.size(), c.order.size());
        double start = kFirstStart;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const std::string host = c.order[i];
            const std::string ipdu = "I" + host.substr(1);
            const double end = start + canFrameTime(bits[host], kCanRate);
            expectJob(forwarded[i], "BusFwd " + ipdu, start, end);
            auto transmitted = run.jobs(host + ".P1.CEI.Tx");
            ASSERT_EQ(transmitted.size(), 1u);
            expectJob(transmitted[0], ipdu, start, end);
            // Every other port receives it 1 ns later, on its receiver.
            for (const Sender& s : c.senders) {
                if (s.host == host) continue;
                bool seen = false;
                for (const Row& row : run.jobs(std::string(s.host) + ".P1.CII.Rx"))
                    if (std::get<std::string>(row[0]) == ipdu) {
                        expectJob(row, ipdu, start + kNanosecond, end + kNanosecond);
                        seen = true;
                    }
                EXPECT_TRUE(seen) << s.host << " did not receive " << ipdu;
            }
            start = end + kNanosecond;
        }
    }
}

// A second frame pushed into a port's FIFO while the bus carries the first waits for the
// first one's end; the sender's initializer then arbitrates again 1 ns later.
TEST(CanBusTest, FramesOfOnePortLeaveBackToBack) {
    NetworkRun run("<IPDUs>" + onceIpdu("I1", "H1", 64) + onceIpdu("I2", "H1", 8) + "</IPDUs><Hosts>" + canHost("H1") +
                   canHost("H2") + "</Hosts><CanBuses>" + canBus("CAN1", "500000", {"H1.P1", "H2.P1"}) +
                   "</CanBuses><CanBusFrames>" + canFlow("C1", "H1.P1", "I1", "9") + canFlow("C2", "H1.P1", "I2", "1") +
                   "</CanBusFrames>");
    run.run(0.01);
    // PduSwTx I1, PduSwTx I2, then one CanIfTx job per IPDU: pushes at 6 us and 8 us.
    const double first = 6e-6 + kNanosecond;
    const double firstEnd = first + canFrameTime(64, kCanRate);
    auto forwarded = run.jobs("CAN1");
    ASSERT_EQ(forwarded.size(), 2u);
    expectJob(forwarded[0], "BusFwd I1", first, firstEnd);
    expectJob(forwarded[1], "BusFwd I2", firstEnd + kNanosecond, firstEnd + kNanosecond + canFrameTime(8, kCanRate));
    auto initializer = run.jobs("H1.P1.CEI.BusTxInit");
    ASSERT_EQ(initializer.size(), 4u);
    expectJob(initializer[1], "InitTx", 8e-6, 8e-6 + kNanosecond);
    expectJob(initializer[2], "InitTx", firstEnd, firstEnd + kNanosecond);
}

// Pushes a frame of the IPDU into a port's FIFO at its time, standing in for CanIf.
class Pusher final : public Task {
public:
    Pusher(EventTriggeredBusPort& port, Ipdu& ipdu, uint32_t identifier) : Task("push"), port_(port), ipdu_(ipdu), identifier_(identifier) {}
    void onTerminate(double time) override {
        Bus& bus = *port_.bus();
        BusFrame* frame = bus.framePool().create(names_, identifier_, bus.portCount() - 1, 6);
        frame->addPdu(ipdu_.copy());
        port_.push(time, frame);
    }

private:
    EventTriggeredBusPort& port_;
    Ipdu& ipdu_;
    uint32_t identifier_;
    BusFrameNames names_{"pushed " + std::to_string(identifier_)};
};

// Pushes while the port's initializer job runs leave that job as it is: it ends 1 ns after
// the first push, and the port's frames leave in FIFO order, back to back. Re-timing it at
// every push would put arbitration off for as long as frames keep coming.
TEST(CanBusTest, PushesDuringTheInitializerKeepItsJob) {
    NetworkRun run("<IPDUs>" + onceIpdu("I1", "H1", 64) + "</IPDUs><Hosts>" + canHost("H1") + canHost("H2") +
                   "</Hosts><CanBuses>" + canBus("CAN1", "500000", {"H1.P1", "H2.P1"}) + "</CanBuses>");
    EventTriggeredBusPort& port = run.model().canBuses().portsOf(run.model().findDeviceWithName("H1"))->findPortWithName("P1");
    Ipdu& ipdu = run.model().ipdus().findIpdu("I1");
    std::vector<std::unique_ptr<Pusher>> pushers;
    for (uint32_t i = 0; i < 10; ++i) {
        pushers.push_back(std::make_unique<Pusher>(port, ipdu, 10 - i));
        pushers.back()->scheduleGlobal(i * 0.9 * kNanosecond, i * 0.9 * kNanosecond);
    }
    run.run(0.01);
    expectJob(run.jobs("H1.P1.CEI.BusTxInit").at(0), "InitTx", 0.0, kNanosecond);
    auto forwarded = run.jobs("CAN1");
    ASSERT_EQ(forwarded.size(), 10u);
    double start = kNanosecond;
    for (uint32_t i = 0; i < 10; ++i) {
        const double end = start + canFrameTime(64, kCanRate);
        expectJob(forwarded[i], "BusFwd pushed " + std::to_string(10 - i), start, end);
        start = end + kNanosecond;
    }
}

// The bus reports the share of the run it carried frames.
TEST(CanBusTest, UtilisationOfTheBus) {
    NetworkRun run("<IPDUs>" + onceIpdu("I1", "H1", 64) + "</IPDUs><Hosts>" + canHost("H1") + canHost("H2") +
                   "</Hosts><CanBuses>" + canBus("CAN1", "500000", {"H1.P1", "H2.P1"}) + "</CanBuses><CanBusFrames>" +
                   canFlow("C1", "H1.P1", "I1", "1") + "</CanBusFrames>");
    run.run(0.001);
    auto rows = run.results().rows(
        "select u.percentage from utilization u join active_resource r on r.id = u.active_resource_id where r.name = ?",
        {text("CAN1")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::get<double>(rows[0][0]), 222e-6 * 100 / 0.001, 1e-6);
}

// Runs a loaded model in place, so that its buses can be looked at afterwards.
void runInPlace(double endTime) {
    Simulator& simulator = EngineContext::instance().simulator();
    simulator.setEndTime(endTime);
    simulator.run(EngineContext::instance().systemModel());
}

// A frame goes back to its bus's pool whether its receivers take it, turn it down, or
// there are none.
TEST(CanBusTest, EveryFrameIsFreed) {
    struct Case {
        const char* label;
        std::string network;
    };
    const std::string ipdus = "<IPDUs>" + onceIpdu("I1", "H1", 64) + "</IPDUs>";
    const Case cases[] = {
        {"a bus with a single port",
         ipdus + "<Hosts>" + canHost("H1") + "</Hosts><CanBuses>" + canBus("CAN1", "500000", {"H1.P1"}) +
             "</CanBuses><CanBusFrames>" + canFlow("C1", "H1.P1", "I1", "1") + "</CanBusFrames>"},
        {"every receiver turns it down: the other port is the sender's own",
         ipdus + "<Hosts>" + canHost("H1", {"P1", "P2"}) + "</Hosts><CanBuses>" +
             canBus("CAN1", "500000", {"H1.P1", "H1.P2"}) + "</CanBuses><CanBusFrames>" +
             canFlow("C1", "H1.P1", "I1", "1") + "</CanBusFrames>"},
        {"one receiver takes it, one turns it down",
         ipdus + "<Hosts>" + canHost("H1") + canHost("H2") + canHost("H3") + "</Hosts><CanBuses>" +
             canBus("CAN1", "500000", {"H1.P1", "H2.P1", "H3.P1"}) + "</CanBuses><CanBusFrames>" +
             canFlow("C1", "H1.P1", "I1", "1", "CAN1", R"(<Path target="H3"/>)") + "</CanBusFrames>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(c.network);
        runInPlace(0.01);
        for (const auto& bus : run.model().canBuses().buses()) EXPECT_EQ(bus->framePool().inUse(), 0u);
    }
}

// A flow whose bus has no port on its source device is built, and fails when it first sends.
TEST(CanBusTest, FlowOnAnUnknownBusFailsAtItsFirstSend) {
    NetworkRun run("<IPDUs>" + onceIpdu("I1", "H1", 64) + "</IPDUs><Hosts>" + canHost("H1") + canHost("H2") +
                   "</Hosts><CanBuses>" + canBus("CAN1", "500000", {"H1.P1", "H2.P1"}) + "</CanBuses><CanBusFrames>" +
                   canFlow("C1", "H1.P1", "I1", "1", "CAN9") + "</CanBusFrames>");
    try {
        run.run(0.01);
        ADD_FAILURE() << "the send must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No CanPort connecting to CAN bus with name 'CAN9'");
    }
}

// The interrupt receive task takes the frames that arrived while it ran: after its follow-up
// task is activated, the next frame raises it again.
TEST(CanBusTest, InterruptReceiveTaskTakesTheFramesQueuedMeanwhile) {
    NetworkRun run("<IPDUs>" + onceIpdu("I1", "H1", 64) + onceIpdu("I3", "H3", 64) + "</IPDUs><Hosts>" + canHost("H1") +
                   canHost("H2") + canHost("H3") + "</Hosts><CanBuses>" +
                   canBus("CAN1", "500000", {"H1.P1", "H2.P1", "H3.P1"}) + "</CanBuses><CanBusFrames>" +
                   canFlow("C1", "H1.P1", "I1", "1", "CAN1", R"(<Path target="H2"/>)") +
                   canFlow("C3", "H3.P1", "I3", "2", "CAN1", R"(<Path target="H2"/>)") + "</CanBusFrames>");
    auto& receiver = static_cast<EndDevice&>(run.model().findDeviceWithName("H2"));
    OS& os = receiver.os();
    CpuTask& followUp =
        os.addTask(std::make_unique<ScheduledTask>("FollowUp", os.cpu(), std::make_unique<StaticExecutionTime>(1e-6)));
    const IpduManager& ipdus = run.model().ipdus();
    run.model().communicationStack(receiver).canInterface().declareReceiveTask(
        {&ipdus.findIpdu("I1"), &ipdus.findIpdu("I3")}, "", std::make_unique<StaticExecutionTime>(500e-6), &followUp);
    run.run(0.01);

    const double frame = canFrameTime(64, kCanRate);
    const double firstArrival = kFirstStart + frame + kNanosecond;
    const double firstEnd = firstArrival + 500e-6;  // the second frame arrived during the job
    auto cpu = run.jobs("H2.CPU");
    ASSERT_EQ(cpu.size(), 5u);
    expectJob(cpu[0], "CanSwRx", firstArrival, firstEnd);
    expectJob(cpu[1], "CanSwRx", firstEnd, firstEnd + 500e-6);
    expectJob(cpu[2], "AppRx", firstEnd + 500e-6, firstEnd + 502e-6);
    expectJob(cpu[3], "FollowUp", firstEnd + 502e-6, firstEnd + 503e-6);
    expectJob(cpu[4], "AppRx", firstEnd + 503e-6, firstEnd + 505e-6);
}

// A CAN IPDU routed onto Ethernet by a gateway that sends it in an Ethernet frame flow: the
// gateway's receive job takes its "CAN Stack" time and nothing is consumed there. The IPDU
// is sent at 0 and 5 ms; the timer samples until the alarm finds no successor before the end.
TEST(CanBusTest, GatewayRoutesACanIpduOntoEthernet) {
    NetworkRun run(R"(<IPDUs><Ipdu name="I1" bitSize="64" period="0.005" offset="0" sourceHost="H1"/></IPDUs><Hosts>)" +
                   canHost("H1") +
                   canHost("GW", {"C1"},
                           R"(<EthernetPorts><EthernetPort name="E1" portNumber="2"/></EthernetPorts>)"
                           R"(<SoftwareComponents><SoftwareComponent name="CAN Stack" executionTime="0.000003"/></SoftwareComponents>)") +
                   R"(<Host name="H2"><EthernetPorts><EthernetPort name="E1" portNumber="1"/></EthernetPorts></Host>)"
                   "</Hosts>"
                   R"(<Vlans><Vlan name="V1" vid="1"><EthernetPort name="GW.E1" tagged="false"/><EthernetPort name="H2.E1" tagged="false"/></Vlan></Vlans>)"
                   "<CanBuses>" +
                   canBus("CAN1", "500000", {"H1.P1", "GW.C1"}) +
                   R"(</CanBuses><EthernetLinks><Link name="L1" portA="GW.E1" portB="H2.E1"/></EthernetLinks><CanBusFrames>)" +
                   canFlow("C1", "H1.P1", "I1", "3") +
                   R"(</CanBusFrames><EthernetFrames><EthernetFrame name="F1" delivery="unicast" priority="0" sourcePort="GW.E1" ipdu="I1">)"
                   R"(<Path><Node name="GW"/><Node name="H2"/></Path></EthernetFrame></EthernetFrames>)"
                   R"(<Timers><Timer name="T" object="I1" start="H1" stop="H2" triggerOn="ipdu"/></Timers>)");
    run.run(0.006);
    const double busEnd = kFirstStart + canFrameTime(64, kCanRate);
    auto sender = run.jobs("H1.CPU");
    ASSERT_EQ(sender.size(), 4u);
    expectJob(sender[0], "PduSwTx I1", 0, 2e-6);
    expectJob(sender[1], "CanIfTx", 2e-6, 4e-6);
    expectJob(run.jobs("H1.P1.CEI.BusTxInit").at(0), "InitTx", 4e-6, kFirstStart);
    expectJob(run.jobs("GW.C1.CII.Rx").at(0), "I1", kFirstStart + kNanosecond, busEnd + kNanosecond);

    const double received = busEnd + kNanosecond;
    auto gateway = run.jobs("GW.CPU");
    ASSERT_EQ(gateway.size(), 4u);
    expectJob(gateway[0], "CanSwRx", received, received + 3e-6);
    expectJob(gateway[1], "EthIfTx", received + 3e-6, received + 5e-6);
    const double arrival = received + 5e-6 + 6.72e-6 + kNanosecond;
    auto target = run.jobs("H2.CPU");
    ASSERT_EQ(target.size(), 4u);
    expectJob(target[0], "EthSwRx F1", arrival, arrival + 2e-6);
    expectJob(target[1], "AppRx", arrival + 2e-6, arrival + 4e-6);

    auto latencies = run.results().rows("select latency_time from latency");
    ASSERT_EQ(latencies.size(), 1u);
    EXPECT_NEAR(std::get<double>(latencies[0][0]), (arrival + 2e-6 - 2e-6) * 1000, 1e-9);
    // The frame's jobs are drawn in the colour code of the IPDU's flow identifier.
    auto colours = run.results().rows(
        "select distinct j.color_code from job j join task t on t.id = j.task_id where t.name in ('I1', 'BusFwd I1')");
    EXPECT_EQ(colours, (std::vector<Row>{{integer(6)}}));
}

}  // namespace
}  // namespace netsim::test
