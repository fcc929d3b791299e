#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/bus/Bus.h"
#include "simulator/bus/BusManager.h"
#include "simulator/com/CommunicationStack.h"
#include "simulator/com/IpduTable.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/os/CpuTask.h"

namespace netsim {

class BusInterfaceModule;
class SoftwareComponent;

// The receive task of a bus module on the CPU ("CanSwRx"): activated per received frame, or
// by its alarm when it has a period, in which case each job polls the module's queue.
class ReceiveBusFrameCpuTask final : public ScheduledTask {
public:
    ReceiveBusFrameCpuTask(BusInterfaceModule& module, std::string name, std::unique_ptr<ExecutionTime> executionTime,
                           std::string periodText);
    int32_t onCommence(double time) override;
    void onTerminate(double time) override;

private:
    BusInterfaceModule& module_;
};

// The interrupt variant: it preempts the running job and takes the queue's front frame when
// it starts; it keeps its own execution time.
class ReceiveBusFrameInterruptTask final : public InterruptTask {
public:
    ReceiveBusFrameInterruptTask(BusInterfaceModule& module, std::string name,
                                 std::unique_ptr<ExecutionTime> executionTime);
    int32_t onCommence(double time) override;
    void onTerminate(double time) override;
    // Runs once the interrupt has handed the CPU back, so that a frame still queued can raise
    // the interrupt again.
    void afterTermination() override;
    void setFollowUpTask(CpuTask* task) { followUp_ = task; }

private:
    BusInterfaceModule& module_;
    CpuTask* followUp_ = nullptr;
};

// A bus interface module of an end device ("CanIf", "LinIf"): on the way out, each transmit
// job turns the front IPDU into one frame per flow that carries it from this device and
// pushes it into the flow's port (FlexRay assembles its frames its own way); on the way in, it queues the frames its ports accepted and runs them
// through the receive task that subscribes to their first IPDU. Flows, ports and receive
// tasks are tables by IPDU index, filled at load.
class BusInterfaceModule : public PduForwardingModule, public BusFrameReceiver {
public:
    // The component's execution time is what CPU receive jobs take ("CAN Stack"); the texts
    // are the bus kind's.
    BusInterfaceModule(CommunicationStack& stack, std::string transmitTaskName, std::string receiveTaskName,
                       SoftwareComponent& component, const BusKindTexts& texts);
    ~BusInterfaceModule() override;
    // Load: the flow sends the IPDU from this device through the port, if its bus has one.
    void addFlow(const Ipdu& ipdu, const BusFrameNames& names, uint32_t identifier, EventTriggeredBusPort* port,
                 const std::string& busName);
    // Load: the receive task whose data frames include the IPDU; a default CPU task without a
    // period when none is declared.
    CpuTask& findOrCreateReceiveTask(const Ipdu& ipdu);
    // Load: a declared receive task for these IPDUs: with a period a CPU task, without one an
    // interrupt task that activates its follow-up task, if any, after each job.
    CpuTask& declareReceiveTask(const std::vector<const Ipdu*>& dataFrames, std::string periodText,
                                std::unique_ptr<ExecutionTime> executionTime, CpuTask* followUp = nullptr);

    // Run.
    void receiveBusFrame(double time, BusFrame* frame) override;
    void activate(double time);
    int32_t receiveJobStarted(int32_t colourCode);
    void receiveJobEnded(double time);
    uint64_t receivedFrameCount() const { return receivedFrames_; }

protected:
    void send(double time, Ipdu& copy) override;
    // A flow whose bus has no port on this device fails when it first sends.
    [[noreturn]] void failMissingPort(const std::string& busName) const;

private:
    struct Sender {
        const BusFrameNames* names;
        uint32_t identifier;
        EventTriggeredBusPort* port;
        const std::string* busName;
    };
    struct ReceiveTask {
        CpuTask* task = nullptr;
        ReceiveBusFrameInterruptTask* interrupt = nullptr;
    };

    std::string receiveTaskName_;
    SoftwareComponent& component_;
    const BusKindTexts& texts_;
    IpduTable<std::vector<Sender>> senders_;  // in flow order
    IpduTable<ReceiveTask> receiveTasks_;
    RingBuffer<BusFrame*> receiveQueue_;
    BusFrame* frameInProgress_ = nullptr;
    bool busy_ = false;
    uint64_t receivedFrames_ = 0;
};

}  // namespace netsim
