/*
 * Runs small networks in which a sensor's port replays a capture file through one switch to a
 * display host, and checks send times, frame typing, tagging, random offsets, damaged input and
 * load-time validation. Each test writes capture bytes with CaptureFileWriter into the fixture's
 * TempDir and builds the topology text with replayNetwork. It runs that text in a NetworkRun up to
 * an end time. Results come from the run's job rows per resource, its received list, its results
 * tables (latency, port_stat, message) and, where payload details matter, a receive observer set
 * on Display before the run. Expected times are derived from the delay constants below through
 * arrival; load errors are checked without a run, through modelLoadError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CaptureFileWriter.h"
#include "TempDir.h"
#include "common/Exception.h"
#include "host/HostOperations.h"
#include "simulator/ModelLoad.h"
#include "simulator/capture/ProfinetRTMessage.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim::test {
namespace {

// Absolute tolerance for every time comparison here, in seconds; latencies, read in milliseconds,
// are compared with it too.
constexpr double kTolerance = 1e-9;
constexpr double kPropagation = 1e-9;  // a link of the default length
// The two switch terms of arrival, this ingress delay and the fabric time below, each count once,
// as every path crosses SW1 only.
constexpr double kIngressDelay = 3e-6;
constexpr double kFabric = 1e-8;
constexpr double kRelease = 2e-6;  // a stream task's job at 100 Mbit/s
// Enters only the latency, which runs from the release to the end of this job on the Display, not
// the received time.
constexpr double kReceive = 2e-6;  // the receiving host's "EthSwRx" job

// Source address of every replayed frame built here; the destination used throughout is
// 0x02FFFFFFFFFF.
constexpr uint64_t kCameraMac = 0x0200000000C1;
constexpr uint64_t kOtherMac = 0x0200000000C2;

// Sent at t by the sensor, received by the display behind the switch.
double arrival(double t, double bytes) {
    // Store-and-forward through SW1: the frame is sent whole on L1 and propagates, passes the
    // switch's ingress and fabric, then is sent whole again on L2 and propagates. For 118 bytes
    // this is t + 2 × transmission(118) + 2 ns + 3.01 us.
    return t + transmission(bytes) + kPropagation + kIngressDelay + kFabric + transmission(bytes) + kPropagation;
}

// A camera-video frame (EtherType 0x88B5); camera(100) takes 114 captured bytes, as the record
// offsets in the damaged-capture test show, and is 118 bytes long on arrival.
std::vector<uint8_t> camera(std::size_t payload, uint64_t source = kCameraMac) {
    return capturedEthernetFrame(0x02FFFFFFFFFF, source, 0x88B5, payload);
}

// Camera -- SW1 -- Display in VLAN 1; the camera's port replays the capture file.
std::string replayNetwork(const std::string& captureFile, const std::string& streamAttributes,
                          const std::string& rest = "") {
    // Unlike the host, the sensor lists its port without an EthernetPorts wrapper; that port's
    // captureFile is what gets replayed. streamAttributes is spliced into the CapturedStream
    // element and rest follows the streams, where tests add the timer.
    return "<Sensors><Sensor name=\"Camera\"><EthernetPort name=\"P1\" portNumber=\"1\" captureFile=\"" + captureFile +
           "\"/></Sensor></Sensors>"
           "<Hosts><Host name=\"Display\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts>"
           "</Host></Hosts>"
           "<Switches><Switch name=\"SW1\"><EthernetPort name=\"P1\" portNumber=\"1\"/>"
           "<EthernetPort name=\"P2\" portNumber=\"2\"/></Switch></Switches>"
           "<Vlans><Vlan name=\"V1\" vid=\"1\"><EthernetPort name=\"SW1.P1\" tagged=\"false\"/>"
           "<EthernetPort name=\"SW1.P2\" tagged=\"false\"/></Vlan></Vlans>"
           "<EthernetLinks><Link name=\"L1\" portA=\"Camera.P1\" portB=\"SW1.P1\"/>"
           "<Link name=\"L2\" portA=\"SW1.P2\" portB=\"Display.P1\"/></EthernetLinks>"
           "<CapturedStreams><CapturedStream name=\"Video\" delivery=\"unicast\" sourcePort=\"Camera.P1\" " +
           streamAttributes +
           "><Path><Node name=\"Camera\"/><Node name=\"SW1\"/><Node name=\"Display\"/></Path></CapturedStream>"
           "</CapturedStreams>" +
           rest;
}

// The latency rows the tests count come from this timer on Video, started at Camera and stopped at
// Display.
const std::string kTimer =
    "<Timers><Timer name=\"T1\" object=\"Video\" start=\"Camera\" stop=\"Display\"/></Timers>";

// The TempDir lives for the whole test, so the capture paths stay valid while each run reads them.
class ReplayRunTest : public ::testing::Test {
protected:
    std::string capture(const std::string& name, const CaptureFileWriter& file) {
        return captures_.write(name, file.bytes());
    }
    TempDir captures_;
};

// The camera's frames leave at their capture times plus the offset, one CPU job each; after
// the last one the capture starts again a wrap-around delay later. Two frames captured at
// one instant are released in file order, the second after the first one's job. Nothing is
// released at or after the end time.
TEST_F(ReplayRunTest, ReplayThroughASwitchWithExactSendTimes) {
    CaptureFileWriter file = CaptureFileWriter::pcap();
    // Record times are 0, 100, 100 and 250 us after the first one; the replay keeps these gaps and
    // puts the first at the offset.
    file.pcapRecord(50, 0, camera(100))
        .pcapRecord(50, 100, camera(100))
        .pcapRecord(50, 100, camera(200))
        .pcapRecord(50, 250, camera(100));
    const std::string path = capture("camera.pcap", file);
    // The offset of 1 ms places the first release; the wrap-around delay of 1 ms after the last
    // frame at 1.25 ms starts the next pass at 2.25 ms.
    NetworkRun run(replayNetwork(path, "offset=\"0.001\" wrapAroundDelay=\"0.001\" priority=\"5\"", kTimer));
    run.run(0.0025);

    // Releases: 1 ms, 1.1 ms, 1.1 ms + one job, 1.25 ms, then 2.25 ms, 2.35 ms, 2.35 ms + one
    // job; the next would be due at 2.5 ms, the end. The second frame of an instant waits in
    // the port's queue until the first one is sent.
    const std::vector<double> releases = {1e-3,     1.1e-3, 1.1e-3 + kRelease, 1.25e-3,
                                          2.25e-3, 2.35e-3, 2.35e-3 + kRelease};
    // Received lengths; the port statistics below count 4 bytes fewer per frame, 114 and 214.
    const std::vector<double> bytes = {118, 118, 218, 118, 118, 118, 218};
    std::vector<Row> cpu = run.jobs("Camera.CPU");
    ASSERT_EQ(cpu.size(), releases.size());
    // One row per frame sent by the camera port's transmit resource, each holding name, start and
    // end.
    std::vector<Row> sent = run.jobs("Camera.P1.EI.Tx");
    ASSERT_EQ(sent.size(), releases.size());
    ASSERT_EQ(run.received.size(), releases.size());
    // One latency row per frame, in milliseconds, in release order.
    auto latencies = run.results().rows("select latency_time from latency");
    ASSERT_EQ(latencies.size(), releases.size());
    // When the camera port finishes its last frame: a frame released while the port is busy starts
    // when it frees, as frame 2, released one job after frame 1 at 1.1 ms, waits for frame 1 to
    // finish sending.
    double portFree = 0.0;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const double start = std::max(releases[i], portFree);
        portFree = start + transmission(bytes[i]);
        // Each CPU job starts at its release and lasts kRelease.
        EXPECT_EQ(cpu[i][0], text("StreamTx Video"));
        EXPECT_NEAR(std::get<double>(cpu[i][1]), releases[i], kTolerance);
        EXPECT_NEAR(std::get<double>(cpu[i][2]), releases[i] + kRelease, kTolerance);
        EXPECT_EQ(sent[i][0], text("EthHwTx Video"));
        EXPECT_NEAR(std::get<double>(sent[i][1]), start, kTolerance);
        EXPECT_NEAR(std::get<double>(sent[i][2]), portFree, kTolerance);
        EXPECT_EQ(run.received[i].frame, "Video");
        EXPECT_EQ(run.received[i].length, bytes[i]);
        EXPECT_NEAR(run.received[i].time, arrival(start, bytes[i]), kTolerance);
        // Latency runs from the release, not from the send start, to the end of Display's receive
        // job, in ms; for frame 0 that is (arrival(1 ms, 118) + 2 us − 1 ms) × 1000.
        EXPECT_NEAR(std::get<double>(latencies[i][0]), (arrival(start, bytes[i]) + kReceive - releases[i]) * 1e3,
                    kTolerance);
    }
    // Counted like any frame (without the FCS), in the stream's colour code.
    EXPECT_EQ(run.results().rows("select r.name, p.flow_name, p.frame_count, p.bit_count from port_stat p join "
                                 "active_resource r on r.id = p.active_resource_id order by p.rowid"),
              (std::vector<Row>{{text("Camera.P1.EI.Tx"), text("Video"), integer(7), integer(8 * (5 * 114 + 2 * 214))},
                                {text("SW1.P2.EI.Tx"), text("Video"), integer(7), integer(8 * (5 * 114 + 2 * 214))}}));
    // The camera port's rows and the switch port's rows carry one and the same colour code.
    EXPECT_EQ(run.results().rows("select distinct color_code from port_stat"), (std::vector<Row>{{integer(6)}}));
}

// Replayed frames are typed by their EtherType; the kinds that timers can follow are sampled
// where the stream starts (IPv4 by its UDP datagram, PROFINET by its message, camera video by
// the frame), the others are not. A captured VLAN tag is not kept. A PTP message, decoded from
// the capture, is as long as it was captured and, like every PTP frame, ends at the ingress of
// the next port.
TEST_F(ReplayRunTest, ReplayedFramesAreTypedByEtherType) {
    auto ipv4 = [](uint8_t tos, uint8_t protocol) {
        std::vector<uint8_t> bytes = {0x45, tos, 0, 100, 0, 1, 0, 0, 64, protocol, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2,
                                      0x13, 0x88, 0x13, 0x89, 0, 80, 0, 0};
        bytes.resize(100, 0xEE);
        return bytes;
    };
    // A UDP datagram to the port whose payload starts with a PTP header of the first octet.
    auto ptpOverUdp = [&](uint16_t port, uint8_t octet0) {
        std::vector<uint8_t> bytes = ipv4(0x00, 17);
        // Bytes 22 and 23 are the UDP destination port: 319 carries PTP event messages, 320
        // general ones.
        bytes[22] = static_cast<uint8_t>(port >> 8);
        bytes[23] = static_cast<uint8_t>(port);
        // Zeroes the 72 UDP payload bytes, so the PTP header is zero apart from its first two
        // octets.
        std::fill(bytes.begin() + 28, bytes.end(), 0);
        // The low four bits of this octet are the PTP messageType: 0x10 gives 0 (Sync), 0x18 gives
        // 8 (Follow_Up); the next octet, 2, is the PTP version.
        bytes[28] = octet0;
        bytes[29] = 0x02;
        return bytes;
    };
    auto frame = [](uint16_t etherType, const std::vector<uint8_t>& payload, bool tagged = false) {
        // A payload of 0 gives just the header, plus a tag of value 0x0007 when asked for; the
        // case's payload is then appended as captured.
        std::vector<uint8_t> bytes = capturedEthernetFrame(0x02FFFFFFFFFF, kCameraMac, etherType, 0,
                                                           tagged ? std::optional<uint16_t>(0x0007) : std::nullopt);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    // length is the on-wire length expected both at the camera port and at the Display; latencies
    // is how many latency rows the timer leaves.
    struct Case {
        const char* what;
        std::vector<uint8_t> captured;
        uint32_t length;
        std::size_t latencies;
        const char* payload;  // display name of the received payload field; none when nothing arrives
        PayloadKind kind;     // of the received payload; Other for an opaque one or none
        int ptpType;          // messageType of the PTP message its UDP datagram carries; -1 for none
    };
    // 60 bytes make a 78-byte frame; read as PTP, its first octet 0x11 gives messageType 1
    // (Delay_Req).
    const std::vector<uint8_t> opaque(60, 0x11);
    const PayloadKind other = PayloadKind::Other;
    // The tagged case still expects 118 bytes, as the captured tag is not kept, and the 10-byte
    // payload is padded to 64. Delay_Req ends at the switch's ingress, so Display sees nothing and
    // payload stays empty; LLDP arrives but leaves no latency row.
    const Case cases[] = {
        {"IPv4 with UDP", frame(0x0800, ipv4(0x00, 17)), 118, 1, "IPv4 Datagram", PayloadKind::IPv4Datagram, -1},
        {"IPv4 behind a captured tag", frame(0x0800, ipv4(0x00, 17), true), 118, 1, "IPv4 Datagram",
         PayloadKind::IPv4Datagram, -1},
        {"PTP Sync over UDP", frame(0x0800, ptpOverUdp(319, 0x10)), 118, 1, "IPv4 Datagram", PayloadKind::IPv4Datagram,
         0},
        {"PTP Follow_Up over UDP", frame(0x0800, ptpOverUdp(320, 0x18)), 118, 1, "IPv4 Datagram",
         PayloadKind::IPv4Datagram, 8},
        {"PROFINET", frame(0x8892, opaque), 78, 1, "PROFINET", PayloadKind::ProfinetRT, -1},
        {"camera video", frame(0x88B5, opaque), 78, 1, "Unknown Frame", PayloadKind::CameraVideo, -1},
        {"PTP Delay_Req", frame(0x88F7, opaque), 78, 0, "", other, -1},
        {"LLDP", frame(0x88CC, opaque), 78, 0, "Unknown Frame", other, -1},
        {"short payload: padded", frame(0x88B5, std::vector<uint8_t>(10, 1)), 64, 1, "Unknown Frame",
         PayloadKind::CameraVideo, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes typed.pcap again, with its one record at time 0.
        const std::string path = capture("typed.pcap", CaptureFileWriter::pcap().pcapRecord(0, 0, c.captured));
        // Priority 3 is the DSCP checked below; a wrap-around delay of 1 s puts the second pass
        // past the 0.5 s end, so one frame is sent.
        NetworkRun run(replayNetwork(path, "offset=\"0\" wrapAroundDelay=\"1\" priority=\"3\"", kTimer));
        std::string payload;
        // Values kept when nothing sets them: DSCP 99 and PTP type -1 when no IPv4 datagram or PTP
        // message arrives, kind Other when the payload pointer is null.
        uint32_t dscp = 99;
        PayloadKind kind = other;
        int ptpType = -1;
        // Set before the run, so it is called for the frame the Display receives.
        static_cast<EndDevice&>(run.model().findDeviceWithName("Display"))
            .setReceiveObserver([&](double, EthernetPort&, const EthernetFrame& received) {
                payload = received.payload().displayName();
                // What a frame counter reads: the kind, then the class it names.
                const EthernetFramePayload* typed = received.payload().payload;
                if (typed != nullptr) kind = typed->kind();
                if (kind == PayloadKind::IPv4Datagram) {
                    const auto* ipv4 = static_cast<const IPv4Datagram*>(typed);
                    dscp = ipv4->dscp();
                    const EthernetFramePayload* carried = ipv4->datagram()->payload();
                    if (carried != nullptr && carried->kind() == PayloadKind::PtpMessage)
                        ptpType = static_cast<int>(static_cast<const PtpMessagePayload*>(carried)->message().messageType());
                }
                // These checks sit in the callback, so a case where nothing reaches the Display
                // checks neither length nor tag.
                EXPECT_EQ(received.length(), c.length);
                EXPECT_FALSE(received.isTagged());
            });
        run.run(0.5);
        std::vector<Row> sent = run.jobs("Camera.P1.EI.Tx");
        ASSERT_EQ(sent.size(), 1u);
        // The send job lasts the transmission of the expected length, so padding and the dropped
        // tag show on the wire, not just at the receiver.
        EXPECT_NEAR(std::get<double>(sent[0][2]) - std::get<double>(sent[0][1]), transmission(c.length), kTolerance);
        EXPECT_EQ(payload, c.payload);
        EXPECT_EQ(static_cast<int>(kind), static_cast<int>(c.kind));
        EXPECT_EQ(ptpType, c.ptpType);
        EXPECT_EQ(run.results().rows("select latency_time from latency").size(), c.latencies);
        // A replayed datagram carries its stream's priority as DSCP.
        if (std::string(c.payload) == "IPv4 Datagram") {
            EXPECT_EQ(dscp, 3u);
        }
    }
}

// A stream that names its VLAN is tagged with it and its priority when the sensor's port
// belongs to that VLAN: the tag makes the frame four bytes longer.
TEST_F(ReplayRunTest, AStreamInItsVlanIsTaggedWithItsPriority) {
    // One 100-byte camera frame, 118 bytes long untagged.
    const std::string path = capture("tagged.pcap", CaptureFileWriter::pcap().pcapRecord(0, 0, camera(100)));
    const std::string vlans =
        "<Vlans><Vlan name=\"V5\" vid=\"5\"><EthernetPort name=\"Camera.P1\" tagged=\"true\"/>"
        "<EthernetPort name=\"SW1.P1\" tagged=\"true\"/><EthernetPort name=\"SW1.P2\" tagged=\"true\"/></Vlan>"
        "<Vlan name=\"V1\" vid=\"1\"><EthernetPort name=\"SW1.P1\" tagged=\"false\"/>"
        "<EthernetPort name=\"SW1.P2\" tagged=\"false\"/></Vlan></Vlans>";
    std::string network = replayNetwork(path, "offset=\"0\" wrapAroundDelay=\"1\" priority=\"6\" vid=\"5\"");
    // Swaps the base network's whole Vlans element, 8 being the length of "</Vlans>", for one
    // where V5 holds Camera.P1 and both switch ports tagged, while V1 stays untagged on the
    // switch.
    const std::size_t from = network.find("<Vlans>");
    network.replace(from, network.find("</Vlans>") + 8 - from, vlans);
    NetworkRun run(network);
    std::vector<std::string> received;
    static_cast<EndDevice&>(run.model().findDeviceWithName("Display"))
        .setReceiveObserver([&](double, EthernetPort&, const EthernetFrame& frame) {
            received.push_back(std::to_string(frame.length()) + " bytes, VID " + std::to_string(frame.vid()) +
                               ", PCP " + std::to_string(frame.pcp()));
        });
    run.run(0.5);
    std::vector<Row> sent = run.jobs("Camera.P1.EI.Tx");
    ASSERT_EQ(sent.size(), 1u);
    // 122 is 118 plus the 4-byte tag, on the camera's port as at the Display, which reads VID 5
    // and PCP 6 from the stream's vid and priority.
    EXPECT_NEAR(std::get<double>(sent[0][2]) - std::get<double>(sent[0][1]), transmission(122), kTolerance);
    EXPECT_EQ(received, std::vector<std::string>{"122 bytes, VID 5, PCP 6"});
}

// Without an offset a stream starts at a random time below 33 ms, in steps of 33 ns, drawn
// from the run's generator: the same seed gives the same start.
TEST_F(ReplayRunTest, ARandomOffsetDependsOnlyOnTheSeed) {
    const std::string path = capture("random.pcap", CaptureFileWriter::pcap().pcapRecord(0, 0, camera(100)));
    auto start = [&](int64_t seed) {
        // With randomOffset and no offset, the start is drawn from the seed given to NetworkRun.
        NetworkRun run(replayNetwork(path, "randomOffset=\"true\" wrapAroundDelay=\"1\""), seed);
        run.run(0.5);
        std::vector<Row> cpu = run.jobs("Camera.CPU");
        EXPECT_EQ(cpu.size(), 1u);
        // The release is the CPU job's start; -1 only when no job ran, which the size check has
        // already reported.
        return cpu.empty() ? -1.0 : std::get<double>(cpu[0][1]);
    };
    const double first = start(7);
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 0.033);
    // The start over 33 ns must be a whole number of steps, within 1e-6 of a step.
    const double steps = first / 33e-9;
    EXPECT_NEAR(steps, std::round(steps), 1e-6);
    // A new run with seed 7 must repeat the start exactly, and seed 8 must draw another one.
    EXPECT_EQ(start(7), first);
    EXPECT_NE(start(8), first);
}

// Damaged records are left out with a warning in the run's messages; a datagram the engine
// cannot carry fails the run when it is replayed, not when the capture is read.
TEST_F(ReplayRunTest, DamagedCapturesWarnAndUnreplayableFramesFailTheRun) {
    CaptureFileWriter damaged = CaptureFileWriter::pcap();
    // Record 0 is good, record 1 holds only 3 bytes, and record 2 is given 1000 as a fourth
    // argument, which the expected warning reports as running past the end of the file.
    damaged.pcapRecord(0, 0, camera(100)).pcapRecord(0, 5, {1, 2, 3}).pcapRecord(0, 9, camera(100), 1000);
    const std::string path = capture("damaged.pcap", damaged);
    {
        NetworkRun run(replayNetwork(path, "offset=\"0\" wrapAroundDelay=\"1\""));
        run.run(0.5);
        // Only record 0 is replayed, as record 1 is skipped, record 2 dropped, and the 1 s
        // wrap-around delay ends past the run.
        EXPECT_EQ(run.received.size(), 1u);
        // Offsets: the 24-byte pcap file header, record 0's 16-byte header and its 114 bytes put
        // record 1 at 154; its own 16-byte header and 3 bytes put record 2 at 173.
        EXPECT_EQ(run.results().rows("select type, message_text from message order by rowid"),
                  (std::vector<Row>{{integer(2), text("Capture file '" + path +
                                                      "': record 1 at offset 154 holds 3 bytes, too few for an "
                                                      "Ethernet header; it is skipped")},
                                    {integer(2), text("Capture file '" + path +
                                                      "': record 2 at offset 173 runs past the end of the file; it "
                                                      "is dropped")}}));
    }
    // An IPv4 header with protocol 6 (TCP) and total length 40, followed by 20 zero bytes.
    std::vector<uint8_t> tcp = capturedEthernetFrame(0x02FFFFFFFFFF, kCameraMac, 0x0800, 0);
    tcp.insert(tcp.end(), {0x45, 0, 0, 40, 0, 1, 0, 0, 64, 6, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2});
    tcp.resize(tcp.size() + 20, 0);
    // A UDP datagram to port 320 whose payload of the given length starts with the octet.
    auto udpToPtpPort = [](uint8_t octet0, uint8_t length) {
        std::vector<uint8_t> bytes = capturedEthernetFrame(0x02FFFFFFFFFF, kCameraMac, 0x0800, 0);
        // 20 bytes of IPv4 header, 8 of UDP header and the payload; for the lengths used here, 44
        // and 20, that is 72 and 48, which fit the single byte written.
        const uint8_t total = static_cast<uint8_t>(28 + length);
        bytes.insert(bytes.end(), {0x45, 0, 0, total, 0, 1, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2});
        // UDP from port 5000 to 320 (0x0140), length 8 plus the payload, checksum zero.
        bytes.insert(bytes.end(), {0x13, 0x88, 0x01, 0x40, 0, static_cast<uint8_t>(8 + length), 0, 0});
        bytes.push_back(octet0);
        bytes.resize(bytes.size() + length - 1, 0);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        std::string message;
    };
    // 0x1C gives messageType 0xC, which the run rejects; a 20-octet message ends inside
    // sourcePortIdentity, whether carried directly (EtherType 0x88F7) or over UDP.
    const Case cases[] = {
        {"TCP", tcp, "Unhandled IPv4 datagram Protocol field value: 6"},
        {"a PTP message cut short", capturedEthernetFrame(0x02FFFFFFFFFF, kCameraMac, 0x88F7, 20),
         "A PTP message of 20 octets ends inside its field 'sourcePortIdentity' (octets 20 to 29)"},
        {"a Signaling message over UDP", udpToPtpPort(0x1C, 44),
         "Encountered an unfamiliar PTP message with messageType = 0xC\n"},
        {"a PTP message over UDP cut short", udpToPtpPort(0x10, 20),
         "A PTP message of 20 octets ends inside its field 'sourcePortIdentity' (octets 20 to 29)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureFileWriter mixed = CaptureFileWriter::pcap();
        // A good frame at 0 and the bad one 500 us later: the run must deliver the first before
        // failing on the second, which shows the failure comes at replay, not at load.
        mixed.pcapRecord(0, 0, camera(100)).pcapRecord(0, 500, c.frame);
        NetworkRun run(replayNetwork(capture("unreplayable.pcap", mixed), "offset=\"0\" wrapAroundDelay=\"1\""));
        try {
            run.run(0.5);
            // Reached only when run returns without throwing.
            ADD_FAILURE() << "the run went on";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The good frame was delivered before the failure.
        EXPECT_EQ(run.received.size(), 1u);
    }
}

TEST_F(ReplayRunTest, SensorsAndCapturedStreamsAreCheckedWhenLoaded) {
    // Two frames 10 us apart, so the capture loads even though no wrap-around delay is given.
    const std::string frames = capture("frames.pcap", CaptureFileWriter::pcap()
                                                          .pcapRecord(0, 0, camera(100))
                                                          .pcapRecord(0, 10, camera(100)));
    const std::string single = capture("single.pcap", CaptureFileWriter::pcap().pcapRecord(0, 0, camera(100)));
    // A pcap file without records.
    const std::string empty = capture("empty.pcap", CaptureFileWriter::pcap());
    // Only an offset, so wrapAroundDelay is absent: the single-frame case below reports that as a
    // delay of 0.
    const std::string ok = "offset=\"0\"";
    struct Case {
        const char* what;
        std::string network;
        std::string error;  // the topology file written as '@'
    };
    // A CapturedStreams element holding one stream with just these attributes, with no devices
    // around it.
    auto stream = [](const std::string& attributes) {
        return "<CapturedStreams><CapturedStream " + attributes + "/></CapturedStreams>";
    };
    // A network that loads, with a second CapturedStream inserted before the closing tag, for the
    // checks that involve two streams.
    auto withSecond = [&](const std::string& attributes) {
        std::string network = replayNetwork(frames, ok);
        network.insert(network.find("</CapturedStreams>"), "<CapturedStream " + attributes + "/>");
        return network;
    };
    // An empty error means the model loads.
    const Case cases[] = {
        {"a replay that loads", replayNetwork(frames, ok), ""},
        {"capture file not found", replayNetwork("missing.pcap", ok), "Capture file not found: [missing.pcap]"},
        {"no extension", replayNetwork(captures_.write("capture", ""), ok),
         "No capture file extension: " + captures_.file("capture")},
        {"no frames", replayNetwork(empty, ok),
         "In orvo-file '@', CapturedStream element 'Video': capture file '" + empty +
             "' of source port 'Camera.P1' holds no frame to replay"},
        {"one frame, no delay", replayNetwork(single, ok),
         "In orvo-file '@', CapturedStream element 'Video', attribute 'wrapAroundDelay': the replayed frames of "
         "capture file '" + single + "' share one time stamp, so a delay of 0 would repeat them without end"},
        {"priority 8", replayNetwork(frames, "offset=\"0\" priority=\"8\""),
         "Priority out of bound: the priority 8 is larger or equal to the number of available priority levels, which "
         "is 8"},
        {"priority not a number", replayNetwork(frames, "offset=\"0\" priority=\"high\""),
         "@: element 'CapturedStream' with name 'Video', attribute 'priority': attribute missing or invalid"},
        {"no offset", replayNetwork(frames, ""),
         "@: element 'CapturedStream' with name 'Video': attribute 'randomOffset' missing, not defined or set to "
         "'false' and attribute 'offset' missing or not defined': if attribute 'randomOffset' is not set to true, "
         "attribute 'offset' must specify a number greater than or equal to zero"},
        {"offset not finite", replayNetwork(frames, "offset=\"inf\""),
         "@: element 'CapturedStream' with name 'Video': attribute 'randomOffset' missing, not defined or set to "
         "'false' and attribute 'offset' missing or not defined': if attribute 'randomOffset' is not set to true, "
         "attribute 'offset' must specify a number greater than or equal to zero"},
        {"negative offset", replayNetwork(frames, "offset=\"-0.1\""),
         "@: element 'CapturedStream' with name 'Video', attribute 'offset': attribute value must be greater than or "
         "equal to zero"},
        {"random offset neither true nor false", replayNetwork(frames, "randomOffset=\"yes\""),
         "@: element 'CapturedStream' with name 'Video', attribute 'randomOffset': attribute set to 'yes': if defined, "
         "this attribute must be either 'true' or 'false'"},
        {"negative delay", replayNetwork(frames, "offset=\"0\" wrapAroundDelay=\"-1\""),
         "@: element 'CapturedStream' with name 'Video', attribute 'wrapAroundDelay': value '-1' must be a finite "
         "number of seconds greater than or equal to zero"},
        {"unknown attribute", replayNetwork(frames, "offset=\"0\" period=\"1\""),
         "@: element 'CapturedStream': attribute 'period' not valid"},
        {"duplicate name", withSecond("name=\"Video\" delivery=\"unicast\" sourcePort=\"Display.P1\" offset=\"0\""),
         "In orvo-file '@': CapturedStream element: name attribute: 'Video' is not a unique name"},
        {"a second stream of the sensor",
         withSecond("name=\"Audio\" delivery=\"unicast\" sourcePort=\"Camera.P1\" offset=\"0\""),
         "In orvo-file '@', Stream-element 'Audio', attribute 'source': Sensor 'Camera' is already associated with a "
         "Stream"},
        {"no source", withSecond("name=\"Audio\" delivery=\"unicast\" offset=\"0\""),
         "In orvo-file '@': CapturedStream element 'Audio': attribute 'source': attribute missing or not defined"},
        {"a source port without a capture",
         withSecond("name=\"Audio\" delivery=\"broadcast\" sourcePort=\"Display.P1\" offset=\"0\""),
         "In orvo-file '@', CapturedStream element 'Audio': source port 'Display.P1' names no capture file to replay"},
        {"an unknown source", withSecond("name=\"Audio\" delivery=\"broadcast\" sourcePort=\"Radar.P1\" offset=\"0\""),
         "No Host or Sensor named 'Radar'"},
        {"another element", "<CapturedStreams><Stream name=\"Video\"/></CapturedStreams>",
         "In orvo-file '@', element 'Stream': element not valid"},
        {"a stream without a name", stream("delivery=\"unicast\""),
         "@: element 'CapturedStream', attribute 'name': attribute missing or not defined"},
        {"a sensor without a name", "<Sensors><Sensor/></Sensors>", "Encountered Sensor element missing the name attribute"},
        {"another device kind", "<Sensors><Host name=\"Camera\"/></Sensors>",
         "While parsing a Sensors element; expected a Sensor element name, encountered: Host"},
        {"two sensors of one name", "<Sensors><Sensor name=\"Camera\"/><Sensor name=\"Camera\"/></Sensors>",
         "Sensor name 'Camera' is not unique"},
        {"a sensor's child that is no port", "<Sensors><Sensor name=\"Camera\"><EthernetPorts/></Sensor></Sensors>",
         "Expected element named 'EthernetPort', encountered: 'EthernetPorts'"},
        {"a sensor attribute", "<Sensors><Sensor name=\"Camera\" kind=\"video\"/></Sensors>",
         "ZAVURIV element 'Sensor': invalid attribute: 'kind'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Each case gets its own directory and is wrapped in a Network element of version 40, so
        // '@' in the expected errors stands for this path.
        std::string path = dir.write("network.orvo", "<Network version=\"40\">" + c.network + "</Network>");
        EXPECT_EQ(modelLoadError(path), c.error) << c.what;
    }
    EngineContext::destroy();
}

}  // namespace
}  // namespace netsim::test
