/*
 * Models the receiving end of a link. Each arriving frame either starts on the task for its class
 * (express or ordinary) or waits in arrival order. When a task ends, it hands its frame to the
 * ingress interface and starts the head of the queue. A sender's cut suspends the ordinary task
 * mid-frame while express frames use the other task, and the continuation later resumes it for the
 * time the sender reported as left.
 */
#include "simulator/ethernet/EthernetReceiver.h"

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/FrameCounters.h"
#include "simulator/ethernet/PtpFrameHandler.h"

namespace netsim {

EthernetReceiver::EthernetReceiver(EthernetIngressInterface& ingress)
    : Processor(&ingress, "Rx"), ingress_(ingress), normal_(*this), express_(*this) {}

EthernetReceiver::~EthernetReceiver() {
    while (!waiting_.empty()) {
        // Queued frames were never handed on, so the receiver frees them here.
        waiting_.front()->release();
        waiting_.pop_front();
    }
    // A cut frame whose rest never came (the link went away) is the receiver's to free.
    for (EthernetReceiverTask* task : {&normal_, &express_})
        if (task->suspended) task->frame->release();
}

std::string_view EthernetReceiver::EthernetReceiverTask::jobName() { return frame->names().receiveJob; }

EthernetReceiver::EthernetReceiverTask& EthernetReceiver::taskFor(const EthernetFrame& frame) {
    return frame.isExpress() ? express_ : normal_;
}

bool EthernetReceiver::canStart(EthernetFrame* frame) {
    const EthernetReceiverTask& task = taskFor(*frame);
    // With ordinary frame A suspended, A's continuation may start, since the task still holds A;
    // another ordinary frame B must wait.
    return !receiving() && (task.frame == nullptr || task.frame == frame);
}

void EthernetReceiver::receive(double time, EthernetFrame* frame) {
    // The port is recorded on arrival, even if the frame then waits.
    frame->addPassedPort(&ingress_.port());
    // A non-empty queue makes even a startable frame wait, which keeps arrival order.
    if (!waiting_.empty() || !canStart(frame)) {
        waiting_.push_back(frame);
        return;
    }
    startReception(time, frame);
}

void EthernetReceiver::receiveContinuation(double time, EthernetFrame* frame) {
    // A frame whose cut never reached this end is being received whole already.
    if (normal_.frame != frame || !normal_.suspended) return;
    if (!waiting_.empty() || !canStart(frame)) {
        waiting_.push_back(frame);
        return;
    }
    startReception(time, frame);
}

void EthernetReceiver::suspend(double time, EthernetFrame* frame, double remaining) {
    // Ignores cuts that match no frame still in progress, such as one already fully received.
    if (!normal_.running() || normal_.frame != frame || !normal_.terminationEvent().isQueued()) return;
    // The part received so far becomes a job of its own; the sender knows what is left.
    addBusyTime(time - normal_.commenceTime());
    normal_.preempt(time);
    normal_.suspended = true;
    normal_.remaining = remaining;
    // Nothing counts as receiving now, so a waiting express frame can start.
    startWaiting(time);
}

void EthernetReceiver::startReception(double time, EthernetFrame* frame) {
    EthernetReceiverTask& task = taskFor(*frame);
    if (task.suspended) {
        task.suspended = false;
        // Ends the remaining time after the continuation arrives; the task still holds the frame,
        // so the first part is not received again.
        task.scheduleGlobal(time, time + task.remaining);
        return;
    }
    task.frame = frame;
    task.setColourCode(frame->colourCode());
    EthernetPort& port = ingress_.port();
    double duration = EthernetTransmitter::transmissionTime(frame->length(), port.bitSpeed());
    task.scheduleGlobal(time, time + duration);
    if (PtpFrameHandler* handler = port.ptpFrameHandler(); handler != nullptr && frame->etherType() == kPtpEtherType)
        handler->receptionStarted(time, *frame);
}

void EthernetReceiver::endReception(double time, EthernetReceiverTask& task) {
    EthernetFrame* frame = task.frame;
    // Clearing the task before handing the frame on lets canStart treat it as free.
    task.frame = nullptr;
    samplers_.sample(*frame, time);
    if (counters_) counters_->inspect(*frame);
    frame->clearPreemptionMarks();
    ingress_.receive(time, frame);
    startWaiting(time);
}

void EthernetReceiver::setPacketCounters(std::unique_ptr<FrameCounters> counters) {
    counters_ = std::move(counters);
}

void EthernetReceiver::writePacketCounters(ISimulationPersistence& sink) const {
    if (counters_) counters_->report(name(), sink);
}

void EthernetReceiver::startWaiting(double time) {
    // Only the head is tried; if it cannot start, later frames wait behind it.
    if (waiting_.empty() || !canStart(waiting_.front())) return;
    EthernetFrame* next = waiting_.front();
    waiting_.pop_front();
    startReception(time, next);
}

}  // namespace netsim
