/*
 * Runs IPDUs out through bus frames and bus frames in through CPU jobs. send makes one frame per
 * registered sender of the IPDU and pushes it into that sender's port. On reception, frames wait
 * in receiveQueue_, and only one at a time is worked on. busy_ and frameInProgress_ are shared by
 * activate, receiveJobStarted and receiveJobEnded, and the two task classes forward their job
 * start and end to those methods. A CPU task is activated with the frame already taken from the
 * queue; an interrupt takes it from the queue when its job starts.
 */
#include "simulator/com/BusInterfaceModule.h"

#include "common/Exception.h"
#include "simulator/com/Ipdu.h"
#include "simulator/os/OS.h"
#include "simulator/os/SoftwareComponent.h"

namespace netsim {
namespace {
constexpr double kTaskExecutionTime = 2e-6;
}

ReceiveBusFrameCpuTask::ReceiveBusFrameCpuTask(BusInterfaceModule& module, std::string name,
                                               std::unique_ptr<ExecutionTime> executionTime, std::string periodText)
    : ScheduledTask(std::move(name), module.stack().os().cpu(), std::move(executionTime), std::move(periodText)),
      module_(module) {}

// The job runs with the colour of its frame, or with the task's own colour when it finds none.
int32_t ReceiveBusFrameCpuTask::onCommence(double) { return module_.receiveJobStarted(colourCode()); }

void ReceiveBusFrameCpuTask::onTerminate(double time) {
    // Must come before activate: receiveJobEnded clears busy_, which is what lets activate start
    // the next queued frame.
    module_.receiveJobEnded(time);
    module_.activate(time);
}

ReceiveBusFrameInterruptTask::ReceiveBusFrameInterruptTask(BusInterfaceModule& module, std::string name,
                                                           std::unique_ptr<ExecutionTime> executionTime)
    : InterruptTask(std::move(name), module.stack().os().cpu(), std::move(executionTime)), module_(module) {}

int32_t ReceiveBusFrameInterruptTask::onCommence(double) { return module_.receiveJobStarted(colourCode()); }

void ReceiveBusFrameInterruptTask::onTerminate(double time) { module_.receiveJobEnded(time); }

void ReceiveBusFrameInterruptTask::afterTermination() {
    // The follow-up is activated first, and then any frame still queued raises the interrupt again
    // at the same termination time.
    const double time = terminationTime();
    if (followUp_ != nullptr) module_.stack().os().activate(*followUp_, time);
    module_.activate(time);
}

// Both tables have one row per IPDU slot of the stack.
BusInterfaceModule::BusInterfaceModule(CommunicationStack& stack, std::string transmitTaskName,
                                       std::string receiveTaskName, SoftwareComponent& component,
                                       const BusKindTexts& texts)
    : PduForwardingModule(stack, std::move(transmitTaskName)),
      receiveTaskName_(std::move(receiveTaskName)),
      component_(component),
      texts_(texts),
      senders_(stack.ipduSlots()),
      receiveTasks_(stack.ipduSlots()) {}

BusInterfaceModule::~BusInterfaceModule() = default;

void BusInterfaceModule::failMissingPort(const std::string& busName) const {
    throwLocated(texts_.noPortConnecting, busName);
}

void BusInterfaceModule::addFlow(const Ipdu& ipdu, const BusFrameNames& names, uint32_t identifier, EventTriggeredBusPort* port,
                                 const std::string& busName) {
    senders_.row(ipdu).push_back({&names, identifier, port, &busName});
}

// The first call for an IPDU without a declared task creates a task with a fixed 2 µs time and an
// empty period text, so it is activated for each frame. Later calls return that same task.
CpuTask& BusInterfaceModule::findOrCreateReceiveTask(const Ipdu& ipdu) {
    ReceiveTask& entry = receiveTasks_.row(ipdu);
    if (entry.task == nullptr) {
        auto task = std::make_unique<ReceiveBusFrameCpuTask>(
            *this, receiveTaskName_, std::make_unique<StaticExecutionTime>(kTaskExecutionTime), std::string());
        entry.task = &stack().os().addTask(std::move(task));
    }
    return *entry.task;
}

// One task serves every listed IPDU. It overwrites each IPDU's row, including a default task that
// findOrCreateReceiveTask made earlier.
CpuTask& BusInterfaceModule::declareReceiveTask(const std::vector<const Ipdu*>& dataFrames, std::string periodText,
                                                std::unique_ptr<ExecutionTime> executionTime, CpuTask* followUp) {
    ReceiveTask declared;
    if (periodText.empty()) {
        auto task = std::make_unique<ReceiveBusFrameInterruptTask>(*this, receiveTaskName_, std::move(executionTime));
        task->setFollowUpTask(followUp);
        declared.interrupt = task.get();
        declared.task = &stack().os().addTask(std::move(task));
    } else {
        auto task = std::make_unique<ReceiveBusFrameCpuTask>(*this, receiveTaskName_, std::move(executionTime),
                                                             std::move(periodText));
        task->setChainedTask(followUp);
        declared.task = &stack().os().addTask(std::move(task));
    }
    // Every row gets the same pair of pointers, so the IPDUs share the task and, when it is an
    // interrupt, also its interrupt entry.
    for (const Ipdu* ipdu : dataFrames) receiveTasks_.row(*ipdu) = declared;
    return *declared.task;
}

void BusInterfaceModule::send(double time, Ipdu& copy) {
    const std::vector<Sender>* senders = senders_.find(copy);
    // An IPDU that no flow carries from this device is dropped.
    if (senders == nullptr) return;
    for (const Sender& sender : *senders) {
        // A sender without a port fails here, on its first send, and not at load.
        if (sender.port == nullptr) failMissingPort(*sender.busName);
        Bus& bus = *sender.port->bus();
        BusFrame* frame = bus.framePool().create(*sender.names, sender.identifier, bus.portCount() - 1,
                                                 static_cast<int32_t>(copy.flowIndex()));
        // The frame gets a copy of its own; the caller still releases the copy that was passed in.
        frame->addPdu(copy.copy());
        sender.port->push(time, frame);
    }
}

void BusInterfaceModule::receiveBusFrame(double time, BusFrame* frame) {
    receiveQueue_.push_back(frame);
    activate(time);
}

void BusInterfaceModule::activate(double time) {
    // While a frame is being worked on, newly arrived frames just wait in the queue until the
    // job's end calls activate again.
    if (receiveQueue_.empty() || busy_) return;
    // The task is picked by the first IPDU of the front frame alone. The frame must carry at least
    // one PDU.
    const Ipdu& first = Ipdu::of(*receiveQueue_.front()->pdus().front());
    const ReceiveTask* found = receiveTasks_.find(first);
    if (found == nullptr || found->task == nullptr)
        throw Exception("simulator/IpduProducerTaskManager", "IpduProducerTaskManager::findTask", 0,
                        "Software task '%s' referencing data frame '%s' not found", receiveTaskName_.c_str(),
                        first.name().c_str());
    const ReceiveTask& entry = *found;
    // Set before either path, so a frame that arrives before the job starts does not start a
    // second one.
    busy_ = true;
    if (entry.interrupt != nullptr) {
        // The frame stays queued here; the interrupt's receiveJobStarted takes it off the queue
        // when the job begins.
        stack().os().raiseInterrupt(*entry.interrupt, time);
        return;
    }
    frameInProgress_ = receiveQueue_.front();
    receiveQueue_.pop_front();
    // Each CPU job takes the component's current execution time.
    entry.task->setExecutionTime(component_.get());
    entry.task->setColourCode(frameInProgress_->colourCode());
    stack().os().activate(*entry.task, time);
}

// A job that finds no frame in progress (an interrupt, or a periodic task polling) takes the
// front of the queue.
int32_t BusInterfaceModule::receiveJobStarted(int32_t colourCode) {
    // A periodic job that finds the queue empty leaves frameInProgress_ null and runs with its
    // task's colour.
    if (frameInProgress_ == nullptr && !receiveQueue_.empty()) {
        frameInProgress_ = receiveQueue_.front();
        receiveQueue_.pop_front();
        busy_ = true;  // a frame arriving meanwhile must not take its place
    }
    return frameInProgress_ != nullptr ? frameInProgress_->colourCode() : colourCode;
}

void BusInterfaceModule::receiveJobEnded(double time) {
    BusFrame* frame = frameInProgress_;
    // A job that received no frame (for example a periodic poll of an empty queue) only frees the
    // module.
    if (frame == nullptr) {
        busy_ = false;
        return;
    }
    ++receivedFrames_;
    for (PduPayload* carried : frame->pdus()) {
        Ipdu* copy = Ipdu::of(carried);
        // deliver takes over one reference, releasing it or handing it to a consumer, so each
        // carried copy is retained first to keep the frame's own reference intact.
        copy->retain();
        stack().deliver(time, copy);
    }
    frameInProgress_ = nullptr;
    busy_ = false;
    // Called only after the module is free. The task then calls activate for any frame still
    // queued.
    frame->receiverDone();
}

}  // namespace netsim
