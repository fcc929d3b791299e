#pragma once

#include <vector>

#include "simulator/bus/FlexRayMessageBuffer.h"
#include "simulator/com/BusInterfaceModule.h"

namespace netsim {

class FlexRayFrameFlow;
class FlexRayPort;

// "FlexRayIf": each "FlexRayIfTx" job assembles frames from the queued IPDUs. Every FlexRay
// frame flow of this device whose IPDUs are all queued gets a frame of copies of them, stored
// in its port's message buffer for its slot (replacing a frame not yet sent there). Only when
// every flow of the device was complete are the IPDUs of the last flow taken out of the
// queue; otherwise every queued IPDU stays and goes into the frames of later assemblies until
// a newer copy replaces it. Receive jobs ("FlexRaySwRx") take 2 us.
class FlexRayInterfaceModule final : public BusInterfaceModule {
public:
    explicit FlexRayInterfaceModule(CommunicationStack& stack);

    // Load, in the order of the flows: a flow from this device carrying these IPDUs, through
    // its port on the flow's bus (none: the flow fails when it first has a frame).
    void addFrameFlow(const FlexRayFrameFlow& flow, const std::vector<const Ipdu*>& ipdus, FlexRayPort* port);

    void transmitNext(double time) override;

private:
    struct FrameFlow {
        const FlexRayFrameFlow* flow;
        std::vector<uint32_t> ipdus;  // IPDU indexes, in the flow's order
        FlexRayPort* port;
        FlexRayMessageBuffer::Entry* entry;
    };

    bool collect(const FrameFlow& flow);

    std::vector<FrameFlow> flows_;
    std::vector<Ipdu*> collected_;  // reused by every assembly
};

}  // namespace netsim
