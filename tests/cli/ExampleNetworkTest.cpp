#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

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

// The camera is held to its 40 Mbit/s contract at the switch's CAM port: what it sends beyond
// is dropped there with reason 2, nothing else is dropped, and the radar's object lists, in
// the same traffic class, keep their latency.
TEST(ExampleNetwork, StreamPolicingKeepsTheRadarLatency) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    ProgramRun run = runSimulator({"-t", "0.1", "-db", database, example("stream-policing.orvo")}, scratch);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    auto drops = query(database,
                       "select r.name, d.flow_name, d.reason, count(*) from dropped_frame_stat d join active_resource r "
                       "on r.id = d.active_resource_id group by r.name, d.flow_name, d.reason");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0][0], "SW.CAM.II");
    EXPECT_EQ(drops[0][1], "ImageSliceFrame");
    EXPECT_EQ(drops[0][2], "2");
    // 1000 slices in 0.1 s; the meter lets through at most its 3000-octet burst plus 5e6
    // octets per second, in 1418-octet frames.
    int passed = 1000 - std::stoi(drops[0][3]);
    EXPECT_LE(passed, (3000 + 500000) / 1418);
    EXPECT_GE(passed, 500000 / 1418 - 5);
    EXPECT_EQ(passed, 348);
    auto sent = query(database,
                      "select p.frame_count from port_stat p join active_resource r on r.id = p.active_resource_id "
                      "where r.name = 'SW.ECU.EI.Tx' and p.flow_name in ('ImageSliceFrame', 'ObjectListFrame') "
                      "order by p.flow_name");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::stoi(sent[0][0]), passed);
    EXPECT_EQ(sent[1][0], "100");

    // Unloaded: PduSwTx ends at 2 us and EthIfTx sends at 4 us; 82 bytes at 100 Mbit/s
    // (8.16 us) and 30 ns to the switch, 3 us ingress, 10 ns fabric, 8.16 us and 10 ns to the
    // ECU, whose receive job of 2 us precedes AppRx: 23.37 us. At worst an object list waits
    // for one slice on the ECU link (1418 bytes, 115.04 us).
    auto radar = query(database,
                       "select count(l.latency_time), min(l.latency_time), max(l.latency_time) from timer t join "
                       "latency l on l.timer_id = t.id where t.name = 'ObjectList RADAR to ECU'");
    ASSERT_EQ(radar.size(), 1u);
    EXPECT_EQ(radar[0][0], "99");
    EXPECT_NEAR(std::stod(radar[0][1]), 0.02337, 1e-9);
    EXPECT_GT(std::stod(radar[0][2]), 0.02337);
    EXPECT_LT(std::stod(radar[0][2]), 0.02337 + 0.11504);
    EXPECT_NEAR(std::stod(radar[0][2]), 0.089044, 1e-9);
}

// Every frame of both control streams crosses both paths; the controller gets the copy of the
// fast path, and S4 discards the later one of the slow path with reason 3. At 0.5 s the fast
// path is cut: its copies are lost at S2 (reason 4), the slow path's reach the controller, and
// no frame is missing.
TEST(ExampleNetwork, RedundantPathsLoseNothingWhenOneIsCut) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    ProgramRun run = runSimulator({"-t", "1.0", "-db", database, example("frer-redundant-paths.orvo")}, scratch);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    auto sent = query(database,
                      "select r.name, p.flow_name, p.frame_count from port_stat p join active_resource r on "
                      "r.id = p.active_resource_id where r.name in ('S1.FAST.EI.Tx', 'S1.SLOW.EI.Tx', 'S4.CTRL.EI.Tx') "
                      "order by r.name, p.flow_name");
    const std::vector<std::vector<std::string>> expectedSent = {
        {"S1.FAST.EI.Tx", "PedalFrame", "500"}, {"S1.FAST.EI.Tx", "SteeringFrame", "1000"},
        {"S1.SLOW.EI.Tx", "PedalFrame", "500"}, {"S1.SLOW.EI.Tx", "SteeringFrame", "1000"},
        {"S4.CTRL.EI.Tx", "PedalFrame", "500"}, {"S4.CTRL.EI.Tx", "SteeringFrame", "1000"}};
    EXPECT_EQ(sent, expectedSent);

    // The slow copy: 64 bytes at 100 Mbit/s over links of 1 us, through S3 (3 us ingress, 10
    // ns fabric) to S4, whose ingress and fabric end 35.21 us after the IPDU was produced.
    // After the cut S2 sends the fast copy into nothing: lost as it leaves, 15.454 us after.
    auto drops = query(database,
                       "select r.name, d.flow_name, d.reason, count(*), min(d.dropped_time), max(d.dropped_time) "
                       "from dropped_frame_stat d join active_resource r on r.id = d.active_resource_id "
                       "group by r.name, d.flow_name, d.reason order by r.name, d.flow_name");
    struct Drop {
        const char* resource;
        const char* flow;
        const char* reason;
        const char* count;
        double first, last;
    };
    const Drop expectedDrops[] = {
        {"S2.OUT.EI.Tx", "PedalFrame", "4", "250", 0.5002 + 15.454e-6, 0.9982 + 15.454e-6},
        {"S2.OUT.EI.Tx", "SteeringFrame", "4", "500", 0.5 + 15.454e-6, 0.999 + 15.454e-6},
        {"S4.CTRL.EI.SeqRcvyFunc", "PedalFrame", "3", "250", 0.0002 + 35.21e-6, 0.4982 + 35.21e-6},
        {"S4.CTRL.EI.SeqRcvyFunc", "SteeringFrame", "3", "500", 35.21e-6, 0.499 + 35.21e-6},
    };
    ASSERT_EQ(drops.size(), std::size(expectedDrops));
    for (std::size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(drops[i][0] + " " + drops[i][1]);
        EXPECT_EQ(drops[i][0], expectedDrops[i].resource);
        EXPECT_EQ(drops[i][1], expectedDrops[i].flow);
        EXPECT_EQ(drops[i][2], expectedDrops[i].reason);
        EXPECT_EQ(drops[i][3], expectedDrops[i].count);
        EXPECT_NEAR(std::stod(drops[i][4]), expectedDrops[i].first, 1e-9);
        EXPECT_NEAR(std::stod(drops[i][5]), expectedDrops[i].last, 1e-9);
    }
    auto discards = query(database,
                          "select count(*), min(j.end_time - j.start_time), max(j.end_time - j.start_time) from job j "
                          "join task t on t.id = j.task_id join active_resource r on r.id = j.active_resource_id "
                          "where r.name = 'S4.CTRL.EI.SeqRcvyFunc' and t.name like 'Discard %'");
    EXPECT_EQ(discards[0][0], "750");
    EXPECT_NEAR(std::stod(discards[0][1]), 3e-9, 1e-12);
    EXPECT_NEAR(std::stod(discards[0][2]), 3e-9, 1e-12);

    // The fast copy: 4 us in the talker, 6.74 us to S1, 3.01 us there, two 1 Gbit/s hops of
    // 0.722 us with 0.31 us in S2 and S4 each, 6.74 us to CTRL: 22.554 us. After the cut the
    // slow copy's 35.21 us and 6.74 us to CTRL: 41.95 us. As many samples as without the cut.
    auto timers = query(database,
                        "select t.name, count(l.latency_time), min(l.latency_time), max(l.latency_time) from timer t "
                        "join latency l on l.timer_id = t.id where t.name like '% to CTRL' group by t.id order by t.id");
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0][1], "999");
    EXPECT_EQ(timers[1][1], "499");
    for (const auto& row : timers) {
        SCOPED_TRACE(row[0]);
        EXPECT_NEAR(std::stod(row[2]), 0.022554, 1e-9);
        EXPECT_NEAR(std::stod(row[3]), 0.04195, 1e-9);
    }
}

// In 1 s CAM sends 100 point clouds of 2008 UDP bytes, each in two IPv4 fragments; ECU sends 50
// status frames (IPDUs directly in Ethernet) and the grandmaster 7 Syncs, which SW relays. Each
// port writes its ingress counters, then its egress ones, in configuration order, zero counts
// included, devices in file order (hosts before switches).
TEST(ExampleNetwork, PacketCountersCountEachKindPerSide) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    ProgramRun run = runSimulator({"-t", "1.0", "-db", database, example("packet-counters.orvo")}, scratch);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    auto counters = query(database,
                          "select r.name, c.type, c.count, c.run_id from packet_counter c join active_resource r "
                          "on r.id = c.active_resource_id order by c.rowid");
    const std::vector<std::vector<std::string>> expected = {
        {"ECU.P1.II.Rx", "gPTP Sync Message", "7", "1"},
        {"ECU.P1.II.Rx", "IPv4 Datagram", "200", "1"},
        {"ECU.P1.EI.Tx", "IPv4 Datagram", "0", "1"},
        {"ECU.P1.EI.Tx", "gPTP Message", "0", "1"},
        {"SW.CAM.II.Rx", "IPv4 Datagram", "200", "1"},
        {"SW.CAM.II.Rx", "UDP Datagram", "200", "1"},
        {"SW.CAM.II.Rx", "PTP Message", "0", "1"},
        {"SW.ECU.EI.Tx", "gPTP Message", "7", "1"},
        {"SW.ECU.EI.Tx", "gPTP Sync Message", "7", "1"},
        {"SW.ECU.EI.Tx", "UDP Datagram", "200", "1"},
        {"SW.ECU.EI.Tx", "PROFINET RT Frame", "0", "1"},
    };
    EXPECT_EQ(counters, expected);
    // The counters see what the transmitters send.
    auto sent = query(database,
                      "select p.flow_name, p.frame_count from port_stat p join active_resource r on "
                      "r.id = p.active_resource_id where r.name = 'SW.ECU.EI.Tx' order by p.flow_name");
    const std::vector<std::vector<std::string>> frames = {{"PointCloudDatagram", "200"}, {"Sync", "7"}};
    EXPECT_EQ(sent, frames);
}

// The replayed camera sends, every 33.3 ms, six video frames and two PROFINET frames (30 times
// in 1 s: 240 frames); the radar 196 object lists in UDP datagrams. Video is of no counted kind,
// and the radar's datagrams go to no PTP port.
TEST(ExampleNetwork, CameraReplayCountsProfinetFramesAndDatagrams) {
    Scratch scratch;
    std::string database = scratch.file("results.db");
    ProgramRun run = runSimulator({"-t", "1.0", "-s", "1", "-db", database, example("camera-replay.orvo")}, scratch,
                                  {{"ORVO_CAPTURE_PATH", std::string(NETSIM_EXAMPLES)}});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    auto counters = query(database,
                          "select r.name, c.type, c.count from packet_counter c join active_resource r "
                          "on r.id = c.active_resource_id order by c.rowid");
    const std::vector<std::vector<std::string>> expected = {
        {"ADAS.P1.II.Rx", "PROFINET RT Frame", "60"}, {"ADAS.P1.II.Rx", "UDP Datagram", "196"},
        {"SW.ADAS.EI.Tx", "IPv4 Datagram", "196"},    {"SW.ADAS.EI.Tx", "UDP Datagram", "196"},
        {"SW.ADAS.EI.Tx", "PTP Message", "0"},        {"SW.ADAS.EI.Tx", "PROFINET RT Frame", "60"},
    };
    EXPECT_EQ(counters, expected);
    auto sent = query(database,
                      "select p.flow_name, p.frame_count from port_stat p join active_resource r on "
                      "r.id = p.active_resource_id where r.name = 'SW.ADAS.EI.Tx' order by p.flow_name");
    const std::vector<std::vector<std::string>> frames = {{"FrontVideo", "240"}, {"RadarObjects", "196"}};
    EXPECT_EQ(sent, frames);
}

}  // namespace
}  // namespace netsim::cli::test
