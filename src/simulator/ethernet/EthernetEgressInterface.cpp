/*
 * Puts frames onto an Ethernet port's egress path. The frame is tagged or untagged and passed to
 * the port's stream services. It is then marked express or preemptable and mapped from its
 * priority to a traffic class through the table. Last, it is pushed onto that class's queue.
 * Construction only sets the selector's preemption mode. A concrete kind then fills the table,
 * builds queues and transmitter with createQueues, and wires the queues to the selector, in that
 * order, because wiring reads queues_. The two default priority-to-class tables and their range
 * checks live here as well.
 */
#include "simulator/ethernet/EthernetEgressInterface.h"

#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/ethernet/PortStreamServices.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/ethernet/TrafficClassQueue.h"

namespace netsim {

EthernetEgressInterface::EthernetEgressInterface(EthernetPort& port, bool preemptionActive, bool hasShapers)
    : SubComponent(&port, "EI"), port_(port), preemptionActive_(preemptionActive), hasShapers_(hasShapers) {
    selector_.setPreemptionActive(preemptionActive);
}

EthernetEgressInterface::~EthernetEgressInterface() = default;

void EthernetEgressInterface::createQueues(unsigned count) {
    for (unsigned i = 0; i < count; ++i) queues_.push_back(std::make_unique<TrafficClassQueue>(*this, i));
    // The transmitter is made after the queues, and the selector's downstream points at it, so
    // every selected frame ends at this port's transmitter.
    transmitter_ = std::make_unique<EthernetTransmitter>(*this);
    selector_.setDownstream(transmitter_.get());
}

void EthernetEgressInterface::wireStrictPriority() {
    std::vector<EthTxUpstreamPipelineElement*> inputs;
    for (auto& queue : queues_) {
        // Each queue sends its notifications straight to the selector, and the same queues, in
        // class order, become the selector's inputs.
        queue->setDownstream(&selector_);
        inputs.push_back(queue.get());
    }
    connectSelector(std::move(inputs));
}

void EthernetEgressInterface::connectSelector(std::vector<EthTxUpstreamPipelineElement*> inputs) {
    selector_.setUpstream(std::move(inputs), hasShapers_);
}

void EthernetEgressInterface::transmitRequest(double time, FrameDescriptor& descriptor, bool tagged) {
    // If the descriptor's priority is signed, the cast through uint32_t keeps a negative value
    // from sign-extending; it reaches the check as a large number rather than a small one.
    Priority<3>::validate(static_cast<uint64_t>(static_cast<uint32_t>(descriptor.priority)));
    auto priority = static_cast<uint32_t>(descriptor.priority);
    EthernetFrame* frame = descriptor.frame;
    // Tagging happens before the stream services see the frame, so they work on its final header
    // and length. Removing a tag may grow the padding back to the 64-byte minimum.
    if (tagged)
        frame->setVlanTag(descriptor.vid, static_cast<uint8_t>(priority));
    else
        frame->removeVlanTag();
    if (PortStreamServices* services = port_.streamServices()) services->egress(time, descriptor);
    queueFrame(time, frame, priority);
}

void EthernetEgressInterface::enqueue(double time, EthernetFrame* frame, uint32_t priority) {
    Priority<3>::validate(priority);
    queueFrame(time, frame, priority);
}

void EthernetEgressInterface::queueFrame(double time, EthernetFrame* frame, uint32_t priority) {
    // Marks are set only on a port with preemption. Otherwise the frame keeps whatever marks it
    // carries.
    if (preemptionActive_) {
        if (express_[priority])
            frame->markExpress();
        else
            frame->markPreemptable();
    }
    // The table gives the class for the priority. For example, with table_[6] == 2, a priority-6
    // frame joins queue 2.
    TrafficClassQueue& queue = *queues_[table_[priority]];
    queue.push(frame);
    // Only a frame that finds its queue empty is offered from here. Frames pushed behind it are
    // not offered by this call.
    if (queue.size() == 1) queue.offerHead(time);
}

EthernetSpsEgressInterface::EthernetSpsEgressInterface(EthernetPort& port, unsigned queueCount,
                                                       bool preemptionActive)
    : EthernetEgressInterface(port, preemptionActive, false) {
    // The table is built first; it throws for a count outside 1 to 8 before any queue or
    // transmitter exists.
    table_ = defaultTrafficClassTable(queueCount);
    createQueues(queueCount);
    wireStrictPriority();
}

TrafficClassTable EthernetSpsEgressInterface::defaultTrafficClassTable(unsigned queueCount) {
    if (queueCount < 1 || queueCount > 8)
        throw Exception("simulator/EthernetSpsEgressInterface", "EthernetSpsEgressInterface::initializeTrafficClassTable",
                        0,
                        "A traffic class count of %u is outside the allowed range [1, 8] for a Bridge Port supporting "
                        "only Strict Priority Scheduling (SPS)",
                        queueCount);
    static const TrafficClassTable kTables[8] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2, 3, 3},
        {0, 0, 1, 1, 2, 2, 3, 4}, {1, 0, 2, 2, 3, 3, 4, 5}, {1, 0, 2, 3, 4, 4, 5, 6}, {1, 0, 2, 3, 4, 5, 6, 7},
    };
    // Row queueCount - 1 belongs to that count of classes; the entry at index p is the class for
    // priority p.
    return kTables[queueCount - 1];
}

TrafficClassTable timeAwareDefaultTrafficClassTable(unsigned queueCount) {
    if (queueCount < 3 || queueCount > 8)
        throw Exception("simulator/EthernetTasEgressInterface", "EthernetTasEgressInterface::initializeTrafficClassTable",
                        0,
                        "A traffic class count of %u is outside the allowed range [3, 8] for a Bridge Port supporting "
                        "Time-Aware Shaper (TAS)",
                        queueCount);
    TrafficClassTable table{};
    for (unsigned priority = 0; priority < table.size(); ++priority)
        table[priority] = static_cast<uint8_t>(priority + queueCount > 8 ? priority + queueCount - 8 : 0);
    return table;
}

}  // namespace netsim
