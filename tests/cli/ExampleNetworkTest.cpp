#include <gtest/gtest.h>

#include <string>

#include "SimulatorProgram.h"

namespace netsim::cli::test {
namespace {

std::string example(const std::string& name) { return std::string(NETSIM_EXAMPLES) + "/" + name; }

// The bundled vehicle network through the runner: with no queueing on the way, every sample
// of a timer is the unloaded latency worked out hop by hop.
TEST(ExampleNetwork, VehicleNetworkLatenciesAndPortStatistics) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    std::string latency = scratch.file("latency.csv");
    ProgramRun run = runSimulator({"-t", "0.1", "-db", database, "-latency", latency, example("vehicle-network.orvo")},
                                  scratch);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    auto timers = query(database,
                        "select t.name, count(l.latency_time), min(l.latency_time), max(l.latency_time) from timer t "
                        "left join latency l on l.timer_id = t.id group by t.id order by t.id");
    ASSERT_EQ(timers.size(), 5u);
    struct Expected {
        const char* timer;
        double latency;  // milliseconds
    };
    // ADAS to BRAKE: PduSwTx ends at 2 us, EthIfTx sends at 4 us; 1 Gbit/s to the central
    // switch (0.672 us + 20 ns), ingress 0.3 us, fabric 10 ns, backbone (0.672 us + 40 ns),
    // ingress and fabric again, 100 Mbit/s to BRAKE (6.72 us + 20 ns), then the receive job
    // of 2 us before AppRx starts: 12.764 us after the sample started.
    // DOOR to HMI through the gateway: PduSwTx and CanIfTx of 2 us, 1 ns InitTx, 79 bits at
    // 500 kbit/s (158 us) received 1 ns later, the gateway's CanSwRx ("CAN Stack" 3 us) and its
    // declared EthIfTx of 4 us, then the Ethernet hops and HMI's receive job of 10 us.
    const Expected expected[] = {{"BrakeCmd ADAS to BRAKE", 0.012764},
                                 {"BrakeCmd across the switches", 0.008052},
                                 {"DoorStatus DOOR to HMI", 0.194514}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.timer);
        bool found = false;
        for (const auto& row : timers) {
            if (row[0] != e.timer) continue;
            found = true;
            EXPECT_GE(std::stoi(row[1]), 3);
            EXPECT_NEAR(std::stod(row[2]), e.latency, 1e-9);
            EXPECT_NEAR(std::stod(row[3]), e.latency, 1e-9);
        }
        EXPECT_TRUE(found);
    }

    // Port statistics count each frame's bits without its FCS: 64-byte frames, 480 bits.
    auto brake = query(database,
                       "select p.bit_count, p.frame_count from port_stat p join active_resource r on "
                       "r.id = p.active_resource_id where r.name = 'ZSW.BRAKE.EI.Tx' and p.flow_name = 'BrakeCmdFrame'");
    ASSERT_EQ(brake.size(), 1u);
    EXPECT_EQ(std::stoll(brake[0][0]), 480 * std::stoll(brake[0][1]));
    EXPECT_EQ(std::stoll(brake[0][1]), 20);

    auto buffers = query(database, "select count(*) from frame_buffer_utilization");
    EXPECT_EQ(buffers[0][0], "12");
    EXPECT_NE(readText(latency).find("\"BrakeCmd across the switches\",\"0.008052"), std::string::npos);
}

// The camera-to-cloud example through the runner. A symbol is 1/14 ms; the radio link of
// length 30 adds 0.3 us, the backhaul links 0.1 us and 1 us, the edge switch 0.3 us of
// ingress delay and 10 ns of fabric at 1 Gbit/s; every CPU job takes 2 us.
TEST(ExampleNetwork, CameraToCloudOverABaseStation) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    ProgramRun run = runSimulator({"-t", "1.0", "-db", database, example("camera-to-cloud.orvo")}, scratch);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    const double symbol = 1.0 / 14;  // ms
    const double us = 0.001;         // ms
    auto frame = [&](double bytes) { return (8 * bytes + 160) / 1000 * us; };  // at 1 Gbit/s
    const double backhaul = 0.1 * us + 0.3 * us + 0.01 * us + 1 * us;          // both links and the switch
    struct Expected {
        const char* timer;
        double fastest;  // ms
        double slowest;
    };
    // The object list (a 128-byte datagram, 65 symbols) delivered when its CRC's symbol
    // arrives, then GNB's EthTpTx, a 146-byte frame twice and CLOUD's EthSwRx. When a snapshot
    // (268 symbols) is on the air, object lists queue behind it: the slowest waits for the
    // snapshot and the object list before it.
    const double objectList = 2 * us + 64 * symbol + 0.3 * us + 2 * us + 2 * frame(146) + backhaul + 2 * us;
    const double snapshot = 2 * us + 267 * symbol + 0.3 * us + 2 * us + 2 * frame(546) + backhaul + 2 * us;
    // CLOUD's EthTpTx, an 86-byte frame twice, GNB's EthSwRx and NRTpTx, 35 symbols.
    const double mapUpdate = 2 * us + 2 * frame(86) + backhaul + 2 * us + 2 * us + 34 * symbol + 0.3 * us;
    const Expected expected[] = {
        {"ObjectList CAM to CLOUD", objectList, 0},
        {"Snapshot CAM to CLOUD", snapshot, snapshot},
        {"MapUpdate CLOUD to CAM", mapUpdate, mapUpdate},
        // From the datagram's start in the camera's NRTp to its delivery at GNB.
        {"ObjectList over the air", 64 * symbol + 0.3 * us, 0},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.timer);
        auto samples = query(database, std::string("select count(*), min(l.latency_time), max(l.latency_time) from "
                                                   "latency l join timer t on t.id = l.timer_id where t.name = '") +
                                            e.timer + "'");
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_GE(std::stoi(samples[0][0]), 19);
        EXPECT_NEAR(std::stod(samples[0][1]), e.fastest, 1e-9);
        // Without a slowest figure, some samples waited for a snapshot on the air.
        if (e.slowest > 0)
            EXPECT_NEAR(std::stod(samples[0][2]), e.slowest, 1e-9);
        else
            EXPECT_GT(std::stod(samples[0][2]), e.fastest + 2 * 65 * symbol);
    }

    // Every symbol is one job on its transmitter and one on the link.
    auto jobs = query(database,
                      "select r.name, count(*) from job j join active_resource r on r.id = j.active_resource_id "
                      "where r.name in ('CAM.NR0.NRER.Tx', 'GNB.NR0.NRER.Tx', 'Air') group by r.name order by r.name");
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0], (std::vector<std::string>{"Air", std::to_string(100 * 65 + 20 * 268 + 50 * 35)}));
    EXPECT_EQ(jobs[1], (std::vector<std::string>{"CAM.NR0.NRER.Tx", std::to_string(100 * 65 + 20 * 268)}));
    EXPECT_EQ(jobs[2], (std::vector<std::string>{"GNB.NR0.NRER.Tx", std::to_string(50 * 35)}));
}

}  // namespace
}  // namespace netsim::cli::test
