/*
 * Decodes the IPv4 datagram in a captured frame's payload into a CapturedDatagram: always the IPv4
 * header, and for a first fragment also the UDP header and, for the PTP ports, the PTP message.
 * Every length check comes before the bytes it guards are read, and a short capture throws through
 * cutShort, naming the file and the frame's sequence number. Fields are stored through the
 * IPv4Header and UdpHeader setters in wire order.
 */
#include "simulator/capture/CapturedDatagram.h"

#include <span>

#include "common/Exception.h"
#include "simulator/capture/CaptureFrame.h"

namespace netsim {
namespace {

// Network byte order: the bytes 0x12, 0x34 give 0x1234.
uint16_t read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

[[noreturn]] void cutShort(const std::string& fileName, const CaptureFrame& frame, const char* what,
                           uint32_t needed) {
    throw Exception("simulator/CapturedDatagram", "CapturedDatagram::read", 0,
                    "Capture file '%s', frame %u: the %s needs %u bytes of payload, the capture holds %u",
                    fileName.c_str(), frame.sequence(), what, needed, frame.payloadLength());
}

}  // namespace

CapturedDatagram CapturedDatagram::read(const CaptureFrame& frame, const std::string& fileName) {
    const uint8_t* bytes = frame.payload();
    const uint32_t length = frame.payloadLength();
    // The fixed-size header is checked first, because the IHL field that gives the real header
    // length lies inside it.
    if (length < IPv4Header::kBytes) cutShort(fileName, frame, "IPv4 header", IPv4Header::kBytes);

    CapturedDatagram datagram;
    IPv4Header& header = datagram.header;
    header.setIhl(bytes[0] & 0x0F);
    // IHL counts 32-bit words: 5 gives 20 header bytes and 15 gives 60.
    const uint32_t headerBytes = 4u * header.ihl();
    if (length < headerBytes) cutShort(fileName, frame, "IPv4 header", headerBytes);
    // DSCP is the top six bits and ECN the bottom two: 0xB8 gives DSCP 46 and ECN 0.
    header.setDscp(bytes[1] >> 2);
    header.setEcn(bytes[1] & 0x03);
    header.setTotalLength(read16(bytes + 2));
    header.setIdentification(read16(bytes + 4));
    // The top three bits of byte 6 are the reserved flag, DF and MF, in that order.
    header.setReserved(bytes[6] >> 7);
    header.setDf((bytes[6] >> 6) & 1);
    header.setMf((bytes[6] >> 5) & 1);
    // The low 13 bits count 8-byte units: bytes 0x20 0x05 (MF set, offset 5) give 40.
    header.setFragmentOffset(8u * (read16(bytes + 6) & 0x1FFF));
    header.setTtl(bytes[8]);
    header.setProtocol(bytes[9]);
    // Any other protocol throws here, before the addresses are read.
    if (header.protocol() != IPv4Header::kProtocolUdp && header.protocol() != IPv4Header::kProtocolExperimental)
        throw Exception("simulator/FakeIPv4_Datagram", "FakeIPv4_Datagram::FakeIPv4_Datagram", 0,
                        "Unhandled IPv4 datagram Protocol field value: %u", static_cast<unsigned>(header.protocol()));
    header.setHeaderChecksum(read16(bytes + 10));
    header.setSource(IPv4Address({bytes[12], bytes[13], bytes[14], bytes[15]}));
    header.setDestination(IPv4Address({bytes[16], bytes[17], bytes[18], bytes[19]}));

    // Only the fragment that starts a UDP datagram carries its header.
    if (header.fragmentOffset() == 0) {
        // The UDP header must follow the IPv4 header in full, so the need grows with IHL.
        if (length < headerBytes + UdpHeader::kBytes) cutShort(fileName, frame, "UDP header", headerBytes + UdpHeader::kBytes);
        const uint8_t* at = bytes + headerBytes;
        UdpHeader& udp = datagram.udp.emplace();
        udp.setSourcePort(read16(at));
        udp.setDestinationPort(read16(at + 2));
        udp.setLength(read16(at + 4));
        udp.setChecksum(read16(at + 6));
        // PTP over UDP: event messages go to port 319, general messages to port 320.
        if (udp.destinationPort() == 319 || udp.destinationPort() == 320) {
            const uint32_t at = headerBytes + UdpHeader::kBytes;
            // The span covers the rest of the captured payload; the UDP length field does not
            // limit it.
            datagram.ptp = PtpMessage::decode(std::span<const uint8_t>(bytes + at, length - at));
        }
    }
    return datagram;
}

}  // namespace netsim
