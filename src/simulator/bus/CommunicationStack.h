#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/ethernet/Device.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/os/CpuTask.h"

namespace netsim {

class CommunicationStack;
class EthernetFrameFlow;
class FramePool;
struct FrameNames;
class Ipdu;
class IpduManager;
class TimeSampler;

// Queued IPDU copies of a module, at most one per IPDU: a newer copy replaces the older one
// and goes to the back. The buffers are short (one entry per IPDU the module sends), so a
// scan of the entries is cheaper than any index.
class IpduBuffer {
public:
    ~IpduBuffer();
    void put(Ipdu* copy);
    bool empty() const { return entries_.empty(); }
    Ipdu* front() const { return entries_.front(); }
    // The front copy, now the caller's.
    Ipdu* popFront();

private:
    std::vector<Ipdu*> entries_;
};

// "PduSwTx": produces its IPDU at the end of every job and hands it to the router.
class IpduProducerTask final : public ScheduledTask {
public:
    IpduProducerTask(CommunicationStack& stack, Ipdu& ipdu, std::string periodText);
    bool isIpduProducer() const override { return true; }
    int32_t onCommence(double) override;
    void onTerminate(double time) override;
    Ipdu& ipdu() const { return ipdu_; }

private:
    CommunicationStack& stack_;
    Ipdu& ipdu_;
};

// "AppRx": takes the IPDU copy handed to it when its job starts.
class IpduConsumerTask final : public ScheduledTask {
public:
    IpduConsumerTask(CommunicationStack& stack, const Ipdu& ipdu);
    ~IpduConsumerTask() override;
    int32_t onCommence(double time) override;
    // A copy that arrives while one waits replaces it.
    void hand(Ipdu* copy);
    uint64_t consumedCount() const { return consumed_; }

private:
    CommunicationStack& stack_;
    const Ipdu& ipdu_;
    Ipdu* waiting_ = nullptr;
    uint64_t consumed_ = 0;
};

// "EthIfTx": each job hands the Ethernet interface module's front IPDU to the flows that
// carry it.
class TransmitEthernetFrameSwTask final : public ScheduledTask {
public:
    explicit TransmitEthernetFrameSwTask(CommunicationStack& stack);
    int32_t onCommence(double) override { return colour(); }
    void onTerminate(double time) override;

private:
    CommunicationStack& stack_;
};

// "EthSwRx <frame>": the receive job of one frame from the device's receive queue.
class ReceiveEthFrameCpuTask final : public ScheduledTask {
public:
    explicit ReceiveEthFrameCpuTask(CommunicationStack& stack);
    int32_t onCommence(double) override { return colour(); }
    void onTerminate(double time) override;

private:
    CommunicationStack& stack_;
};

// What runs on an end device between its CPU and its ports: the PDU router, the Ethernet
// interface module with its queue and transmit task, the IPDU producers and consumers, and
// the receive queue of Ethernet frames. Every table is indexed by IPDU and filled at load,
// so a send or a reception looks nothing up by name.
class CommunicationStack final : public EthernetFrameSink {
public:
    CommunicationStack(EndDevice& device, FramePool& pool, IpduManager& ipdus);
    ~CommunicationStack() override;

    EndDevice& device() const { return device_; }
    OS& os() const;

    // Load: the producer of an IPDU on this device, with its offset.
    IpduProducerTask& createProducer(Ipdu& ipdu);
    // Load: this device sends the IPDU through the Ethernet interface module on that flow.
    void addEthernetRoute(Ipdu& ipdu, const EthernetFrameFlow& flow);
    // Load: IPDU timers that start at the producer or stop at the consumer of the IPDU.
    void attachStartSampler(const Ipdu& ipdu, TimeSampler& sampler);
    void attachStopSampler(const Ipdu& ipdu, TimeSampler& sampler);

    // Run: the router copies the IPDU to the modules of its route; false when it has none.
    bool route(double time, Ipdu& ipdu);
    // Run: an IPDU arrived on this device: routed on (a gateway) or consumed.
    void deliver(double time, Ipdu* copy);
    void receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) override;

    // Task hooks.
    void produced(double time, IpduProducerTask& producer);
    void transmitNext(double time);
    void consumed(double time, const Ipdu& copy);
    void receiveJobEnded(double time);
    uint64_t receivedFrameCount() const { return receivedFrames_; }

private:
    struct IpduEntry {
        bool routedToEthernet = false;
        std::vector<const EthernetFrameFlow*> flows;  // flows that carry it from here, in flow order
        const FrameNames* frameNames = nullptr;
        std::unique_ptr<IpduConsumerTask> consumer;
        std::vector<TimeSampler*> startSamplers;
        std::vector<TimeSampler*> stopSamplers;
    };

    IpduEntry& entry(const Ipdu& ipdu);
    void activateReception(double time);
    static void sample(const std::vector<TimeSampler*>& samplers, uint64_t instance, double time);

    EndDevice& device_;
    FramePool& pool_;
    IpduManager& ipdus_;
    std::vector<IpduEntry> entries_;  // by IPDU index
    IpduBuffer ethernetQueue_;
    std::unique_ptr<TransmitEthernetFrameSwTask> ethernetTransmit_;
    std::vector<IpduProducerTask*> producers_;

    RingBuffer<EthernetFrame*> receiveQueue_;
    EthernetFrame* frameInProgress_ = nullptr;
    std::unique_ptr<ReceiveEthFrameCpuTask> receiveTasks_[2];
    unsigned receiveIndex_ = 0;
    uint64_t receivedFrames_ = 0;
};

}  // namespace netsim
