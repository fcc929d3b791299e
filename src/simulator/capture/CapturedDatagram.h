#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulator/ip/IPv4Header.h"
#include "simulator/timesync/PtpMessage.h"

namespace netsim {

class CaptureFrame;

// The IPv4 datagram a captured frame carries, read from its bytes: the header of RFC 791
// and, for a datagram that starts its UDP datagram (fragment offset 0), the UDP header behind
// it (and the PTP message it carries to a PTP port). Every field goes through the value rules of simulated datagrams, so a datagram the
// engine cannot carry (TCP, a reserved bit set) fails with their messages; headers that run
// past the captured bytes fail with a message that names the capture file.
struct CapturedDatagram {
    IPv4Header header;
    std::optional<UdpHeader> udp;
    // The PTP message a UDP datagram to port 319 or 320 carries, decoded from the bytes behind
    // the UDP header.
    std::optional<PtpMessage> ptp;

    static CapturedDatagram read(const CaptureFrame& frame, const std::string& fileName);
};

}  // namespace netsim
