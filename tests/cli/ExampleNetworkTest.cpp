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
    ASSERT_EQ(timers.size(), 8u);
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
    // EPS to CHASSIS over FlexRay: SteeringTorque, queued at 14 us, completes the two-IPDU
    // frame before static slot 2 starts (25 us, plus 2 ps of slot markers); 96 bits at 10
    // Mbit/s (9.6 us), received 1 ns later, FlexRaySwRx of 2 us: 34.601 us after the
    // SteeringAngle producer ended at 2 us. Each slot before the one sent in adds the 1 ps of
    // its marker job (2 ps here, 4 ps in slot 4, 12 ps in slot 12).
    // CHASSIS to WINDOW: VehicleSpeed is queued at 54 us for static slot 4 (75 us) of the even
    // cycles; 8 us on FlexRay, CHGW's FlexRaySwRx and EthIfTx (2 + 2 us), 6.72 us + 20 ns to
    // LINGW, its EthSwRx and LinIfTx (2 + 2 us), 1 ns InitTx, 16 bits at 19.2 kbit/s
    // (833.333 us), WINDOW's LinSwRx ("LIN Stack" 30 us): 909.076 us.
    // WINDOW to CHASSIS: 8 bits on LIN (416.667 us), LINGW's LinSwRx of 10 us, Ethernet to
    // CHGW, which queues the IPDU for the second minislot of the dynamic segment (slot 12,
    // 256 us into the cycle); 7.2 us on FlexRay and CHASSIS's receive job: 563.201 us.
    const Expected expected[] = {{"BrakeCmd ADAS to BRAKE", 0.012764},
                                 {"BrakeCmd across the switches", 0.008052},
                                 {"DoorStatus DOOR to HMI", 0.194514},
                                 {"SteeringAngle EPS to CHASSIS", 0.034601002},
                                 {"VehicleSpeed CHASSIS to WINDOW", 0.909076337333},
                                 {"WindowStatus WINDOW to CHASSIS", 0.563201012}};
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
