#include "simulator/ethernet/TrafficClassQueue.h"

#include <string>

#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/TransmissionSelector.h"

namespace netsim {

TrafficClassQueue::TrafficClassQueue(EthernetEgressInterface& egress, unsigned index)
    : Processor(&egress, "Q" + std::to_string(index)), egress_(egress), index_(index) {}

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
    int answer = downstream_->offer(time, *this);
    if (answer == kOfferCanPreempt) {
        EthernetTransmitter& transmitter = egress_.transmitter();
        if (TrafficClassQueue* onWire = transmitter.currentQueue()) onWire->downstream()->preempt(time);
        downstream_->offer(time, *this);
    }
}

TrafficClassQueue* TrafficClassQueue::select(double, bool expressOnly) {
    if (frames_.empty()) return nullptr;
    if (expressOnly && !frames_.front()->isExpress()) return nullptr;
    return this;
}

}  // namespace netsim
