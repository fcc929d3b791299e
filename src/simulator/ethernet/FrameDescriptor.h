#pragma once

#include <cstdint>
#include <string>

#include "simulator/ethernet/MacAddress.h"

namespace netsim {

class EthernetFrame;
class EthernetIngressInterface;

// What travels with a frame from its source or ingress port to an egress interface. Each
// egress port gets its own copy, because the transmit request writes into it.
struct FrameDescriptor {
    const EthernetIngressInterface* ingress = nullptr;  // none for frames made on the device
    EthernetFrame* frame = nullptr;
    MacAddress source;
    MacAddress destination;
    int32_t priority = 0;
    uint16_t vid = 1;
    const std::string* streamName = nullptr;  // found by stream identification; none if none
    bool hasSequenceNumber = false;           // a flag of its own: every 16-bit value is a real one
    uint16_t sequenceNumber = 0;
};

}  // namespace netsim
