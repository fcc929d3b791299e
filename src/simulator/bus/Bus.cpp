/*
 * Models shared field buses: frames come from a per-bus pool, and the bus puts a frame on the wire
 * by scheduling a transmit job on the sender, its own forward job, and a receive job on every
 * other port 1 ns later. Each receiving port either hands the frame to its device or rejects it. A
 * frame counts expected and finished receivers and returns to the pool when the two meet.
 * Event-triggered ports queue frames in a FIFO, and each push schedules a 1 ns initializer that
 * asks the bus to arbitrate. After every transmission the sender asks again, and an arbitration
 * that finds receivers still busy waits until they are done.
 */
#include "simulator/bus/Bus.h"

namespace netsim {
namespace {
// Between arbitration and the wire, and between the wire and the receivers.
constexpr double kNanosecond = 1e-9;
}  // namespace

// A frame destroyed while still holding PDU copies drops its references through reset.
BusFrame::~BusFrame() { reset(); }

void BusFrame::addPdu(PduPayload* copy) {
    // This reference is balanced by the release in reset.
    copy->retain();
    pdus_.push_back(copy);
    payloadBits_ += copy->sizeInBits();
}

// Only the PDUs and counters are cleared; names, identifier and colour stay and are overwritten by
// the next create.
void BusFrame::reset() {
    for (PduPayload* copy : pdus_) copy->release();
    pdus_.clear();
    payloadBits_ = 0;
    receiversExpected_ = receiversDone_ = 0;
}

void BusFrame::releaseIfFinished() {
    // Example: with 3 receivers expected, one rejects (expected becomes 2), then two finish (done
    // becomes 2), and the frame goes back to the pool on the second finish.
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
    // When receivers are expected, they release the frame instead, so it is not given back twice.
    if (receiversExpected_ == 0) pool_->release(this);
}

void BusFrame::discard() { pool_->release(this); }

BusFrame* BusFramePool::create(const BusFrameNames& names, uint32_t identifier, uint64_t receiversExpected,
                               int32_t colourCode) {
    // The recycler's arguments match BusFrame's constructor; every per-use field is then set here
    // because reset leaves these fields as they were.
    BusFrame* frame = &frames_.take(*this, overheadBits_);
    frame->names_ = &names;
    frame->identifier_.set(identifier);
    frame->receiversExpected_ = receiversExpected;
    frame->colourCode_ = colourCode;
    return frame;
}

void BusFramePool::release(BusFrame* frame) {
    // Resetting before giving the frame back releases its PDU copies and zeroes its counts before
    // any reuse.
    frame->reset();
    frames_.giveBack(*frame);
}

void BusFrameHwTask::submit(double start, double end, BusFrame* frame, const std::string& jobName) {
    frame_ = frame;
    // Only a pointer is kept, so the name string must outlive the job; callers pass names held in
    // BusFrameNames.
    jobName_ = &jobName;
    setColourCode(frame->colourCode());
    scheduleGlobal(start, end);
}

std::string_view BusFrameHwTask::jobName() { return *jobName_; }

// Members are initialised in declaration order, so each interface exists before the resource or
// task that takes it as parent.
BusPort::BusPort(const Component& device, std::string name, const BusProfile& profile)
    : SubComponent(&device, std::move(name)),
      device_(&device),
      egress_(this, profile.egressInterfaceName),
      transmitter_(&egress_, "Tx"),
      transmitTask_(*this, transmitter_),
      ingress_(this, profile.ingressInterfaceName),
      receiverResource_(&ingress_, "Rx"),
      receiveTask_(*this, receiverResource_) {}

BusPort::~BusPort() = default;

void BusPort::attach(Bus& bus, uint64_t bitRate) {
    bus_ = &bus;
    // This replaces the default rate of 100000000 bit/s.
    bitRate_ = bitRate;
}

void BusPort::startTransmission(double start, double end, BusFrame* frame) {
    transmitTask_.submit(start, end, frame, frame->names().name);
}

void BusPort::TransmitTask::onTerminate(double time) { port_.bus_->transmissionEnded(time, port_, frame()); }

void BusPort::addAcceptedPdu(const PduPayload& pdu) {
    // One bit per PDU index, for example index 70 is word 1, bit 6; the vector grows only as far
    // as the highest index added.
    std::size_t word = pdu.pduIndex() / 64;
    if (word >= accepted_.size()) accepted_.resize(word + 1, 0);
    accepted_[word] |= uint64_t{1} << (pdu.pduIndex() % 64);
}

// Returns true if any PDU of the frame was added here; indexes beyond the vector count as not
// accepted, and a frame with no PDUs is never accepted.
bool BusPort::accepts(const BusFrame& frame) const {
    for (const PduPayload* copy : frame.pdus()) {
        std::size_t word = copy->pduIndex() / 64;
        if (word < accepted_.size() && (accepted_[word] >> (copy->pduIndex() % 64) & 1) != 0) return true;
    }
    return false;
}

void BusPort::ReceiveTask::onTerminate(double time) {
    // The device gets the frame before the bus is told, so a deferred arbitration starts only
    // after delivery.
    port_.receive(time, frame());
    port_.bus_->receptionEnded(time);
}

void BusPort::startReception(double start, double end, BusFrame* frame) {
    receiveTask_.submit(start, end, frame, frame->names().name);
}

void BusPort::receive(double time, BusFrame* frame) {
    // A port with no receiver, or one that subscribes to none of the frame's PDUs, lowers the
    // frame's expectation instead.
    if (receiver_ != nullptr && accepts(*frame))
        receiver_->receiveBusFrame(time, frame);
    else
        frame->receiverRejected();
}

EventTriggeredBusPort::EventTriggeredBusPort(const Component& device, std::string name, const BusProfile& profile)
    : BusPort(device, std::move(name), profile),
      initializer_(&egressInterface(), "BusTxInit"),
      initializeTask_(*this, initializer_) {}

EventTriggeredBusPort::~EventTriggeredBusPort() = default;

void EventTriggeredBusPort::connect(EventTriggeredBus& bus, uint64_t bitRate) {
    attach(bus, bitRate);
    bus.connect(*this);
}

void EventTriggeredBusPort::push(double time, BusFrame* frame) {
    // The bus count changes only when the FIFO goes from empty to non-empty, and popFront undoes
    // it on the reverse transition, so the count equals the number of non-empty FIFOs.
    if (fifo_.empty()) bus()->fifoFilled();
    fifo_.push_back(frame);
    initializeTransmission(time, frame->colourCode());
}

// The FIFO must not be empty.
BusFrame* EventTriggeredBusPort::popFront() {
    BusFrame* frame = fifo_.front();
    fifo_.pop_front();
    if (fifo_.empty()) bus()->fifoEmptied();
    return frame;
}

// Re-timing a pending initializer job would move an arbitration that is already due, and the
// pending job arbitrates among everything queued by then anyway.
void EventTriggeredBusPort::initializeTransmission(double time, int32_t colourCode) {
    if (initializeTask_.isQueued()) return;
    initializeTask_.setColourCode(colourCode);
    // The job lasts 1 ns, and arbitration runs when it terminates.
    initializeTask_.scheduleGlobal(time, time + kNanosecond);
}

void EventTriggeredBusPort::InitializeTask::onTerminate(double time) { port_.bus()->arbitrate(time); }

Bus::Bus(std::string name, uint64_t overheadBits)
    : Node(std::move(name)), forwardTask_("BusFwd", *this), pool_(overheadBits) {}

Bus::~Bus() = default;

double Bus::startTransmission(double time, BusPort& sender, BusFrame* frame) {
    idle_ = false;
    // The transmission lasts bit length divided by the sender's rate, for example 128 bits at
    // 500000 bit/s is 0.000256 s; the bus stays busy until transmissionEnded.
    const double end = time + static_cast<double>(frame->bitLength()) / static_cast<double>(sender.bitRate());
    sender.startTransmission(time, end, frame);
    forwardTask_.submit(time, end, frame, frame->names().forwardJob);
    for (BusPort* port : ports_) {
        if (port == &sender) continue;
        port->startReception(time + kNanosecond, end + kNanosecond, frame);
        // One pending reception is counted per receiving port, so receiving() holds until the last
        // of them ends.
        ++pendingReceptions_;
    }
    return end;
}

void Bus::receptionEnded(double time) {
    // Only the reception that brings the count to zero triggers the hook.
    if (--pendingReceptions_ == 0) receptionsEnded(time);
}

void Bus::transmissionEnded(double, BusPort&, BusFrame* frame) {
    idle_ = true;
    frame->transmissionEnded();
}

void EventTriggeredBus::arbitrate(double time) {
    // A busy bus, a bus with no ports, or a bus with nothing queued returns without a scan.
    if (!idle_ || portCount() == 0 || nonEmptyFifos_ == 0) return;
    if (receiving()) {
        arbitrationDeferred_ = true;
        return;
    }
    EventTriggeredBusPort* best = nullptr;
    for (std::size_t i = 0; i < portCount(); ++i) {
        EventTriggeredBusPort& candidate = port(i);
        if (candidate.fifoEmpty()) continue;
        // The strict comparison keeps the earlier-connected port when identifiers are equal.
        if (best == nullptr || candidate.front()->identifier().value() < best->front()->identifier().value())
            best = &candidate;
    }
    // best is set here because at least one FIFO is non-empty.
    startTransmission(time, *best, best->popFront());
}

void EventTriggeredBus::transmissionEnded(double time, BusPort& sender, BusFrame* frame) {
    auto& port = static_cast<EventTriggeredBusPort&>(sender);
    // The colour comes from the next frame waiting at the sender, otherwise from the frame just
    // sent, and is read before that frame may go back to the pool.
    const int32_t colourCode = port.fifoEmpty() ? frame->colourCode() : port.front()->colourCode();
    Bus::transmissionEnded(time, sender, frame);
    // Other ports' initializers found the bus busy and gave up; the sender asks for them all.
    port.initializeTransmission(time, colourCode);
}

void EventTriggeredBus::receptionsEnded(double time) {
    // The deferred arbitration runs once and then clears its flag.
    if (!arbitrationDeferred_) return;
    arbitrationDeferred_ = false;
    arbitrate(time);
}

}  // namespace netsim
