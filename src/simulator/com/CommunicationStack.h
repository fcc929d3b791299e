#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/com/IpduTable.h"
#include "simulator/ethernet/Device.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/os/CpuTask.h"
#include "simulator/os/DeclaredTask.h"

namespace netsim {

class BusInterfaceModule;
class CanInterfaceModule;
class FlexRayInterfaceModule;
class LinInterfaceModule;
class CommunicationStack;
class EthernetFrameFlow;
class EthernetTransportProtocol;
class FramePool;
struct FrameNames;
class Ipdu;
class IpduManager;
class TimeSampler;
class UdpFlow;

// Queued IPDU copies of a module, at most one per IPDU: a newer copy replaces the older one
// and goes to the back. The buffers are short (one entry per IPDU the module sends), so a
// scan of the entries is cheaper than any index.
class IpduBuffer {
public:
    ~IpduBuffer();
    void put(Ipdu* copy);
    bool empty() const { return entries_.empty(); }
    Ipdu* front() const { return entries_.front(); }
    std::size_t size() const { return entries_.size(); }
    Ipdu* at(std::size_t index) const { return entries_[index]; }
    // The front copy, now the caller's.
    Ipdu* popFront();
    // Takes out and releases each of these copies, which must all be held.
    void removeAll(const std::vector<Ipdu*>& copies);

private:
    std::vector<Ipdu*> entries_;
};

class PduForwardingModule;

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

// A module's transmit task ("EthIfTx", "CanIfTx", ...): each job hands the module's front
// IPDU on.
class TransmitIpduTask final : public ScheduledTask {
public:
    TransmitIpduTask(std::string name, CommunicationStack& stack, PduForwardingModule& module);
    int32_t onCommence(double) override;
    void onTerminate(double time) override;

private:
    PduForwardingModule& module_;
};

// A module between the router and an interface (Ethernet, a bus, the transport protocol):
// it queues the IPDU copies the router gives it, one per IPDU, and its transmit task sends
// them one per job.
class PduForwardingModule {
public:
    PduForwardingModule(CommunicationStack& stack, std::string transmitTaskName);
    virtual ~PduForwardingModule();

    // Queues a copy and releases a transmit job, unless the run is over.
    void enqueue(double time, Ipdu& ipdu);
    // One transmit job ended: the front IPDU goes out.
    virtual void transmitNext(double time);
    CommunicationStack& stack() const { return stack_; }
    // A declaration may give it an execution time, a period (it then runs at its alarms
    // rather than when the router queues) and an offset.
    TransmitIpduTask& transmitTask() { return transmitTask_; }
    // The identifier of the IPDU the next job sends, or the task's colour code when none waits.
    int32_t nextColour() const;

protected:
    // Sends one IPDU copy; the caller releases it afterwards.
    virtual void send(double time, Ipdu& copy) = 0;
    IpduBuffer& queue() { return queue_; }
    CommunicationStack& stack_;

private:
    void releaseTransmitJob(double time);

    IpduBuffer queue_;
    TransmitIpduTask transmitTask_;
};

// "EthIf": builds one frame per Ethernet frame flow that carries the IPDU from this device.
class EthernetInterfaceModule final : public PduForwardingModule {
public:
    explicit EthernetInterfaceModule(CommunicationStack& stack);
    void addFlow(const Ipdu& ipdu, const EthernetFrameFlow& flow);

protected:
    void send(double time, Ipdu& copy) override;

private:
    IpduTable<std::vector<const EthernetFrameFlow*>> flows_;  // in flow order
};

// "EthSwRx <frame>": the receive job of one frame from the device's receive queue.
class ReceiveEthFrameCpuTask final : public ScheduledTask {
public:
    explicit ReceiveEthFrameCpuTask(CommunicationStack& stack);
    int32_t onCommence(double) override { return colourCode(); }
    void onTerminate(double time) override;
    // The job takes the frame's name, held by the frame's pool: nothing is copied per frame.
    void setFrame(const FrameNames& names);
    std::string_view jobName() override {
        return frameJobName_ != nullptr ? std::string_view(*frameJobName_) : ScheduledTask::jobName();
    }

private:
    CommunicationStack& stack_;
    const std::string* frameJobName_ = nullptr;
};

// What runs on an end device between its CPU and its ports: the PDU router, the Ethernet
// interface module with its queue and transmit task, the IPDU producers and consumers, and
// the receive queue of Ethernet frames. Every table is indexed by the device's IPDU
// number and filled at load, so a send or a reception looks nothing up by name.
class CommunicationStack final : public EthernetFrameSink {
public:
    CommunicationStack(EndDevice& device, FramePool& pool, IpduManager& ipdus);
    ~CommunicationStack() override;

    EndDevice& device() const { return device_; }
    OS& os() const;
    // The device's numbering of its IPDUs, shared by the tables of the stack and its modules.
    IpduSlots& ipduSlots() { return slots_; }

    // Load: the producer of an IPDU on this device, with its offset.
    IpduProducerTask& createProducer(Ipdu& ipdu);
    IpduProducerTask* findProducer(const Ipdu& ipdu) const;
    // Load: the device's "Tasks" declarations configure the tasks made for the same purpose
    // (producers, transmit and receive tasks); none adds a second task.
    void applyDeclaredTasks(const std::vector<DeclaredTask>& declared, const std::string& topologyFileName);
    // Load: this device sends the IPDU through the Ethernet interface module on that flow.
    void addEthernetRoute(Ipdu& ipdu, const EthernetFrameFlow& flow);
    // Load: the router copies the IPDU to the module (once per module).
    void addRoute(const Ipdu& ipdu, PduForwardingModule& module);
    EthernetInterfaceModule& ethernetInterface();
    // Load: this device sends the IPDU in UDP datagrams of that flow.
    void addUdpRoute(Ipdu& ipdu, const UdpFlow& flow);
    // "EthTp", made when a UDP flow or a received frame first needs it; none before.
    EthernetTransportProtocol& ethernetTransportProtocol();
    EthernetTransportProtocol* existingTransportProtocol() const { return transportProtocol_.get(); }
    // "CanIf", "LinIf" and "FlexRayIf", each made when a flow of its bus first needs it.
    CanInterfaceModule& canInterface();
    LinInterfaceModule& linInterface();
    FlexRayInterfaceModule& flexRayInterface();
    FramePool& framePool() const { return pool_; }
    IpduManager& ipduManager() const { return ipdus_; }
    // Load: IPDU timers that start at the producer or stop at the consumer of the IPDU.
    void attachStartSampler(const Ipdu& ipdu, TimeSampler& sampler);
    void attachStopSampler(const Ipdu& ipdu, TimeSampler& sampler);

    // Run: an IPDU arrived on this device: routed on (a gateway) or consumed.
    void deliver(double time, Ipdu* copy);
    void receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) override;

    // Task hooks.
    void produced(double time, IpduProducerTask& producer);
    void consumed(double time, const Ipdu& copy);
    void receiveJobEnded(double time);
    uint64_t receivedFrameCount() const { return receivedFrames_; }

private:
    struct IpduEntry {
        std::vector<PduForwardingModule*> route;  // the routing table's entry, in route order
        std::unique_ptr<IpduConsumerTask> consumer;
        std::vector<TimeSampler*> startSamplers;
        std::vector<TimeSampler*> stopSamplers;
    };

    IpduEntry& entry(const Ipdu& ipdu);
    // The router copies the IPDU to the modules of its route; false when it has none.
    bool route(double time, const IpduEntry& e, Ipdu& ipdu);
    void activateReception(double time);
    static void sample(const std::vector<TimeSampler*>& samplers, uint64_t instance, double time);

    EndDevice& device_;
    FramePool& pool_;
    IpduManager& ipdus_;
    IpduSlots slots_;
    IpduTable<IpduEntry> entries_{slots_};
    std::unique_ptr<EthernetInterfaceModule> ethernetInterface_;
    std::unique_ptr<EthernetTransportProtocol> transportProtocol_;
    std::unique_ptr<CanInterfaceModule> canInterface_;
    std::unique_ptr<LinInterfaceModule> linInterface_;
    std::unique_ptr<FlexRayInterfaceModule> flexRayInterface_;
    std::vector<IpduProducerTask*> producers_;

    RingBuffer<EthernetFrame*> receiveQueue_;
    EthernetFrame* frameInProgress_ = nullptr;
    Ipdu* ipduInProgress_ = nullptr;  // the first IPDU the frame carries, if any
    std::unique_ptr<ReceiveEthFrameCpuTask> receiveTasks_[2];
    unsigned receiveIndex_ = 0;
    uint64_t receivedFrames_ = 0;
};

}  // namespace netsim
