#pragma once

#include <memory>

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/kernel/Task.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class EthernetFrame;
class EthernetIngressInterface;
class FrameCounters;
class ISimulationPersistence;

// Collects frames arriving over the link, named "Rx": a frame is fully received one
// transmission time (at this port's speed) after its first bit arrives. Frames that arrive
// while one is being received wait in arrival order.
//
// Under frame preemption the sender's cut suspends the ordinary task, which keeps the frame
// and the sender's remaining time; express frames are received on the second task meanwhile,
// and the rest of the cut frame, when it arrives, completes it on the ordinary task. Only the
// last part hands the frame on, so a cut frame is received, sampled and counted once.
class EthernetReceiver final : public Processor {
public:
    explicit EthernetReceiver(EthernetIngressInterface& ingress);
    ~EthernetReceiver() override;

    // The first bit of a frame has propagated to this port.
    void receive(double time, EthernetFrame* frame);
    // The sender cut the frame it was sending, with that much left to send.
    void suspend(double time, EthernetFrame* frame, double remaining);
    // The rest of a cut frame has propagated to this port.
    void receiveContinuation(double time, EthernetFrame* frame);

    // Timers whose start point is this side of a switch port.
    SamplingPoint& samplingPoint() { return samplers_; }

    // The packet counters of the port's ingress side; none unless it configures any.
    void setPacketCounters(std::unique_ptr<FrameCounters> counters);
    const FrameCounters* packetCounters() const { return counters_.get(); }
    void writePacketCounters(ISimulationPersistence& sink) const;

private:
    class EthernetReceiverTask final : public Task {
    public:
        explicit EthernetReceiverTask(EthernetReceiver& receiver) : Task("EthHwRx", &receiver), receiver_(receiver) {}
        void onTerminate(double time) override { receiver_.endReception(time, *this); }
        std::string_view jobName() override;

        EthernetFrame* frame = nullptr;
        bool suspended = false;
        double remaining = 0.0;  // of a suspended frame

        bool running() const { return frame != nullptr && !suspended; }

    private:
        EthernetReceiver& receiver_;
    };

    EthernetReceiverTask& taskFor(const EthernetFrame& frame);
    // A frame can start when nothing is being received and its task holds no other frame.
    bool canStart(EthernetFrame* frame);
    void startReception(double time, EthernetFrame* frame);
    void endReception(double time, EthernetReceiverTask& task);
    void startWaiting(double time);
    // A suspended task is not receiving: express frames pass while it waits.
    bool receiving() const { return normal_.running() || express_.running(); }

    EthernetIngressInterface& ingress_;
    EthernetReceiverTask normal_;   // ordinary and preemptable frames
    EthernetReceiverTask express_;  // express frames
    RingBuffer<EthernetFrame*> waiting_;
    SamplingPoint samplers_;
    std::unique_ptr<FrameCounters> counters_;
};

}  // namespace netsim
