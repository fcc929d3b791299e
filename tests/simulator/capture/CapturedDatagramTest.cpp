/*
 * Builds IPv4 datagrams byte by byte, places each as the payload of a captured Ethernet frame in
 * an in-memory pcap, and checks what CapturedDatagram::read makes of it: the IPv4 fields, a UDP
 * header, a PTP message, or an error. readAs turns either outcome into one string, so each case is
 * one expected line, and it replaces the load name in messages with '@'.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CaptureFileWriter.h"
#include "common/Exception.h"
#include "simulator/capture/CapturedDatagram.h"
#include "simulator/capture/PcapStream.h"

namespace netsim {
namespace {

// An IPv4 header (20 bytes) followed by a UDP header and data, as a captured frame carries it.
std::vector<uint8_t> ipv4Bytes(uint8_t versionIhl, uint8_t tos, uint16_t totalLength, uint16_t flagsOffset,
                               uint8_t protocol, std::size_t rest) {
    std::vector<uint8_t> bytes = {versionIhl, tos, static_cast<uint8_t>(totalLength >> 8),
                                  static_cast<uint8_t>(totalLength), 0x12, 0x34,
                                  static_cast<uint8_t>(flagsOffset >> 8), static_cast<uint8_t>(flagsOffset), 64,
                                  protocol, 0xAB, 0xCD, 10, 0, 0, 1, 10, 0, 0, 2};
    // UDP: ports 5000 and 5001, length 16, checksum 0x0102; then counting bytes.
    std::vector<uint8_t> udp = {0x13, 0x88, 0x13, 0x89, 0x00, 0x10, 0x01, 0x02};
    // rest counts the bytes after the 20-byte header: up to the first 8 come from the UDP header,
    // so a rest below 8 cuts it short, and every later byte equals its index.
    for (std::size_t i = 0; i < rest; ++i) bytes.push_back(i < udp.size() ? udp[i] : static_cast<uint8_t>(i));
    return bytes;
}

// A whole UDP datagram from port 5000 to the port, whose payload of the given length starts
// with the octet (a PTP header's majorSdoId and messageType).
std::vector<uint8_t> ptpDatagram(uint16_t port, uint8_t octet0, uint8_t length) {
    // Total length covers 20 IPv4 bytes, 8 UDP bytes and the payload: for length 44 that is 72,
    // with a UDP length of 52.
    std::vector<uint8_t> bytes = ipv4Bytes(0x45, 0, static_cast<uint16_t>(28 + length), 0, 17, 0);
    bytes.insert(bytes.end(), {0x13, 0x88, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0,
                               static_cast<uint8_t>(8 + length), 0, 0, octet0, 0x02});
    // The two octets written above plus zeros make the payload exactly length bytes, so length
    // must be at least 2.
    bytes.resize(bytes.size() + length - 2, 0);
    return bytes;
}

// Reads the bytes as the payload of a captured frame (tagged when asked) and describes the
// outcome: the header fields, or the error with the file written as '@'.
std::string readAs(const std::vector<uint8_t>& payload, bool tagged = false) {
    // The frame gets no payload of its own; the test bytes are appended behind the header, and
    // behind a VLAN tag when tagged, so they start where the frame's payload starts.
    std::vector<uint8_t> frame = test::capturedEthernetFrame(0x02AA, 0x02BB, 0x0800, 0,
                                                             tagged ? std::optional<uint16_t>(0x2005) : std::nullopt);
    frame.insert(frame.end(), payload.begin(), payload.end());
    const std::string file = test::CaptureFileWriter::pcap().pcapRecord(0, 0, frame).bytes();
    PcapStream stream;
    // load reads the bytes under the name 'c.pcap' with no file on disk; that name is what the
    // error branch replaces.
    stream.load("c.pcap", std::vector<uint8_t>(file.begin(), file.end()));
    try {
        CapturedDatagram datagram = CapturedDatagram::read(stream.replayedStream()->frame(0), stream.fileName());
        const IPv4Header& h = datagram.header;
        std::string text = "ihl " + std::to_string(h.ihl()) + " dscp " + std::to_string(h.dscp()) + " ecn " +
                           std::to_string(h.ecn()) + " total " + std::to_string(h.totalLength()) + " id " +
                           std::to_string(h.identification()) + (h.df() ? " DF" : "") + (h.mf() ? " MF" : "") +
                           " offset " + std::to_string(h.fragmentOffset()) + " ttl " + std::to_string(h.ttl()) +
                           " protocol " + std::to_string(h.protocol()) + " " + h.source().toString() + " > " +
                           h.destination().toString();
        // A later fragment gets no UDP header, so nothing is added for it.
        if (datagram.udp)
            text += " udp " + std::to_string(datagram.udp->sourcePort()) + " > " +
                    std::to_string(datagram.udp->destinationPort()) + " length " +
                    std::to_string(datagram.udp->length());
        if (datagram.ptp) text += " ptp " + std::string(datagram.ptp->displayName()) + " type " +
                                  std::to_string(static_cast<int>(datagram.ptp->messageType()));
        return text;
    } catch (const Exception& e) {
        std::string message = e.message();
        for (std::size_t at; (at = message.find("c.pcap")) != std::string::npos;) message.replace(at, 6, "@");
        return "error: " + message;
    }
}

TEST(CapturedDatagramTest, HeadersAreReadFromTheCapturedBytesAndCheckedLikeSimulatedOnes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool tagged;
        std::string outcome;
    };
    // A TOS of 0xB9 splits into DSCP 46 (the upper six bits) and ECN 1 (the lower two).
    const std::string whole = "ihl 5 dscp 46 ecn 1 total 36 id 4660 offset 0 ttl 64 protocol 17 10.0.0.1 > 10.0.0.2 ";
    // Flags 0x2000 set MF alone, and that first fragment still gets a UDP header even with
    // protocol 253; 0x4000 | 185 sets DF with an offset of 185 × 8 = 1480. The low nibble of the
    // first PTP octet is the type: 0x10 gives 0, 0x1B gives 11, and 0x1C gives the unfamiliar 0xC.
    // UDP length's low byte is byte 25 (20 + 4 + 1). IHL 15 asks for 60 header bytes when 28 are
    // captured, and a rest of 7 leaves 27 of the 28 both headers need.
    const Case cases[] = {
        {"a whole UDP datagram", ipv4Bytes(0x45, 0xB9, 36, 0, 17, 16), false, whole + "udp 5000 > 5001 length 16"},
        {"behind a VLAN tag", ipv4Bytes(0x45, 0xB9, 36, 0, 17, 16), true, whole + "udp 5000 > 5001 length 16"},
        {"first fragment", ipv4Bytes(0x45, 0, 36, 0x2000, 253, 16), false,
         "ihl 5 dscp 0 ecn 0 total 36 id 4660 MF offset 0 ttl 64 protocol 253 10.0.0.1 > 10.0.0.2 udp 5000 > 5001 "
         "length 16"},
        // A later fragment carries no UDP header: its bytes are not read as one.
        {"later fragment", ipv4Bytes(0x45, 0, 28, 0x4000 | 185, 17, 4), false,
         "ihl 5 dscp 0 ecn 0 total 28 id 4660 DF offset 1480 ttl 64 protocol 17 10.0.0.1 > 10.0.0.2"},
        {"options: the UDP header follows them", [] {
             std::vector<uint8_t> b = ipv4Bytes(0x46, 0, 40, 0, 17, 0);
             b.insert(b.end(), {1, 1, 1, 1, 0x00, 0x07, 0x00, 0x08, 0x00, 0x0C, 0, 0, 9, 9, 9, 9});
             return b;
         }(), false, "ihl 6 dscp 0 ecn 0 total 40 id 4660 offset 0 ttl 64 protocol 17 10.0.0.1 > 10.0.0.2 udp 7 > 8 length 12"},
        // A datagram to port 319 or 320 carries a PTP message; nothing else is decoded.
        {"PTP Sync to port 319", ptpDatagram(319, 0x10, 44), false,
         "ihl 5 dscp 0 ecn 0 total 72 id 4660 offset 0 ttl 64 protocol 17 10.0.0.1 > 10.0.0.2 udp 5000 > 319 length 52 "
         "ptp Sync type 0"},
        {"PTP Announce to port 320", ptpDatagram(320, 0x1B, 64), false,
         "ihl 5 dscp 0 ecn 0 total 92 id 4660 offset 0 ttl 64 protocol 17 10.0.0.1 > 10.0.0.2 udp 5000 > 320 length 72 "
         "ptp PTP Message type 11"},
        {"PTP port, unfamiliar type", ptpDatagram(320, 0x1C, 44), false,
         "error: Encountered an unfamiliar PTP message with messageType = 0xC\n"},
        {"PTP port, message cut short", ptpDatagram(319, 0x10, 25), false,
         "error: A PTP message of 25 octets ends inside its field 'sourcePortIdentity' (octets 20 to 29)"},
        {"TCP", ipv4Bytes(0x45, 0, 40, 0, 6, 20), false, "error: Unhandled IPv4 datagram Protocol field value: 6"},
        {"ICMP", ipv4Bytes(0x45, 0, 28, 0, 1, 8), false, "error: Unhandled IPv4 datagram Protocol field value: 1"},
        {"IHL below 5", ipv4Bytes(0x44, 0, 36, 0, 17, 16), false,
         "error: An IPv4 Internet Header Length (IHL) field value of 4 is less than the minimum allowed value of 5"},
        {"total length below 20", ipv4Bytes(0x45, 0, 19, 0, 17, 16), false,
         "error: An IPv4 Total Length field value of 19 is less than the minimum allowed value of 20"},
        {"reserved bit", ipv4Bytes(0x45, 0, 36, 0x8000, 17, 16), false,
         "error: An IPv4 reserved bit field value of 1 is greater than the minimum allowed value of 0"},
        {"UDP length 7", [] {
             std::vector<uint8_t> b = ipv4Bytes(0x45, 0, 36, 0, 17, 16);
             b[25] = 7;
             return b;
         }(), false, "error: A non-zero UDP datagram Length field value of 7 is less than the minimum allowed value of 8"},
        {"cut inside the IPv4 header", std::vector<uint8_t>(19, 0x45), false,
         "error: Capture file '@', frame 0: the IPv4 header needs 20 bytes of payload, the capture holds 19"},
        {"options past the captured bytes", ipv4Bytes(0x4F, 0, 60, 0, 17, 8), false,
         "error: Capture file '@', frame 0: the IPv4 header needs 60 bytes of payload, the capture holds 28"},
        {"cut inside the UDP header", ipv4Bytes(0x45, 0, 36, 0, 17, 7), false,
         "error: Capture file '@', frame 0: the UDP header needs 28 bytes of payload, the capture holds 27"},
        {"nothing behind the Ethernet header", {}, false,
         "error: Capture file '@', frame 0: the IPv4 header needs 20 bytes of payload, the capture holds 0"},
    };
    // Every case reads a pcap of its own with one record, so each error names frame 0.
    for (const Case& c : cases) EXPECT_EQ(readAs(c.payload, c.tagged), c.outcome) << c.what;
}

}  // namespace
}  // namespace netsim
