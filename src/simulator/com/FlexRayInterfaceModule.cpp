/*
 * Builds FlexRay frames from the module's queued IPDU copies: every transmit job walks the flows
 * in load order, and each flow whose IPDUs are all queued gets a frame of fresh copies in its
 * slot's message buffer. Queued copies are shared among flows and stay queued until a pass finds
 * every flow complete.
 */
#include "simulator/com/FlexRayInterfaceModule.h"

#include <algorithm>

#include "simulator/bus/BusFrameFlow.h"
#include "simulator/bus/FlexRayBus.h"
#include "simulator/com/Ipdu.h"
#include "simulator/os/OS.h"

namespace netsim {

FlexRayInterfaceModule::FlexRayInterfaceModule(CommunicationStack& stack)
    : BusInterfaceModule(stack, "FlexRayIfTx", "FlexRaySwRx", stack.os().flexRayIf(), kFlexRayTexts) {}

void FlexRayInterfaceModule::addFrameFlow(const FlexRayFrameFlow& flow, const std::vector<const Ipdu*>& ipdus,
                                          FlexRayPort* port) {
    // The slot is reserved on the port at load, so sending only fills the entry; with no port the
    // entry stays null and the flow fails at its first frame.
    FrameFlow added{&flow, {}, port, port != nullptr ? &port->reserveSlot(flow.slot().slotId) : nullptr};
    for (const Ipdu* ipdu : ipdus) added.ipdus.push_back(ipdu->index());
    // The shared collection buffer is grown to the largest flow's IPDU count, so assembly does not
    // reallocate.
    collected_.reserve(std::max(collected_.capacity(), ipdus.size()));
    flows_.push_back(std::move(added));
}

// The queued copies the flow carries, in queue order; whether they are all there.
bool FlexRayInterfaceModule::collect(const FrameFlow& flow) {
    collected_.clear();
    const IpduBuffer& buffer = queue();
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        Ipdu* copy = buffer.at(i);
        if (std::find(flow.ipdus.begin(), flow.ipdus.end(), copy->index()) != flow.ipdus.end())
            collected_.push_back(copy);
    }
    // The queue holds at most one copy per IPDU, so reaching the flow's count means every IPDU of
    // the flow is present.
    return collected_.size() >= flow.ipdus.size();
}

// A frame waits in its message buffer for its slot, whenever it was stored.
void FlexRayInterfaceModule::transmitNext(double) {
    if (queue().empty()) return;
    bool allComplete = true;
    bool lastComplete = false;
    for (const FrameFlow& flow : flows_) {
        lastComplete = collect(flow);
        if (!lastComplete) {
            allComplete = false;
            continue;
        }
        if (flow.port == nullptr) failMissingPort(flow.flow->busName());
        Bus& bus = *flow.port->bus();
        BusFrame* frame = bus.framePool().create(flow.flow->frameNames(), flow.flow->identifier(),
                                                 bus.portCount() - 1,
                                                 static_cast<int32_t>(collected_.front()->flowIndex()));
        // The frame gets new copies, so the queued copies stay queued for later flows and later
        // assemblies.
        for (Ipdu* copy : collected_) frame->addPdu(copy->copy());
        FlexRayMessageBuffer::put(*flow.entry, frame, flow.flow->slot());
    }
    // collected_ holds only the last flow's copies at this point, so only those leave the queue,
    // and only when no flow was incomplete.
    if (allComplete && lastComplete) queue().removeAll(collected_);
}

}  // namespace netsim
