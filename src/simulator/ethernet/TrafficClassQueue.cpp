#include "simulator/ethernet/TrafficClassQueue.h"

#include <string>

#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/TransmissionSelector.h"

namespace netsim {

TrafficClassQueue::TrafficClassQueue(EthernetEgressInterface& egress, unsigned index)
    : Processor(&egress, "Q" + std::to_string(index)), egress_(egress), index_(index), preemptTask_(*this) {}

void TrafficClassQueue::push(EthernetFrame* frame) {
    frames_.push_back(frame);
    if (frames_.size() == 1) egress_.selector().queueFilled(index_);
}

EthernetFrame* TrafficClassQueue::pop() {
    EthernetFrame* frame = frames_.front();
    frames_.pop_front();
    if (frames_.empty()) egress_.selector().queueEmptied(index_);
    return frame;
}

void TrafficClassQueue::offerHead(double time) {
    if (downstream_->offer(time, *this) == kOfferCanPreempt) preemptAndOffer(time);
}

// The job is a marker of 1 ps in the trace; the cut happens as it ends.
void TrafficClassQueue::schedulePreemption(double time) { preemptTask_.scheduleGlobal(time, time + kTimeResolution); }

void TrafficClassQueue::preemptAndOffer(double time) {
    EthernetTransmitter& transmitter = egress_.transmitter();
    // A plan can outlive its reason: the frame may have ended, or another queue's cut came first.
    if (frames_.empty() || !transmitter.canCutAt(time)) return;
    // The cut goes down the pipeline of the frame on the wire, whose shaper settles its credit.
    if (TrafficClassQueue* onWire = transmitter.currentQueue()) onWire->downstream()->preempt(time);
    // A shaper or gate may still hold this queue back; then the cut frame must not wait.
    if (downstream_->offer(time, *this) != kOfferStarted) transmitter.lookForFrame(time);
}

TrafficClassQueue* TrafficClassQueue::select(double, bool expressOnly) {
    if (frames_.empty()) return nullptr;
    if (expressOnly && !frames_.front()->isExpress()) return nullptr;
    return this;
}

}  // namespace netsim
