#pragma once

#include <cstdint>

#include "simulator/ethernet/EthernetFrame.h"

namespace netsim {

// A protocol data unit of the communication stack (an IPDU) as the carriers below that stack
// see it: Ethernet frames, bus frames and UDP datagrams hold it by counted reference without
// knowing the stack. Its index, fixed at load and the same for every copy, lets a bus port
// subscribe to it with one bit test. The IPDU is the one kind; the stack turns a carried
// payload back into its IPDU.
class PduPayload : public EthernetFramePayload {
public:
    PayloadKind kind() const override { return PayloadKind::Ipdu; }
    uint32_t pduIndex() const { return pduIndex_; }
    uint32_t byteLength() const { return static_cast<uint32_t>((sizeInBits() + 7) / 8); }

protected:
    explicit PduPayload(uint32_t pduIndex = 0) : pduIndex_(pduIndex) {}
    void setPduIndex(uint32_t index) { pduIndex_ = index; }

private:
    uint32_t pduIndex_;
};

}  // namespace netsim
