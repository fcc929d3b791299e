#pragma once

#include <string>

#include "simulator/ethernet/EthTxPipeline.h"
#include "simulator/kernel/ActiveResource.h"

namespace netsim {

class EthernetTasEgressInterface;

// The transmission gate of one traffic class, named "G" and the class number. It stands
// between the class's queue (or the queue's credit-based shaper) and the selector: a closed
// gate lets nothing through, and an open one refuses a frame whose transmission would not end
// before the gate next closes (the guard band).
//
// Opening and closing take effect at once; the gate's trace is a job per period in one
// state, "Open" or "Closed", recorded when the period ends, so a gate event allocates
// nothing.
class Gate final : public Processor, public EthTxDownstreamPipelineElement, public EthTxUpstreamPipelineElement {
public:
    Gate(EthernetTasEgressInterface& egress, unsigned trafficClass, EthTxUpstreamPipelineElement& behind);

    unsigned trafficClass() const { return trafficClass_; }
    bool isOpen() const { return open_; }
    // 'o' or 'C'.
    char stateCharacter() const { return open_ ? 'o' : 'C'; }
    bool guardBand() const { return guardBand_; }
    bool stopped() const { return stopped_; }

    void setState(double time, bool open);
    // A stopped gate stays as it is and lets nothing through.
    void stop(double time);

    // Downstream side, seen from the element behind the gate.
    int offer(double time, TrafficClassQueue& queue) override;
    void preempt(double time) override { downstream_->preempt(time); }
    void started(double time, double duration) override { downstream_->started(time, duration); }
    void resumed(double time, double remaining) override { downstream_->resumed(time, remaining); }
    void transmissionFinished(double time, TrafficClassQueue& queue) override {
        downstream_->transmissionFinished(time, queue);
    }
    void readyForNextFrame(double time, TrafficClassQueue& queue) override {
        downstream_->readyForNextFrame(time, queue);
    }
    bool staysOpenUntil(double& target) const override;

    // Upstream side, seen from the selector.
    TrafficClassQueue* select(double time, bool expressOnly) override;
    bool isTransmitting() const override { return behind_.isTransmitting(); }
    void higherClassChosen(double time) override { behind_.higherClassChosen(time); }

private:
    // Whether the head frame of the queue would still be on the wire when the gate closes;
    // notes the refusal and tells the element behind.
    bool guardBandRefuses(double time, const TrafficClassQueue& queue);
    void recordState(double time);

    EthernetTasEgressInterface& egress_;
    unsigned trafficClass_;
    EthTxUpstreamPipelineElement& behind_;
    bool open_ = true;
    bool stopped_ = false;
    bool guardBand_ = false;
    double since_ = 0.0;
};

}  // namespace netsim
