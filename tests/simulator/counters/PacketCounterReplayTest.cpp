#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CaptureFileWriter.h"
#include "TempDir.h"
#include "simulator/ethernet/NetworkRun.h"

// Replayed traffic through packet counters: captured datagrams carry real UDP ports, so PTP
// over UDP is counted by message type, and PROFINET RT frames by EtherType.
namespace netsim::test {
namespace {

constexpr uint64_t kCameraMac = 0x0200000000C1;

// A captured IPv4 datagram of 100 bytes: protocol, fragment field (flags and offset in 8-byte
// units), and for a datagram that starts one, a UDP header to the port whose payload begins
// with a PTP header of the first octet.
std::vector<uint8_t> ipv4(uint8_t protocol, uint16_t fragment, uint16_t port = 5000, uint8_t ptpOctet0 = 0) {
    std::vector<uint8_t> bytes = {0x45, 0, 0, 100, 0, 1, static_cast<uint8_t>(fragment >> 8),
                                  static_cast<uint8_t>(fragment), 64, protocol, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2,
                                  0x13, 0x88, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0, 80, 0, 0};
    bytes.resize(100, 0);
    bytes[28] = ptpOctet0;
    bytes[29] = 0x02;  // versionPTP 2
    return bytes;
}

// A gPTP message directly in Ethernet: a Sync of 44 octets.
std::vector<uint8_t> gptpSync() {
    std::vector<uint8_t> bytes(44, 0);
    bytes[0] = 0x10;
    bytes[1] = 0x02;
    return bytes;
}

std::vector<uint8_t> frame(uint16_t etherType, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes = capturedEthernetFrame(0x02FFFFFFFFFF, kCameraMac, etherType, 0);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::string counters(const std::string& side, const std::vector<std::string>& types) {
    std::string text = "<" + side + "><PacketCounters>";
    for (const std::string& type : types) text += "<Counter type=\"" + type + "\"/>";
    return text + "</PacketCounters></" + side + ">";
}

const std::vector<std::string> kCameraCounters = {
    "IPv4 Datagram",         "UDP Datagram",           "PTP Message",
    "PTP Sync Message",      "PTP Follow_Up Message",  "PTP Delay_Req Message",
    "PTP Delay_Resp Message", "PTP Announce Message",  "PROFINET RT Frame"};
const std::vector<std::string> kSwitchCounters = {"gPTP Message", "gPTP Sync Message", "UDP Datagram",
                                                   "PROFINET RT Frame"};

// Camera -- SW1 -- Display; the camera replays each captured frame once, 1 ms apart.
TEST(PacketCounterReplayTest, ReplayedFramesAreCountedByWhatTheyCarry) {
    const std::vector<std::vector<uint8_t>> captured = {
        frame(0x0800, ipv4(17, 0, 319, 0x10)),       // PTP Sync over UDP
        frame(0x0800, ipv4(17, 0, 320, 0x18)),       // PTP Follow_Up
        frame(0x0800, ipv4(17, 0, 319, 0x11)),       // PTP Delay_Req
        frame(0x0800, ipv4(17, 0, 320, 0x19)),       // PTP Delay_Resp
        frame(0x0800, ipv4(17, 0, 320, 0x1B)),       // PTP Announce
        frame(0x0800, ipv4(17, 0, 319, 0x12)),       // Pdelay_Req over UDP: PTP, of no counted type
        frame(0x0800, ipv4(17, 0x2000, 5000)),       // first fragment of a datagram to port 5000
        frame(0x0800, ipv4(17, 185, 319, 0x10)),     // a later fragment: no UDP header, so never PTP
        frame(0x0800, ipv4(253, 0, 319, 0x10)),      // experimental protocol: IPv4 only
        frame(0x88F7, gptpSync()),                   // gPTP Sync directly in Ethernet
        frame(0x8892, std::vector<uint8_t>(40, 1)),  // PROFINET RT
        frame(0x88B5, std::vector<uint8_t>(200, 2)),  // camera video
    };
    CaptureFileWriter file = CaptureFileWriter::pcap();
    for (std::size_t i = 0; i < captured.size(); ++i) file.pcapRecord(0, static_cast<uint32_t>(1000 * i), captured[i]);
    TempDir captures;
    const std::string path = captures.write("mixed.pcap", file.bytes());

    NetworkRun run(
        "<Sensors><Sensor name=\"Camera\"><EthernetPort name=\"P1\" portNumber=\"1\" captureFile=\"" + path + "\">" +
        counters("EgressInterface", kCameraCounters) +
        "</EthernetPort></Sensor></Sensors>"
        "<Hosts><Host name=\"Display\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts>"
        "</Host></Hosts><Switches><Switch name=\"SW1\"><EthernetPort name=\"P1\" portNumber=\"1\">" +
        counters("IngressInterface", kSwitchCounters) +
        "</EthernetPort><EthernetPort name=\"P2\" portNumber=\"2\"/></Switch></Switches>"
        "<Vlans><Vlan name=\"V1\" vid=\"1\"><EthernetPort name=\"SW1.P1\" tagged=\"false\"/>"
        "<EthernetPort name=\"SW1.P2\" tagged=\"false\"/></Vlan></Vlans>"
        "<EthernetLinks><Link name=\"L1\" portA=\"Camera.P1\" portB=\"SW1.P1\"/>"
        "<Link name=\"L2\" portA=\"SW1.P2\" portB=\"Display.P1\"/></EthernetLinks>"
        "<CapturedStreams><CapturedStream name=\"Mixed\" delivery=\"unicast\" sourcePort=\"Camera.P1\" offset=\"0\" "
        "wrapAroundDelay=\"1\"><Path><Node name=\"Camera\"/><Node name=\"SW1\"/><Node name=\"Display\"/></Path>"
        "</CapturedStream></CapturedStreams>");
    run.run(0.5);

    ASSERT_EQ(run.jobs("Camera.P1.EI.Tx").size(), captured.size());
    auto rows = run.results().rows(
        "select r.name, c.type, c.count from packet_counter c join active_resource r on r.id = c.active_resource_id "
        "order by c.rowid");
    const std::vector<std::tuple<std::string, std::string, int64_t>> expected = {
        {"Camera.P1.EI.Tx", "IPv4 Datagram", 9},
        {"Camera.P1.EI.Tx", "UDP Datagram", 8},
        {"Camera.P1.EI.Tx", "PTP Message", 6},
        {"Camera.P1.EI.Tx", "PTP Sync Message", 1},
        {"Camera.P1.EI.Tx", "PTP Follow_Up Message", 1},
        {"Camera.P1.EI.Tx", "PTP Delay_Req Message", 1},
        {"Camera.P1.EI.Tx", "PTP Delay_Resp Message", 1},
        {"Camera.P1.EI.Tx", "PTP Announce Message", 1},
        {"Camera.P1.EI.Tx", "PROFINET RT Frame", 1},
        {"SW1.P1.II.Rx", "gPTP Message", 1},
        {"SW1.P1.II.Rx", "gPTP Sync Message", 1},
        {"SW1.P1.II.Rx", "UDP Datagram", 8},
        {"SW1.P1.II.Rx", "PROFINET RT Frame", 1},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::get<std::string>(rows[i][0]), std::get<0>(expected[i])) << i;
        EXPECT_EQ(std::get<std::string>(rows[i][1]), std::get<1>(expected[i])) << i;
        EXPECT_EQ(std::get<int64_t>(rows[i][2]), std::get<2>(expected[i])) << std::get<1>(expected[i]);
    }
}

}  // namespace
}  // namespace netsim::test
