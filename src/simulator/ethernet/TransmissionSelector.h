#pragma once

#include <cstdint>
#include <vector>

#include "simulator/ethernet/EthTxPipeline.h"

namespace netsim {

// Chooses the next frame for the transmitter by strict priority: the highest traffic class
// that can supply one. A bit mask of non-empty queues lets the scan skip empty classes; the
// "higher class chosen" notices go only where something listens (shapers).
class TransmissionSelector final : public EthTxDownstreamPipelineElement, public EthTxUpstreamPipelineElement {
public:
    // One upstream element per traffic class, in ascending class order.
    void setUpstream(std::vector<EthTxUpstreamPipelineElement*> upstream, bool notifyLowerClasses);
    void setPreemptionActive(bool active) { preemptionActive_ = active; }

    void queueFilled(unsigned trafficClass) { nonEmpty_ |= 1u << trafficClass; }
    void queueEmptied(unsigned trafficClass) { nonEmpty_ &= ~(1u << trafficClass); }

    TrafficClassQueue* select(double time, bool expressOnly) override;

    void preempt(double time) override { downstream_->preempt(time); }
    int offer(double time, TrafficClassQueue& queue) override { return downstream_->offer(time, queue); }
    void transmissionFinished(double time, TrafficClassQueue& queue) override {
        downstream_->transmissionFinished(time, queue);
    }
    void readyForNextFrame(double time, TrafficClassQueue& queue) override {
        downstream_->readyForNextFrame(time, queue);
    }

private:
    TrafficClassQueue* scan(double time, bool expressOnly);

    std::vector<EthTxUpstreamPipelineElement*> upstream_;
    uint32_t nonEmpty_ = 0;
    bool notifyLowerClasses_ = false;
    bool preemptionActive_ = false;
};

}  // namespace netsim
