#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UdpNetwork.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/com/CommunicationStack.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/com/EthernetTransportProtocol.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/switch/SwitchNetwork.h"

namespace netsim::test {
namespace {

constexpr double kTolerance = 1e-9;
constexpr double kPropagation = 1e-9;  // a link of the default length
constexpr double kIngressDelay = 3e-6;  // a 100 Mbit/s switch port's default
constexpr double kFabric = 1e-8;
constexpr double kCpuJob = 2e-6;


// The runs below send at 1 ms and again at 4 ms: a producer whose next send lies past the end
// switches the samplers off, so only the first send can be timed. What is checked is the
// first send, up to 2 ms.
constexpr double kFirstSendOver = 0.002;
const std::string kPeriod = "0.003";
constexpr double kEnd = 0.0045;

// The jobs of the first send only.
void expectFirstSendJobs(const std::vector<Row>& all, const std::vector<ExpectedJob>& expected) {
    std::vector<Row> rows;
    for (const Row& row : all)
        if (std::get<double>(row[1]) < kFirstSendOver) rows.push_back(row);
    expectJobs(rows, expected);
}

std::vector<double> latencies(const NetworkRun& run, const std::string& timer) {
    std::vector<double> values;
    for (const Row& row : run.results().rows(
             "select l.latency_time from latency l join timer t on t.id = l.timer_id where t.name = ? order by l.rowid",
             {text(timer)}))
        values.push_back(std::get<double>(row[0]));
    return values;
}

// What the receiving host sees of each IPv4 frame.
struct Seen {
    uint32_t frameLength;
    uint32_t totalLength;
    uint32_t offset;
    bool mf;
    uint16_t identification;
    uint32_t dscp;
    double time;
};

std::vector<Seen>& observeIPv4(NetworkRun& run, const std::string& host) {
    static std::vector<Seen> seen;
    seen.clear();
    static_cast<EndDevice&>(run.model().findDevice(host))
        .setReceiveObserver([](double time, EthernetPort&, const EthernetFrame& frame) {
            if (time >= kFirstSendOver) return;
            for (std::size_t i = 0; i < frame.fieldCount(); ++i) {
                EthernetFramePayload* payload = frame.field(i).payload;
                if (payload == nullptr || !payload->isIPv4Datagram()) continue;
                const auto& datagram = static_cast<const IPv4Datagram&>(*payload);
                seen.push_back({frame.length(), datagram.totalLength(), datagram.fragmentOffset(), datagram.mf(),
                                datagram.identification(), datagram.dscp(), time});
            }
        });
    return seen;
}

// One IPDU of 2000 bytes from H1 to H2 across SW1, all at 100 Mbit/s: a UDP datagram of 2008
// bytes does not fit the MTU of 1500, so it leaves as fragments of 1480 and 528 bytes (frames
// of 1518 and 566 bytes). Both queue in SW1.P2's buffer together; H2 reassembles the datagram
// when the second fragment's receive job ends and hands the IPDU to AppRx. The UDP timer
// between the hosts runs from the datagram's start in EthTp to its reassembly, the IPDU timer
// from the producer to the consumer.
TEST(UdpRunTest, FragmentedDatagramAcrossASwitch) {
    NetworkRun run(udpIpdu("I1", 16000, kPeriod) +
                   starNetwork({{}, {}}, "",
                               vlans(vlan("name=\"V1\" vid=\"1\"", {{"SW1.P1", false}, {"SW1.P2", false}})) +
                                   udpFlow("U1", "I1", {"H1", "SW1", "H2"}) +
                                   "<Timers><Timer name=\"UDP\" object=\"U1\" start=\"H1.P1\" stop=\"H2\"/>"
                                   "<Timer name=\"IPDU\" object=\"U1\" start=\"H1\" stop=\"H2\" triggerOn=\"ipdu\"/>"
                                   "</Timers>"));
    std::vector<Seen>& seen = observeIPv4(run, "H2");
    run.run(kEnd);

    const double t0 = 0.001;
    const double sent = t0 + 2 * kCpuJob;
    const double first = transmission(1518);
    const double second = transmission(566);
    expectFirstSendJobs(run.jobs("H1.CPU"), {{"PduSwTx I1", t0, t0 + kCpuJob}, {"EthTpTx", t0 + kCpuJob, sent}});
    expectFirstSendJobs(run.jobs("H1.P1.EI.Tx"),
               {{"EthHwTx U1", sent, sent + first}, {"EthHwTx U1", sent + first, sent + first + second}});
    const double egress = sent + first + kPropagation + kIngressDelay + kFabric;
    // The second fragment arrives while the first is still on its way out and waits for it.
    expectFirstSendJobs(run.jobs("SW1.P2.EI.Tx"),
               {{"EthHwTx U1", egress, egress + first}, {"EthHwTx U1", egress + first, egress + first + second}});
    const double arrival1 = egress + first + kPropagation;
    const double arrival2 = egress + first + second + kPropagation;
    expectFirstSendJobs(run.jobs("H2.CPU"), {{"EthSwRx U1", arrival1, arrival1 + kCpuJob},
                                    {"EthSwRx U1", arrival2, arrival2 + kCpuJob},
                                    {"AppRx", arrival2 + kCpuJob, arrival2 + 2 * kCpuJob}});

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].frameLength, 1518u);
    EXPECT_EQ(seen[0].totalLength, 1500u);
    EXPECT_EQ(seen[0].offset, 0u);
    EXPECT_TRUE(seen[0].mf);
    EXPECT_EQ(seen[1].frameLength, 566u);
    EXPECT_EQ(seen[1].totalLength, 548u);
    EXPECT_EQ(seen[1].offset, 1480u);
    EXPECT_FALSE(seen[1].mf);
    EXPECT_EQ(seen[0].identification, seen[1].identification);

    // port_stat counts every bit of the frames but the FCS, of both sends.
    const int64_t bits = 2 * (8 * (1518 + 566) - 2 * 32);
    EXPECT_EQ(run.results().rows("select r.name, p.flow_name, p.bit_count, p.frame_count from port_stat p join "
                                 "active_resource r on r.id = p.active_resource_id order by r.name"),
              (std::vector<Row>{{text("H1.P1.EI.Tx"), text("U1"), integer(bits), integer(4)},
                                {text("SW1.P2.EI.Tx"), text("U1"), integer(bits), integer(4)}}));
    // 1518 bytes take 12 blocks of 128 bytes, 566 bytes take 5; both are held at once.
    auto buffer = run.results().rows(
        "select f.percentage, f.transmitted_frame_count from frame_buffer_utilization f join active_resource r on "
        "r.id = f.active_resource_id where r.name = 'SW1.P2.FBM.LoBuf'");
    ASSERT_EQ(buffer.size(), 1u);
    EXPECT_NEAR(std::get<double>(buffer[0][0]), 17.0 / 145 * 100, kTolerance);
    EXPECT_EQ(buffer[0][1], integer(4));

    const std::vector<double> udp = latencies(run, "UDP");
    ASSERT_EQ(udp.size(), 1u);
    EXPECT_NEAR(udp[0], (arrival2 + kCpuJob - sent) * 1000, kTolerance);
    const std::vector<double> ipdu = latencies(run, "IPDU");
    ASSERT_EQ(ipdu.size(), 1u);
    EXPECT_NEAR(ipdu[0], (arrival2 + kCpuJob - (t0 + kCpuJob)) * 1000, kTolerance);  // AppRx starts
    EXPECT_TRUE(run.results().rows("select message_text from message where message_text like 'Timer%'").empty());
}

// How a datagram is cut: fragments carry (MTU - 20) rounded down to a multiple of 8 bytes of
// the UDP datagram each, the last one the rest; every fragment has the datagram's
// Identification and the flow's priority as DSCP, and H2 reassembles them all.
TEST(UdpRunTest, Fragmentation) {
    struct Fragment {
        uint32_t totalLength;
        uint32_t offset;
        bool mf;
        uint32_t frameLength;
    };
    struct Case {
        const char* label;
        uint32_t ipduBytes;
        std::string mtu;
        std::string priority;
        std::vector<Fragment> fragments;
    } const cases[] = {
        {"fits the MTU exactly", 1472, "", "0", {{1500, 0, false, 1518}}},
        {"one byte more", 1473, "", "0", {{1500, 0, true, 1518}, {21, 1480, false, 64}}},
        {"smallest MTU", 100, "68", "3", {{68, 0, true, 86}, {68, 48, true, 86}, {32, 96, false, 64}}},
        {"MTU 1006", 1000, "1006", "5", {{1004, 0, true, 1022}, {44, 984, false, 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string network = udpIpdu("I1", 8 * c.ipduBytes, kPeriod) + twoUdpHosts(c.mtu) +
                              udpFlow("U1", "I1", {"H1", "H2"},
                                      "delivery=\"unicast\" ipv4Address=\"10.0.0.2\" priority=\"" + c.priority + "\"") +
                              "<Timers><Timer name=\"IPDU\" object=\"I1\" start=\"H1\" stop=\"H2\" "
                              "triggerOn=\"ipdu\"/></Timers>";
        NetworkRun run(network);
        std::vector<Seen>& seen = observeIPv4(run, "H2");
        run.run(kEnd);
        ASSERT_EQ(seen.size(), c.fragments.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE("fragment " + std::to_string(i));
            EXPECT_EQ(seen[i].totalLength, c.fragments[i].totalLength);
            EXPECT_EQ(seen[i].offset, c.fragments[i].offset);
            EXPECT_EQ(seen[i].mf, c.fragments[i].mf);
            EXPECT_EQ(seen[i].frameLength, c.fragments[i].frameLength);
            EXPECT_EQ(seen[i].identification, seen[0].identification);
            EXPECT_EQ(seen[i].dscp, static_cast<uint32_t>(std::stoi(c.priority)));
        }
        // Delivered once the last fragment's receive job ends; AppRx starts then.
        const std::vector<double> ipdu = latencies(run, "IPDU");
        ASSERT_EQ(ipdu.size(), 1u);
        EXPECT_NEAR(ipdu[0], (seen.back().time + kCpuJob - (0.001 + kCpuJob)) * 1000, kTolerance);
    }
}

// A priority that is no DSCP value ends the run when the first datagram is built.
TEST(UdpRunTest, PriorityMustFitTheDscp) {
    std::string network = udpIpdu("I1", 80) + twoUdpHosts() +
                          udpFlow("U1", "I1", {"H1", "H2"}, "delivery=\"unicast\" priority=\"64\"");
    NetworkRun run(network);
    try {
        run.run(0.005);
        ADD_FAILURE() << "priority 64 must be refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  "Priority out of bound: the priority 64 is larger or equal to the number of available priority "
                  "levels, which is 64");
    }
}

// A multicast UDP flow to a group address without a MAC address of its own sends to the
// group's MAC address, which the switch on its way learns for the port towards the receiver.
TEST(UdpRunTest, MulticastFlowTakesTheGroupMacAddress) {
    NetworkRun run(udpIpdu("I1", 80) +
                   starNetwork({{}, {}}, "",
                               vlans(vlan("name=\"V1\" vid=\"1\"", {{"SW1.P1", false}, {"SW1.P2", false}})) +
                                   udpFlow("U1", "I1", {"H1", "SW1", "H2"},
                                           "delivery=\"multicast\" ipv4Address=\"239.129.1.2\" priority=\"0\"")));
    const UdpFlow& flow = *run.model().udpFlows().flows().front();
    EXPECT_EQ(flow.destination().toString(), "01:00:5e:01:01:02");
    EXPECT_EQ(&run.model().findIpFlow("U1"), static_cast<const Name*>(&flow));
    std::vector<Seen>& seen = observeIPv4(run, "H2");
    run.run(0.005);
    ASSERT_EQ(seen.size(), 1u);
}

// Stands in for a sender or an observer at one instant of the run.
class Probe final : public Task {
public:
    explicit Probe(std::function<void(double)> action) : Task("probe"), action_(std::move(action)) {}
    void onTerminate(double time) override { action_(time); }

private:
    std::function<void(double)> action_;
};

// A first fragment whose last fragment never comes: its group is discarded by the first
// whole-second run more than a second after it arrived, and a group still waiting when the
// run ends is counted there. The run is driven here rather than by the host, so the module
// can be read after its end.
TEST(UdpRunTest, StaleFragmentGroups) {
    NetworkRun run(udpIpdu("I1", 8 * 3000, "10", "9") + twoUdpHosts() + udpFlow("U1", "I1", {"H1", "H2"}));
    OrvoSystemModel& model = run.model();
    const UdpFlow& flow = *model.udpFlows().flows().front();
    Ipdu& ipdu = model.ipdus().findIpdu("I1");
    EthernetPort& source = run.port("H1.P1");
    const MacAddress target = run.port("H2.P1").macAddress();
    auto sendFirstFragment = [&](double time, uint16_t identification) {
        UdpDatagram* datagram = flow.createDatagram(*ipdu.copy());
        IPv4Datagram* fragment = flow.manager().datagrams().createIPv4Datagram();
        fragment->set(1500, 17, 0, identification, true, 0, datagram);
        FrameDescriptor descriptor;
        descriptor.frame = model.framePool().create(model.framePool().names("U1"), 6, source.macAddress(), target,
                                                    0x0800, fragment);
        descriptor.source = source.macAddress();
        descriptor.destination = target;
        source.egressInterface().transmitRequest(time, descriptor, false);
    };
    const ReassemblyStore* store = nullptr;
    std::vector<std::pair<std::size_t, uint64_t>> observed;  // (groups, discarded)
    auto observe = [&](double) { observed.emplace_back(store->groupCount(), store->discardedCount()); };
    Probe first([&](double time) { sendFirstFragment(time, 40000); });
    Probe later([&](double time) { sendFirstFragment(time, 40001); });
    Probe before(observe), after(observe);
    first.scheduleGlobal(0.5, 0.5);
    before.scheduleGlobal(1.999, 1.999);
    after.scheduleGlobal(2.001, 2.001);
    later.scheduleGlobal(2.5, 2.5);

    Simulator& simulator = EngineContext::instance().simulator();
    simulator.setEndTime(3.0);
    store = &model.communicationStack(static_cast<EndDevice&>(model.findDevice("H2")))
                 .ethernetTransportProtocol()
                 .reassembly();
    simulator.run(model);

    EXPECT_EQ(observed, (std::vector<std::pair<std::size_t, uint64_t>>{{1, 0}, {0, 1}}));
    EXPECT_EQ(store->groupCount(), 0u);
    EXPECT_EQ(store->discardedCount(), 2u);
    EXPECT_EQ(store->deliveredCount(), 0u);
}

}  // namespace
}  // namespace netsim::test
