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

}  // namespace
}  // namespace netsim::cli::test
