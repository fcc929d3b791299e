/*
 * Moves IPDUs through one end device. Producer tasks start numbered instances; each IPDU's row
 * routes them to forwarding modules (Ethernet, CAN, LIN, FlexRay, UDP transport), whose transmit
 * tasks each send one queued copy per job. Received Ethernet frames are worked on one at a time by
 * CPU jobs, after which their IPDU is routed onward or handed to a consumer task that records stop
 * samples. IPDU copies and frames are reference-counted, and each holder below retains on taking
 * and releases on letting go. Modules are created on first use, and routes, samplers and declared
 * tasks are set at load.
 */
#include "simulator/com/CommunicationStack.h"

#include <algorithm>
#include <cstdlib>

#include "common/Exception.h"
#include "simulator/com/CanInterfaceModule.h"
#include "simulator/com/FlexRayInterfaceModule.h"
#include "simulator/com/LinInterfaceModule.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/flows/EthernetFrameFlow.h"
#include "simulator/com/EthernetTransportProtocol.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/os/OS.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {
namespace {
// The default execution time of every task made here that is not given one.
constexpr double kTaskExecutionTime = 2e-6;

std::unique_ptr<ExecutionTime> fixedTime(double seconds) { return std::make_unique<StaticExecutionTime>(seconds); }
}  // namespace

// The buffer owns one reference to each copy it holds.
IpduBuffer::~IpduBuffer() {
    for (Ipdu* copy : entries_) copy->release();
}

// Keeps only the newest copy of each IPDU. With copies A1 and B1 held, putting A2 releases A1 and
// leaves B1, A2, so the replaced IPDU moves to the back.
void IpduBuffer::put(Ipdu* copy) {
    copy->retain();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (&(*it)->original() == &copy->original()) {
            (*it)->release();
            entries_.erase(it);
            break;
        }
    }
    entries_.push_back(copy);
}

// Hands the buffer's reference to the caller, who must release it. The buffer must not be empty.
Ipdu* IpduBuffer::popFront() {
    Ipdu* copy = entries_.front();
    entries_.erase(entries_.begin());
    return copy;
}

// Every copy is looked up before any is released, and the buffer's reference to each is then
// released.
void IpduBuffer::removeAll(const std::vector<Ipdu*>& copies) {
    for (Ipdu* copy : copies) {
        auto held = std::find(entries_.begin(), entries_.end(), copy);
        if (held == entries_.end())
            throw Exception::withText("simulator/IpduBuffer", "IpduBuffer::removeIpdu", 0,
                                      "IPDU '%' not found in buffer");
        entries_.erase(held);
    }
    for (Ipdu* copy : copies) copy->release();
}

// A producer runs under the name "PduSwTx" with the IPDU's period text, is annotated with the
// IPDU's name and is coloured by its flow index.
IpduProducerTask::IpduProducerTask(CommunicationStack& stack, Ipdu& ipdu, std::string periodText)
    : ScheduledTask("PduSwTx", stack.os().cpu(), fixedTime(kTaskExecutionTime), std::move(periodText)),
      stack_(stack),
      ipdu_(ipdu) {
    addAnnotation(ipdu.name());
    setColourCode(static_cast<int32_t>(ipdu.flowIndex()));
}

int32_t IpduProducerTask::onCommence(double) {
    // The IPDU's row is read when the job ends; on a large network it is seldom in cache.
    stack_.ipduSlots().prefetch(ipdu_);
    return static_cast<int32_t>(ipdu_.flowIndex());
}

// Each job end starts a new instance of the IPDU.
void IpduProducerTask::onTerminate(double time) { stack_.produced(time, *this); }

// A consumer has no period and runs only when deliver activates it.
IpduConsumerTask::IpduConsumerTask(CommunicationStack& stack, const Ipdu& ipdu)
    : ScheduledTask("AppRx", stack.os().cpu(), fixedTime(kTaskExecutionTime)), stack_(stack), ipdu_(ipdu) {
    setColourCode(static_cast<int32_t>(ipdu.flowIndex()));
}

IpduConsumerTask::~IpduConsumerTask() {
    if (waiting_ != nullptr) waiting_->release();
}

// Takes over the copy's reference. Only the latest copy waits, so an older unconsumed one is
// dropped without a stop sample.
void IpduConsumerTask::hand(Ipdu* copy) {
    if (waiting_ != nullptr) waiting_->release();  // replaced before it was consumed
    waiting_ = copy;
}

// Two deliveries before one job start give a job that consumes the copy and a second job that
// finds nothing and records nothing.
int32_t IpduConsumerTask::onCommence(double time) {
    if (waiting_ != nullptr) {
        ++consumed_;
        stack_.consumed(time, *waiting_);
        waiting_->release();
        waiting_ = nullptr;
    }
    return static_cast<int32_t>(ipdu_.flowIndex());
}

TransmitIpduTask::TransmitIpduTask(std::string name, CommunicationStack& stack, PduForwardingModule& module)
    : ScheduledTask(std::move(name), stack.os().cpu(), fixedTime(kTaskExecutionTime)), module_(module) {}

// The job is coloured by the IPDU it will send: the queue front, or the task's own colour when the
// queue is empty.
int32_t TransmitIpduTask::onCommence(double) { return module_.nextColour(); }

// The IPDU leaves at the end of the job, not at its start.
void TransmitIpduTask::onTerminate(double time) { module_.transmitNext(time); }

PduForwardingModule::PduForwardingModule(CommunicationStack& stack, std::string transmitTaskName)
    : stack_(stack), transmitTask_(std::move(transmitTaskName), stack, *this) {}

PduForwardingModule::~PduForwardingModule() = default;

void PduForwardingModule::enqueue(double time, Ipdu& ipdu) {
    // Nothing is released at or after the end time, so routing loops between gateways end
    // with the run.
    if (engine().simulator().isOver(time)) return;
    // put keeps only the newest queued copy of each IPDU, so a fast producer can replace a copy
    // that is still waiting.
    queue_.put(ipdu.copy());
    releaseTransmitJob(time);
}

int32_t PduForwardingModule::nextColour() const {
    return queue_.empty() ? transmitTask_.colourCode() : static_cast<int32_t>(queue_.front()->flowIndex());
}

// A periodic transmit task runs at its alarms; only an aperiodic one is released by the router.
void PduForwardingModule::releaseTransmitJob(double time) {
    // A periodic task sends only at its alarms; each alarm job sends at most one IPDU.
    if (!transmitTask_.periodText().empty()) return;
    stack_.os().activate(transmitTask_, time);
}

void PduForwardingModule::transmitNext(double time) {
    // A job with nothing queued does nothing; this happens to periodic jobs.
    if (queue_.empty()) return;
    Ipdu* copy = queue_.popFront();
    send(time, *copy);
    // Released after send, because every module's send makes or passes on what it needs from the
    // copy.
    copy->release();
    // One job sends one IPDU; what was queued meanwhile gets a job of its own.
    if (!queue_.empty() && !engine().simulator().isOver(time)) releaseTransmitJob(time);
}

// The Ethernet module's transmit task is named "EthIfTx"; flows is a per-IPDU table over the same
// slots.
EthernetInterfaceModule::EthernetInterfaceModule(CommunicationStack& stack)
    : PduForwardingModule(stack, "EthIfTx"), flows_(stack.ipduSlots()) {}

void EthernetInterfaceModule::addFlow(const Ipdu& ipdu, const EthernetFrameFlow& flow) {
    flows_.row(ipdu).push_back(&flow);
}

void EthernetInterfaceModule::send(double time, Ipdu& copy) {
    // An IPDU without Ethernet flows is dropped; otherwise each flow sends it, using the stack's
    // frame pool.
    if (const auto* flows = flows_.find(copy))
        for (const EthernetFrameFlow* flow : *flows) flow->send(time, stack_.framePool(), &copy);
}

// The Ethernet receive task is named "EthSwRx", has no period and is activated once per frame.
ReceiveEthFrameCpuTask::ReceiveEthFrameCpuTask(CommunicationStack& stack)
    : ScheduledTask("EthSwRx", stack.os().cpu(), fixedTime(kTaskExecutionTime)), stack_(stack) {}

void ReceiveEthFrameCpuTask::onTerminate(double time) { stack_.receiveJobEnded(time); }

// Only a pointer to the job name is kept, so the frame's names must outlive the job.
void ReceiveEthFrameCpuTask::setFrame(const FrameNames& names) { frameJobName_ = &names.cpuReceiveJob; }

CommunicationStack::CommunicationStack(EndDevice& device, FramePool& pool, IpduManager& ipdus)
    : device_(device), pool_(pool), ipdus_(ipdus) {
    // From here on the device passes received frames to receiveFrame; the destructor takes this
    // back.
    device.setFrameSink(this);
}

CommunicationStack::~CommunicationStack() {
    device_.setFrameSink(nullptr);
    // The stack holds one reference to each frame it has accepted and not yet finished.
    while (!receiveQueue_.empty()) {
        receiveQueue_.front()->release();
        receiveQueue_.pop_front();
    }
    if (frameInProgress_ != nullptr) frameInProgress_->release();
}

OS& CommunicationStack::os() const { return device_.os(); }

// An IPDU the device did not meet at load (one that reaches it without being routed to it)
// gets its row on its first arrival.
CommunicationStack::IpduEntry& CommunicationStack::entry(const Ipdu& ipdu) { return entries_.row(ipdu); }

// The IPDU's offset, when set, is the producer's first release. The producer is also kept in
// producers_ for findProducer.
IpduProducerTask& CommunicationStack::createProducer(Ipdu& ipdu) {
    auto producer = std::make_unique<IpduProducerTask>(*this, ipdu, ipdu.periodText);
    if (ipdu.offset) producer->setReleaseTime(*ipdu.offset);
    auto& created = static_cast<IpduProducerTask&>(os().addTask(std::move(producer)));
    producers_.push_back(&created);
    return created;
}

// Each module kind exists at most once per stack and is created on first request.
EthernetInterfaceModule& CommunicationStack::ethernetInterface() {
    if (!ethernetInterface_) ethernetInterface_ = std::make_unique<EthernetInterfaceModule>(*this);
    return *ethernetInterface_;
}

CanInterfaceModule& CommunicationStack::canInterface() {
    if (!canInterface_) canInterface_ = std::make_unique<CanInterfaceModule>(*this);
    return *canInterface_;
}

LinInterfaceModule& CommunicationStack::linInterface() {
    if (!linInterface_) linInterface_ = std::make_unique<LinInterfaceModule>(*this);
    return *linInterface_;
}

FlexRayInterfaceModule& CommunicationStack::flexRayInterface() {
    if (!flexRayInterface_) flexRayInterface_ = std::make_unique<FlexRayInterfaceModule>(*this);
    return *flexRayInterface_;
}

EthernetTransportProtocol& CommunicationStack::ethernetTransportProtocol() {
    if (!transportProtocol_) transportProtocol_ = std::make_unique<EthernetTransportProtocol>(*this);
    return *transportProtocol_;
}

// The transport protocol both keeps the UDP flow and becomes a route of the IPDU.
void CommunicationStack::addUdpRoute(Ipdu& ipdu, const UdpFlow& flow) {
    ethernetTransportProtocol().addFlow(ipdu, flow);
    addRoute(ipdu, ethernetTransportProtocol());
}

IpduProducerTask* CommunicationStack::findProducer(const Ipdu& ipdu) const {
    // Compared with the original IPDU, so a copy finds its original's producer. The search is
    // linear in the producers.
    for (IpduProducerTask* producer : producers_)
        if (&producer->ipdu() == &ipdu.original()) return producer;
    return nullptr;
}

namespace {
[[noreturn]] void refuseTask(const std::string& file, const EndDevice& device, const DeclaredTask& task,
                             const std::string& why) {
    // The message names the file, the host and the declared task.
    throw Exception::withText("simulator/IpduProducerTaskManager", "IpduProducerTaskManager::createTask", 0,
                              file + ": Host '" + device.ownName() + "', Task '" + task.name + "': " + why);
}

// Only declared fields that are not empty override the task. An offset is read with atof, so text
// that is not a number gives 0.
void configure(ScheduledTask& task, const DeclaredTask& declared, const std::string& file) {
    if (!declared.executionTime.empty())
        task.setExecutionTime(ExecutionTime::fromText(declared.executionTime, file, "Task", "executionTime"));
    if (!declared.period.empty()) task.setPeriodText(declared.period);
    if (!declared.offset.empty()) task.setReleaseTime(std::atof(declared.offset.c_str()));
}
}  // namespace

// Declarations are matched by name and data frame: "EthIfTx", "CanIfTx" and "LinIfTx"
// configure the module's transmit task, "CanSwRx", "LinSwRx" and "FlexRaySwRx" declare the
// bus's receive task of its IPDU, and any other name (also "FlexRayIfTx") configures the
// producer of its IPDU (taking the declared name). Chained tasks are resolved by name once
// every declaration is applied.
void CommunicationStack::applyDeclaredTasks(const std::vector<DeclaredTask>& declared, const std::string& file) {
    // Each applied declaration with the task it configured, for resolving chained task names.
    std::vector<std::pair<const DeclaredTask*, CpuTask*>> applied;
    std::vector<const DeclaredTask*> receiveTasks;
    for (const DeclaredTask& task : declared) {
        const std::string& kind = task.name;
        // Refused before its data frame is looked up.
        if (kind == "EthTpTx")
            refuseTask(file, device_, task, "this task kind cannot be simulated by this version of the engine");
        if (kind == "CanSwRx" || kind == "LinSwRx" || kind == "FlexRaySwRx") {
            // Receive tasks are created after the loop, so their follow-up tasks can be found
            // among every applied declaration.
            receiveTasks.push_back(&task);
            continue;
        }
        Ipdu& ipdu = ipdus_.findIpdu(task.dataFrame);
        ScheduledTask* target = nullptr;
        if (kind == "EthIfTx" || kind == "CanIfTx" || kind == "LinIfTx") {
            // The three transmit names map to their modules; the data frame is looked up but does
            // not pick the task.
            PduForwardingModule& module = kind == "EthIfTx"   ? static_cast<PduForwardingModule&>(ethernetInterface())
                                          : kind == "CanIfTx" ? static_cast<PduForwardingModule&>(canInterface())
                                                              : static_cast<PduForwardingModule&>(linInterface());
            target = &module.transmitTask();
        } else {
            target = findProducer(ipdu);
            // Only an IPDU with a producer on this device can be configured here.
            if (target == nullptr)
                refuseTask(file, device_, task,
                           "IPDU '" + ipdu.name() + "' is produced on '" + ipdu.sourceHost() + "', not on this host");
            target->setName(kind);
        }
        configure(*target, task, file);
        // Registered with the OS only when the task has a period after configuration.
        if (!target->periodText().empty()) os().registerTask(*target);
        applied.emplace_back(&task, target);
    }
    // Only declarations from the loop can be found, so a chained task cannot be a receive task.
    // With duplicate names, the first one applied wins.
    auto findTask = [&](const std::string& name) -> CpuTask& {
        for (auto& [declaration, task] : applied)
            if (declaration->name == name) return *task;
        throw Exception("simulator/IpduProducerTaskManager", "IpduProducerTaskManager::findTask", 0,
                        "Software task with name '%s' not found", name.c_str());
    };
    for (const DeclaredTask* task : receiveTasks) {
        const Ipdu* ipdu = &ipdus_.findIpdu(task->dataFrame);
        CpuTask* followUp = task->chainedTask.empty() ? nullptr : &findTask(task->chainedTask);
        std::unique_ptr<ExecutionTime> time =
            task->executionTime.empty() ? std::make_unique<StaticExecutionTime>(kTaskExecutionTime)
                                        : ExecutionTime::fromText(task->executionTime, file, "Task", "executionTime");
        // Any receive name other than "CanSwRx" and "LinSwRx" goes to the FlexRay module.
        BusInterfaceModule& module = task->name == "CanSwRx"   ? static_cast<BusInterfaceModule&>(canInterface())
                                     : task->name == "LinSwRx" ? static_cast<BusInterfaceModule&>(linInterface())
                                                               : static_cast<BusInterfaceModule&>(flexRayInterface());
        CpuTask& created = module.declareReceiveTask({ipdu}, task->period, std::move(time), followUp);
        // The declared offset sets the created task's first release.
        if (!task->offset.empty()) created.setReleaseTime(std::atof(task->offset.c_str()));
    }
    // Resolved after all declarations, so a task may name one declared after it.
    for (auto& [declaration, task] : applied)
        if (!declaration->chainedTask.empty())
            static_cast<ScheduledTask*>(task)->setChainedTask(&findTask(declaration->chainedTask));
}

void CommunicationStack::addEthernetRoute(Ipdu& ipdu, const EthernetFrameFlow& flow) {
    ethernetInterface().addFlow(ipdu, flow);
    addRoute(ipdu, ethernetInterface());
}

// A module is added once per IPDU even when several flows use it; the module's own table fans out
// to its flows.
void CommunicationStack::addRoute(const Ipdu& ipdu, PduForwardingModule& module) {
    std::vector<PduForwardingModule*>& route = entry(ipdu).route;
    if (std::find(route.begin(), route.end(), &module) == route.end()) route.push_back(&module);
}

void CommunicationStack::attachStartSampler(const Ipdu& ipdu, TimeSampler& sampler) {
    entry(ipdu).startSamplers.push_back(&sampler);
}

void CommunicationStack::attachStopSampler(const Ipdu& ipdu, TimeSampler& sampler) {
    entry(ipdu).stopSamplers.push_back(&sampler);
}

// Only enabled samplers record. They are keyed by instance number, so start and stop samples of
// one instance pair up.
void CommunicationStack::sample(const std::vector<TimeSampler*>& samplers, uint64_t instance, double time) {
    for (TimeSampler* sampler : samplers)
        if (sampler->isEnabled()) sampler->record(instance, time);
}

void CommunicationStack::produced(double time, IpduProducerTask& producer) {
    Ipdu& ipdu = producer.ipdu();
    // Every production takes the next number from the IPDU manager, so instance numbers are unique
    // across all IPDUs.
    ipdu.startSend(ipdus_.takeNextInstanceNumber());
    // One lookup of the row per IPDU: on a large network it is seldom in cache.
    IpduEntry& e = entry(ipdu);
    sample(e.startSamplers, ipdu.instanceNumber(), time);
    // A produced IPDU without a route goes nowhere; it is not handed to a local consumer.
    route(time, e, ipdu);
}

bool CommunicationStack::route(double time, const IpduEntry& e, Ipdu& ipdu) {
    // False tells deliver that the IPDU ends at this device.
    if (e.route.empty()) return false;
    for (PduForwardingModule* module : e.route) module->enqueue(time, ipdu);
    return true;
}

// Takes over one reference to the copy. A routed copy is released because each module queues a
// copy of its own; an unrouted one goes to the IPDU's consumer.
void CommunicationStack::deliver(double time, Ipdu* copy) {
    IpduEntry& e = entry(*copy);
    if (route(time, e, *copy)) {
        copy->release();
        return;
    }
    // The consumer is created on the first unrouted arrival and reused after that.
    if (!e.consumer) e.consumer = std::make_unique<IpduConsumerTask>(*this, copy->original());
    e.consumer->hand(copy);
    os().activate(*e.consumer, time);
}

void CommunicationStack::consumed(double time, const Ipdu& copy) {
    // Stop samples use the copy's instance number, which pairs them with that instance's start
    // samples.
    sample(entry(copy).stopSamplers, copy.instanceNumber(), time);
}

void CommunicationStack::receiveFrame(double time, EthernetPort&, EthernetFrame* frame) {
    // The frame is held with the reference it arrives with until its job ends.
    receiveQueue_.push_back(frame);
    activateReception(time);
}

void CommunicationStack::activateReception(double time) {
    // One frame at a time: the next one starts when receiveJobEnded calls this again.
    if (receiveQueue_.empty() || frameInProgress_ != nullptr) return;
    // Two tasks alternate, so consecutive frames use tasks 0, 1, 0, .... The next job is started
    // from the ending task's onTerminate, so it always goes on the other task object.
    std::unique_ptr<ReceiveEthFrameCpuTask>& task = receiveTasks_[receiveIndex_];
    if (!task) task = std::make_unique<ReceiveEthFrameCpuTask>(*this);
    receiveIndex_ = (receiveIndex_ + 1) % 2;
    frameInProgress_ = receiveQueue_.front();
    receiveQueue_.pop_front();
    ipduInProgress_ = nullptr;
    // Only the frame's first IPDU payload is delivered. A frame without one goes to the transport
    // protocol when its job ends.
    for (std::size_t i = 0; i < frameInProgress_->fieldCount(); ++i)
        if (EthernetFramePayload* payload = frameInProgress_->field(i).payload; payload != nullptr && payload->isIpdu()) {
            ipduInProgress_ = static_cast<Ipdu*>(payload);
            // Its row is read when the job ends; on a large network it is seldom in cache.
            slots_.prefetch(*ipduInProgress_);
            break;
        }
    task->setFrame(frameInProgress_->names());
    // A release time is read on the task's clock, like the time the job starts at.
    task->setReleaseTime(task->clock() != nullptr ? task->clock()->toLocal(time) : time);
    // Each job takes the IP stack's current execution time.
    task->setExecutionTime(os().ipStack().get());
    task->setColourCode(frameInProgress_->colourCode());
    os().activate(*task, time);
}

void CommunicationStack::receiveJobEnded(double time) {
    EthernetFrame* frame = frameInProgress_;
    Ipdu* copy = ipduInProgress_;
    // Cleared before delivery, so anything that delivery triggers sees the stack free.
    frameInProgress_ = nullptr;
    ipduInProgress_ = nullptr;
    ++receivedFrames_;
    if (copy != nullptr) {
        // deliver takes over one reference, so the IPDU gets one of its own before the frame's
        // reference is released below.
        copy->retain();
        deliver(time, copy);
    } else {
        ethernetTransportProtocol().receive(time, *frame);
    }
    frame->release();
    // Starts the job for the next queued frame, if any.
    activateReception(time);
}

}  // namespace netsim
