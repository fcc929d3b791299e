#pragma once

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/kernel/Task.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class EthernetFrame;
class EthernetIngressInterface;

// Collects frames arriving over the link, named "Rx": a frame is fully received one
// transmission time (at this port's speed) after its first bit arrives. Frames that arrive
// while one is being received wait in arrival order.
class EthernetReceiver final : public Processor {
public:
    explicit EthernetReceiver(EthernetIngressInterface& ingress);
    ~EthernetReceiver() override;

    // The first bit of a frame has propagated to this port.
    void receive(double time, EthernetFrame* frame);

    // Timers whose start point is this side of a switch port.
    SamplingPoint& samplingPoint() { return samplers_; }

private:
    class EthernetReceiverTask final : public Task {
    public:
        explicit EthernetReceiverTask(EthernetReceiver& receiver) : Task("EthHwRx", &receiver), receiver_(receiver) {}
        void onTerminate(double time) override { receiver_.endReception(time, *this); }
        JobRecord* createJobRecord() override;

        EthernetFrame* frame = nullptr;

    private:
        EthernetReceiver& receiver_;
    };

    void startReception(double time, EthernetFrame* frame);
    void endReception(double time, EthernetReceiverTask& task);
    bool receiving() const { return normal_.frame != nullptr || express_.frame != nullptr; }

    EthernetIngressInterface& ingress_;
    EthernetReceiverTask normal_;   // ordinary and preemptable frames
    EthernetReceiverTask express_;  // express frames
    RingBuffer<EthernetFrame*> waiting_;
    SamplingPoint samplers_;
};

}  // namespace netsim
