#pragma once

#include <cstdint>

namespace netsim {

class EthernetFrame;

constexpr uint16_t kPtpEtherType = 0x88F7;

// What a port with time synchronisation does with PTP frames (EtherType 0x88F7): it takes
// their time stamps as they start to leave and to arrive, and consumes the messages that
// complete ingress. Ports without time synchronisation have none, so other networks pay one
// pointer test per frame for it.
class PtpFrameHandler {
public:
    virtual ~PtpFrameHandler() = default;
    virtual void transmissionStarted(double time, const EthernetFrame& frame) = 0;
    virtual void receptionStarted(double time, const EthernetFrame& frame) = 0;
    // After ingress; the frame stays the caller's to free.
    virtual void receive(double time, const EthernetFrame& frame) = 0;
};

}  // namespace netsim
