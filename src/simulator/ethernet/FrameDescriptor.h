#pragma once

#include <cstdint>
#include <optional>

#include "simulator/ethernet/MacAddress.h"

namespace netsim {

class EthernetFrame;
class EthernetIngressInterface;
struct FrameNames;

// What travels with a frame from its source or ingress port to an egress interface. Each
// egress port gets its own copy, because the transmit request writes into it.
struct FrameDescriptor {
    const EthernetIngressInterface* ingress = nullptr;  // none for frames made on the device
    EthernetFrame* frame = nullptr;
    MacAddress source;
    MacAddress destination;
    int32_t priority = 0;
    uint16_t vid = 1;
    // The stream found by stream identification (its flow's names); none if none.
    const FrameNames* stream = nullptr;
    // None until the frame is numbered or decoded: every 16-bit value is a real number.
    std::optional<uint16_t> sequenceNumber;
};

}  // namespace netsim
