#include "simulator/bus/Bus.h"

namespace netsim {
namespace {
// Between arbitration and the wire, and between the wire and the receivers.
constexpr double kNanosecond = 1e-9;
}  // namespace

BusFrame::~BusFrame() { reset(); }

void BusFrame::addPdu(PduPayload* copy) {
    copy->retain();
    pdus_.push_back(copy);
    payloadBits_ += copy->sizeInBits();
}

void BusFrame::reset() {
    for (PduPayload* copy : pdus_) copy->release();
    pdus_.clear();
    payloadBits_ = 0;
    receiversExpected_ = receiversDone_ = 0;
}

void BusFrame::releaseIfFinished() {
    if (receiversDone_ == receiversExpected_) pool_->release(this);
}

void BusFrame::receiverRejected() {
    --receiversExpected_;
    releaseIfFinished();
}

void BusFrame::receiverDone() {
    ++receiversDone_;
    releaseIfFinished();
}

void BusFrame::transmissionEnded() {
    if (receiversExpected_ == 0) pool_->release(this);
}

BusFrame* BusFramePool::create(const BusFrameNames& names, uint32_t identifier, uint64_t receiversExpected,
                               int32_t colour) {
    BusFrame* frame;
    if (free_.empty()) {
        frames_.push_back(std::make_unique<BusFrame>(*this, overheadBits_));
        frame = frames_.back().get();
    } else {
        frame = free_.back();
        free_.pop_back();
    }
    frame->names_ = &names;
    frame->identifier_.set(identifier);
    frame->receiversExpected_ = receiversExpected;
    frame->colour_ = colour;
    return frame;
}

void BusFramePool::release(BusFrame* frame) {
    frame->reset();
    free_.push_back(frame);
}

void BusFrameHwTask::submit(double start, double end, BusFrame* frame, const std::string& jobName) {
    frame_ = frame;
    jobName_ = &jobName;
    setColour(frame->colour());
    scheduleGlobal(start, end);
}

JobRecord* BusFrameHwTask::createJobRecord() {
    JobRecord* record = Task::createJobRecord();
    record->taskName = *jobName_;
    return record;
}

BusPort::BusPort(const Component& device, std::string name, const BusProfile& profile, bool withInitializer)
    : SubComponent(&device, std::move(name)),
      device_(&device),
      egress_(this, profile.egressInterfaceName),
      transmitter_(&egress_, "Tx"),
      transmitTask_(*this, transmitter_),
      ingress_(this, profile.ingressInterfaceName),
      receiverResource_(&ingress_, "Rx"),
      receiveTask_(*this, receiverResource_) {
    if (withInitializer) {
        initializer_ = std::make_unique<Interface>(&egress_, "BusTxInit");
        initializeTask_ = std::make_unique<InitializeTask>(*this, *initializer_);
    }
}

BusPort::~BusPort() = default;

void BusPort::connect(EventTriggeredBus& bus, uint64_t bitRate) {
    bus_ = &bus;
    bitRate_ = bitRate;
    bus.addPort(*this);
}

void BusPort::push(double time, BusFrame* frame) {
    if (fifo_.empty()) bus_->fifoFilled();
    fifo_.push_back(frame);
    if (initializer_) initializeTransmission(time, frame->colour());
}

BusFrame* BusPort::popFront() {
    BusFrame* frame = fifo_.front();
    fifo_.pop_front();
    if (fifo_.empty()) bus_->fifoEmptied();
    return frame;
}

// Re-timing a pending initializer job would move an arbitration that is already due, and the
// pending job arbitrates among everything queued by then anyway.
void BusPort::initializeTransmission(double time, int32_t colour) {
    if (initializeTask_->isQueued()) return;
    initializeTask_->setColour(colour);
    initializeTask_->scheduleGlobal(time, time + kNanosecond);
}

void BusPort::InitializeTask::onTerminate(double time) { port_.bus_->arbitrate(time); }

void BusPort::startTransmission(double start, double end, BusFrame* frame) {
    transmitTask_.submit(start, end, frame, frame->names().name);
}

void BusPort::TransmitTask::onTerminate(double time) { port_.bus_->transmissionEnded(time, port_, frame()); }

void BusPort::addAcceptedPdu(const PduPayload& pdu) {
    std::size_t word = pdu.pduIndex() / 64;
    if (word >= accepted_.size()) accepted_.resize(word + 1, 0);
    accepted_[word] |= uint64_t{1} << (pdu.pduIndex() % 64);
}

bool BusPort::accepts(const BusFrame& frame) const {
    for (const PduPayload* copy : frame.pdus()) {
        std::size_t word = copy->pduIndex() / 64;
        if (word < accepted_.size() && (accepted_[word] >> (copy->pduIndex() % 64) & 1) != 0) return true;
    }
    return false;
}

void BusPort::startReception(double start, double end, BusFrame* frame) {
    receiveTask_.submit(start, end, frame, frame->names().name);
}

void BusPort::receive(double time, BusFrame* frame) {
    if (receiver_ != nullptr && accepts(*frame))
        receiver_->receiveBusFrame(time, frame);
    else
        frame->receiverRejected();
}

Bus::Bus(std::string name, uint64_t overheadBits)
    : Node(std::move(name)), forwardTask_("BusFwd", *this), pool_(overheadBits) {}

Bus::~Bus() = default;

void EventTriggeredBus::arbitrate(double time) {
    if (!idle_ || ports_.empty() || nonEmptyFifos_ == 0) return;
    BusPort* best = nullptr;
    for (BusPort* port : ports_) {
        if (port->fifoEmpty()) continue;
        if (best == nullptr || port->front()->identifier().value() < best->front()->identifier().value()) best = port;
    }
    BusFrame* frame = best->popFront();
    idle_ = false;
    const double end = time + static_cast<double>(frame->bitLength()) / static_cast<double>(best->bitRate());
    best->startTransmission(time, end, frame);
    forwardTask_.submit(time, end, frame, frame->names().forwardJob);
    for (BusPort* port : ports_)
        if (port != best && port->isConnected()) port->startReception(time + kNanosecond, end + kNanosecond, frame);
}

void EventTriggeredBus::transmissionEnded(double time, BusPort& sender, BusFrame* frame) {
    idle_ = true;
    const int32_t colour = sender.fifoEmpty() ? frame->colour() : sender.front()->colour();
    frame->transmissionEnded();
    // Other ports' initializers found the bus busy and gave up; the sender asks for them all.
    if (sender.hasInitializer()) sender.initializeTransmission(time, colour);
}

}  // namespace netsim
