#pragma once

#include <cstdint>

namespace netsim {

class EthernetFrame;
struct FrameDescriptor;

// What the stream services (identification, redundancy and per-stream policing) do with the
// frames passing one port. A port has them only when its device configures any; a port
// without them skips every call.
class PortStreamServices {
public:
    enum class Verdict : uint8_t {
        Pass,
        Filtered,   // refused by per-stream filtering: the caller drops it as at ingress
        Discarded,  // eliminated as a duplicate: already reported; the caller frees it
    };

    virtual ~PortStreamServices() = default;

    // Switch ingress, once the frame's VLAN membership is checked: identification before
    // recovery, decoding, generation, identification after recovery, filtering. Fills the
    // descriptor's stream and sequence number.
    virtual Verdict switchIngress(double time, FrameDescriptor& descriptor) = 0;
    // End-device ingress: identification, decoding and recovery, identification, filtering.
    virtual Verdict hostIngress(double time, EthernetFrame& frame) = 0;
    // A switch's copy for this output port, before its egress processing.
    virtual Verdict recoverAtOutput(double time, const FrameDescriptor& descriptor) = 0;
    // Egress, once the VLAN tag is set: identification, generation, encoding.
    virtual void egress(double time, FrameDescriptor& descriptor) = 0;
};

}  // namespace netsim
