#pragma once

#include <cstdint>

#include "simulator/ethernet/EthTxPipeline.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/kernel/Task.h"

namespace netsim {

class EthernetEgressInterface;
class EthernetFrame;

// The frames of one traffic class in arrival order, named "Q" and the class number. The head
// frame stays queued while it is on the wire and leaves when its transmission ends. Queues
// have no length limit here: switch buffers limit what enters.
class TrafficClassQueue final : public Processor, public EthTxUpstreamPipelineElement {
public:
    TrafficClassQueue(EthernetEgressInterface& egress, unsigned index);

    unsigned index() const { return index_; }
    EthernetEgressInterface& egressInterface() const { return egress_; }

    bool empty() const { return frames_.empty(); }
    std::size_t size() const { return frames_.size(); }
    EthernetFrame* head() const { return frames_.front(); }
    EthernetFrame* at(std::size_t i) const { return frames_[i]; }
    void push(EthernetFrame* frame);
    EthernetFrame* pop();

    // A queue that just received its only frame offers it downstream.
    void offerHead(double time);
    // Plans a "Preempt" job that cuts the preemptable frame on the wire at that time, so that
    // this queue's express head frame can go.
    void schedulePreemption(double time);

    TrafficClassQueue* select(double time, bool expressOnly) override;

    // Sent down the pipeline by the transmitter at the end of the head frame's transmission.
    void transmissionFinished(double time) { downstream_->transmissionFinished(time, *this); }
    void readyForNextFrame(double time) { downstream_->readyForNextFrame(time, *this); }
    void started(double time, double duration) { downstream_->started(time, duration); }
    void resumed(double time, double remaining) { downstream_->resumed(time, remaining); }

private:
    class PreemptPreemptableFrameTask final : public Task {
    public:
        explicit PreemptPreemptableFrameTask(TrafficClassQueue& queue) : Task("Preempt", &queue), queue_(queue) {}
        void onTerminate(double time) override { queue_.preemptAndOffer(time); }

    private:
        TrafficClassQueue& queue_;
    };

    void preemptAndOffer(double time);

    EthernetEgressInterface& egress_;
    unsigned index_;
    RingBuffer<EthernetFrame*> frames_;
    PreemptPreemptableFrameTask preemptTask_;
};

}  // namespace netsim
