#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "RadioFixtures.h"
#include "TempDir.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"

namespace netsim::test {
namespace {

constexpr double kTolerance = 1e-9;
constexpr double kSymbol = 1e-3 / 14;  // at a subcarrier spacing of 15 kHz
constexpr double kPropagation = 1e-9;  // a link of the default length
constexpr double kCpuJob = 2e-6;
constexpr double kIngressDelay = 3e-6;  // a 100 Mbit/s switch port's default
constexpr double kFabric = 1e-8;

double ethernetTime(double frameBytes) { return (8 * frameBytes + 160) / 1e8; }

struct Job {
    std::string name;
    double start;
    double end;
    int64_t colourCode;
};

// The jobs of one resource in the order they ended, those that started before a time.
std::vector<Job> jobsOf(const NetworkRun& run, const std::string& resource, double before = 1.0) {
    std::vector<Job> jobs;
    for (const Row& row : run.results().rows(
             "select t.name, j.start_time, j.end_time, j.color_code from job j join task t on t.id = j.task_id "
             "join active_resource r on r.id = j.active_resource_id where r.name = ? order by j.id",
             {text(resource)})) {
        Job job{std::get<std::string>(row[0]), std::get<double>(row[1]), std::get<double>(row[2]),
                std::get<int64_t>(row[3])};
        if (job.start < before) jobs.push_back(job);
    }
    return jobs;
}

void expectJobs(const std::vector<Job>& jobs, const std::vector<std::tuple<std::string, double, double>>& expected) {
    ASSERT_EQ(jobs.size(), expected.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        EXPECT_EQ(jobs[i].name, std::get<0>(expected[i]));
        EXPECT_NEAR(jobs[i].start, std::get<1>(expected[i]), kTolerance);
        EXPECT_NEAR(jobs[i].end, std::get<2>(expected[i]), kTolerance);
    }
}

int64_t flowId(NetworkRun& run, const std::string& name) {
    for (const auto& flow : run.model().udpFlows().flows())
        if (flow->name() == name) return flow->flowId();
    ADD_FAILURE() << "no flow " << name;
    return -1;
}

// Runs a check inside the run, at a time when everything before it has happened.
class Probe final : public Task {
public:
    Probe(double time, std::function<void()> check) : Task("probe"), check_(std::move(check)) {
        scheduleGlobal(time, time);
    }
    void onTerminate(double) override { check_(); }

private:
    std::function<void()> check_;
};

std::string radioNetwork(const std::vector<std::string>& ipdus, const std::vector<std::string>& frames,
                         const std::vector<std::string>& timers, const std::string& cameraPort = "",
                         bool linked = true) {
    return section("IPDUs", ipdus) + "<Hosts>" + cameraHost(cameraPort) + "</Hosts>" + baseStation() +
           (linked ? radioLink() : "") + section("NewRadioFrames", frames) + section("Timers", timers);
}

// A 100-byte IPDU makes a 128-byte datagram: 64 symbols of the block and one of its CRC16,
// each on the transmitter for 1/14 ms and on the link from its start for 1 ns. The CRC's
// symbol arrives at GNB one propagation time after it starts, and the datagram is delivered:
// AppRx starts there. The symbols carry the flow's colour code.
TEST(NewRadioRun, TransportBlockCrossesSymbolBySymbol) {
    NetworkRun run(radioNetwork({ipdu("I1", 800, "0.006", "0.001")}, {radioFrame("N1", "I1")},
                                {ipduTimer("T1", "I1", "CAM", "GNB")}));
    const int64_t colourCode = flowId(run, "N1");
    run.run(0.0095);

    const double t0 = 0.001;
    const double s = t0 + 2 * kCpuJob;
    const double firstSend = 0.006;
    expectJobs(jobsOf(run, "CAM.CPU", firstSend), {{"PduSwTx I1", t0, t0 + kCpuJob}, {"NRTpTx", t0 + kCpuJob, s}});
    std::vector<std::tuple<std::string, double, double>> symbols, guides;
    for (int k = 0; k < 65; ++k) {
        symbols.emplace_back("NRHwTx", s + k * kSymbol, s + (k + 1) * kSymbol);
        guides.emplace_back("Guide S" + std::to_string(k < 64 ? k : 0), s + k * kSymbol, s + k * kSymbol + kPropagation);
    }
    const std::vector<Job> transmitted = jobsOf(run, "CAM.NR0.NRER.Tx", firstSend);
    expectJobs(transmitted, symbols);
    const std::vector<Job> guided = jobsOf(run, "R1", firstSend);
    expectJobs(guided, guides);
    for (const Job& job : transmitted) EXPECT_EQ(job.colourCode, colourCode);
    for (const Job& job : guided) EXPECT_EQ(job.colourCode, colourCode);

    const double delivered = s + 64 * kSymbol + kPropagation;
    expectJobs(jobsOf(run, "GNB.CPU", firstSend), {{"AppRx", delivered, delivered + kCpuJob}});
    const std::vector<double> samples = run.latencies("T1");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_NEAR(samples[0], (delivered - (t0 + kCpuJob)) * 1000, kTolerance);
}

// An unsegmented block, then a segmented one (500 bytes: two code blocks of 2112 bits, each
// with a CRC24), then both again: each is delivered exactly once, when the CRC after its
// block (or after its last code block) arrives. The second of each pair waits on the
// transmitter for the first.
TEST(NewRadioRun, SegmentedAndUnsegmentedBlocksAreEachDeliveredOnce) {
    NetworkRun run(radioNetwork({ipdu("I1", 800, "0.04", "0.001"), ipdu("I2", 4000, "0.04", "0.002")},
                                {radioFrame("N1", "I1"), radioFrame("N2", "I2")},
                                {ipduTimer("T1", "I1", "CAM", "GNB"), ipduTimer("T2", "I2", "CAM", "GNB")}));
    const int64_t i1 = run.model().ipdus().findIpdu("I1").flowIndex();
    const int64_t i2 = run.model().ipdus().findIpdu("I2").flowIndex();
    run.run(0.046);

    const double s1 = 0.001 + 2 * kCpuJob;
    const double s2 = s1 + 65 * kSymbol;  // I2 is queued at 2.004 ms, behind I1's 65 symbols
    const double s3 = 0.041 + 2 * kCpuJob;
    const double s4 = s3 + 65 * kSymbol;
    const std::vector<std::pair<double, int64_t>> expected = {{s1 + 64 * kSymbol + kPropagation, i1},
                                                              {s2 + 267 * kSymbol + kPropagation, i2},
                                                              {s3 + 64 * kSymbol + kPropagation, i1},
                                                              {s4 + 267 * kSymbol + kPropagation, i2}};
    const std::vector<Job> consumed = jobsOf(run, "GNB.CPU");
    ASSERT_EQ(consumed.size(), expected.size());
    for (std::size_t i = 0; i < consumed.size(); ++i) {
        SCOPED_TRACE("delivery " + std::to_string(i));
        EXPECT_EQ(consumed[i].name, "AppRx");
        EXPECT_NEAR(consumed[i].start, expected[i].first, kTolerance);
        EXPECT_EQ(consumed[i].colourCode, expected[i].second);
    }
    EXPECT_EQ(jobsOf(run, "CAM.NR0.NRER.Tx").size(), 2u * (65 + 268));

    // The segmented block's symbols on the link: code block, CRC24, code block, CRC24.
    std::vector<std::string> names;
    for (const Job& job : jobsOf(run, "R1", 0.03)) names.push_back(job.name);
    ASSERT_EQ(names.size(), 65u + 268u);
    EXPECT_EQ(names[65], "Guide S0");
    EXPECT_EQ(names[65 + 131], "Guide S131");
    EXPECT_EQ(names[65 + 132], "Guide S0");
    EXPECT_EQ(names[65 + 133], "Guide S1");
    EXPECT_EQ(names[65 + 134], "Guide S0");
    EXPECT_EQ(names.back(), "Guide S1");

    const std::vector<double> t1 = run.latencies("T1");
    const std::vector<double> t2 = run.latencies("T2");
    ASSERT_EQ(t1.size(), 1u);
    ASSERT_EQ(t2.size(), 1u);
    EXPECT_NEAR(t1[0], (expected[0].first - (0.001 + kCpuJob)) * 1000, kTolerance);
    EXPECT_NEAR(t2[0], (expected[1].first - (0.002 + kCpuJob)) * 1000, kTolerance);
}

// With a delay file the datagram crosses as one unit: the "Trf" job on the port's transmitter
// lasts the next measured delay (2.5 ms, 3 ms, then 2.5 ms again), the datagram is delivered
// at its end, and a datagram sent meanwhile waits for the one in transfer.
TEST(NewRadioRun, DelayFileDelaysEachDatagramByTheNextMeasurement) {
    TempDir dir;
    std::string delays = dir.write("delays.csv", "time,delay\nus,ms\n0,2.5\n1000,3.0\n");
    NetworkRun run(radioNetwork({ipdu("I1", 800, "0.002", "0.001")}, {radioFrame("N1", "I1")},
                                {ipduTimer("T1", "I1", "CAM", "GNB")}, "delayFile=\"" + delays + "\""));
    run.run(0.0115);

    const double sent[] = {0.001 + 2 * kCpuJob, 0.003 + 2 * kCpuJob, 0.005 + 2 * kCpuJob};
    const double ends[] = {sent[0] + 0.0025, sent[0] + 0.0055, sent[0] + 0.008};
    expectJobs(jobsOf(run, "CAM.NR0.NRER.Tx", 0.007),
               {{"Trf N1", sent[0], ends[0]}, {"Trf N1", ends[0], ends[1]}, {"Trf N1", ends[1], ends[2]}});
    expectJobs(jobsOf(run, "GNB.CPU", 0.0095), {{"AppRx", ends[0], ends[0] + kCpuJob},
                                                {"AppRx", ends[1], ends[1] + kCpuJob},
                                                {"AppRx", ends[2], ends[2] + kCpuJob}});
    EXPECT_TRUE(jobsOf(run, "R1").empty());  // no symbol is sent
    const std::vector<double> samples = run.latencies("T1");
    ASSERT_EQ(samples.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(samples[i], (ends[i] - (sent[i] - kCpuJob)) * 1000, kTolerance);
}

// A radio port without a link runs its jobs as if it sent; what it sends goes nowhere and
// every datagram goes back to the pool.
TEST(NewRadioRun, PortWithoutLinkRunsItsJobsAndFreesWhatItSends) {
    TempDir dir;
    std::string delays = dir.write("delays.csv", "h\nh\n1,0.5\n");
    struct Case {
        const char* label;
        std::string portAttributes;
        std::string job;
        std::size_t jobs;
    } const cases[] = {{"symbols", "", "NRHwTx", 65}, {"delay file", "delayFile=\"" + delays + "\"", "Trf N1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(radioNetwork({ipdu("I1", 800, "0.006", "0.001")}, {radioFrame("N1", "I1")}, {},
                                    c.portAttributes, false));
        DatagramPool& pool = run.model().udpFlows().flows().front()->manager().datagrams();
        std::size_t created = 0, free = 0;
        Probe probe(0.05, [&] {
            created = pool.createdCount();
            free = pool.freeCount();
        });
        run.run(0.0095);
        const std::vector<Job> jobs = jobsOf(run, "CAM.NR0.NRER.Tx", 0.006);
        ASSERT_EQ(jobs.size(), c.jobs);
        for (const Job& job : jobs) EXPECT_EQ(job.name, c.job);
        EXPECT_TRUE(jobsOf(run, "GNB.CPU").empty());
        EXPECT_EQ(created, 2u);  // a UDP and an IPv4 datagram, freed and taken again by the second send
        EXPECT_EQ(free, created);
    }
}

// At the end of the run the block on the air, or the datagram in transfer, finishes; those
// waiting behind it are not sent, and every datagram goes back to the pool. A 100-byte IPDU
// is produced every millisecond: on the air each block takes 65 symbols (4.64 ms), so blocks
// start at 1.004 ms and 5.647 ms, and the next one would start after the end at 10 ms; with
// delays of 2.5 ms, transfers start at 1.004, 3.504, 6.004 and 8.504 ms.
TEST(NewRadioRun, WhatWaitsAtTheEndOfTheRunIsNotSent) {
    TempDir dir;
    std::string delays = dir.write("delays.csv", "h\nh\n1,2.5\n");
    const double s = 0.001 + 2 * kCpuJob;
    struct Case {
        const char* label;
        std::string portAttributes;
        std::vector<std::tuple<std::string, double, double>> last;  // the last job of the transmitter
        std::size_t jobs;
        std::size_t delivered;
    } const cases[] = {
        {"symbols", "", {{"NRHwTx", s + 129 * kSymbol, s + 130 * kSymbol}}, 130, 2},
        {"delay file", "delayFile=\"" + delays + "\"", {{"Trf N1", s + 0.0075, s + 0.01}}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(radioNetwork({ipdu("I1", 800, "0.001", "0.001")}, {radioFrame("N1", "I1")}, {},
                                    c.portAttributes));
        DatagramPool& pool = run.model().udpFlows().flows().front()->manager().datagrams();
        std::size_t created = 0, free = 0;
        Probe probe(1.0, [&] {
            created = pool.createdCount();
            free = pool.freeCount();
        });
        run.run(0.01);
        const std::vector<Job> jobs = jobsOf(run, "CAM.NR0.NRER.Tx");
        ASSERT_EQ(jobs.size(), c.jobs);
        expectJobs({jobs.back()}, c.last);
        EXPECT_EQ(jobsOf(run, "GNB.CPU").size(), c.delivered);
        EXPECT_GT(created, 0u);
        EXPECT_EQ(free, created);
    }
}

// Camera to cloud and back over the base station: the camera's IPDU crosses the radio link,
// GNB routes it onto Ethernet in a UDP datagram through SW1 to CLOUD; CLOUD's IPDU comes the
// other way, and a UDPDatagram flow whose source port is GNB's radio port takes it over the
// radio (no VLAN or MAC table involved). NR datagrams count their Identification apart from
// those of Ethernet: the camera's IPDU is the second datagram on Ethernet, after CLOUD's.
TEST(NewRadioRun, BaseStationForwardsBetweenRadioAndEthernet) {
    NetworkRun run(section("IPDUs", {ipdu("UP", 800, "0.006", "0.001"), ipdu("DOWN", 320, "0.006", "0.001", "CLOUD")}) +
                   "<Hosts>" + cameraHost() + cloudHost() + "</Hosts>" + baseStation() + wiredSide() + radioLink() +
                   section("NewRadioFrames", {radioFrame("N_UP", "UP")}) +
                   section("UDPDatagrams",
                           {flow("UDPDatagram", "U_UP", "UP", "GNB.P1", {"GNB", "SW1", "CLOUD"},
                                 "ipv4Address=\"10.0.0.2\" priority=\"0\""),
                            flow("UDPDatagram", "U_DOWN", "DOWN", "CLOUD.P1", {"CLOUD", "SW1", "GNB"},
                                 "ipv4Address=\"10.0.0.1\" priority=\"0\""),
                            flow("UDPDatagram", "N_DOWN", "DOWN", "GNB.NR0", {"GNB", "CAM"},
                                 "ipv4Address=\"10.0.1.2\" priority=\"3\"")}) +
                   section("Timers", {ipduTimer("T_UP", "UP", "CAM", "CLOUD"), ipduTimer("T_DOWN", "DOWN", "CLOUD", "CAM")}));
    std::vector<uint16_t> identifications;
    static_cast<EndDevice&>(run.model().findDevice("CLOUD"))
        .setReceiveObserver([&](double, EthernetPort&, const EthernetFrame& frame) {
            for (std::size_t i = 0; i < frame.fieldCount(); ++i)
                if (EthernetFramePayload* payload = frame.field(i).payload; payload != nullptr && payload->isIPv4Datagram())
                    identifications.push_back(static_cast<const IPv4Datagram&>(*payload).identification());
        });
    run.run(0.0095);

    const double t0 = 0.001;
    // Up: 65 symbols, then GNB's EthTpTx and a 146-byte frame over two hops to CLOUD's EthSwRx.
    const double atStation = t0 + 2 * kCpuJob + 64 * kSymbol + kPropagation;
    const double sentUp = atStation + kCpuJob;
    const double egressUp = sentUp + ethernetTime(146) + kPropagation + kIngressDelay + kFabric;
    const double atCloud = egressUp + ethernetTime(146) + kPropagation;
    // Down: an 86-byte frame over two hops to GNB's EthSwRx, its NRTpTx, then 35 symbols.
    const double sentDown = t0 + 2 * kCpuJob;
    const double egressDown = sentDown + ethernetTime(86) + kPropagation + kIngressDelay + kFabric;
    const double atStationDown = egressDown + ethernetTime(86) + kPropagation;
    const double atCamera = atStationDown + 2 * kCpuJob + 34 * kSymbol + kPropagation;

    const std::vector<double> up = run.latencies("T_UP");
    const std::vector<double> down = run.latencies("T_DOWN");
    ASSERT_EQ(up.size(), 1u);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_NEAR(up[0], (atCloud + kCpuJob - (t0 + kCpuJob)) * 1000, kTolerance);
    EXPECT_NEAR(down[0], (atCamera - (t0 + kCpuJob)) * 1000, kTolerance);
    expectJobs(jobsOf(run, "GNB.CPU", 0.006), {{"EthSwRx U_DOWN", atStationDown, atStationDown + kCpuJob},
                                               {"NRTpTx", atStationDown + kCpuJob, atStationDown + 2 * kCpuJob},
                                               {"EthTpTx", atStation, sentUp}});
    ASSERT_FALSE(identifications.empty());
    EXPECT_EQ(identifications.front(), 2);
}

}  // namespace
}  // namespace netsim::test
