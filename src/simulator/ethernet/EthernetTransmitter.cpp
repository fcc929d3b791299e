#include "simulator/ethernet/EthernetTransmitter.h"

#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/FrameCounters.h"
#include "simulator/ethernet/PtpFrameHandler.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"

namespace netsim {

EthernetTransmitter::TransmitterTask::TransmitterTask(EthernetTransmitter& transmitter)
    : Task("EthHwTx", &transmitter), transmitter_(transmitter) {}

std::string_view EthernetTransmitter::TransmitterTask::jobName() { return frame->names().transmitJob; }

EthernetTransmitter::EthernetTransmitter(EthernetEgressInterface& egress)
    : Processor(&egress, "Tx"), egress_(egress), lost_(engine().frameStatistics()) {
    tasks_.push_back(std::make_unique<TransmitterTask>(*this));
}

EthernetTransmitter::~EthernetTransmitter() = default;

double EthernetTransmitter::bitTime() const { return 1.0 / static_cast<double>(egress_.port().bitSpeed()); }

int EthernetTransmitter::offer(double time, TrafficClassQueue& queue) {
    EthernetFrame* offered = queue.head();
    if (!busy_) {
        // While a frame is suspended only express frames may go before it.
        if (current_ > 0 && !offered->isExpress()) return kOfferBusy;
        startTransmission(time, queue);
        return kOfferStarted;
    }
    const TransmitterTask& onWire = *tasks_[current_];
    if (!offered->isExpress() || !onWire.frame->isPreemptable()) return kOfferBusy;
    // A fragment is at least 64 bytes; the first one carries only 60 of them before the cut
    // because its preamble counts, a continuation needs all 64 of its own.
    const double minimumFragment = 512.0 * bitTime();
    const double firstFragment = (preemptionCount_ == 0 ? 480.0 : 512.0) * bitTime();
    if (end_ - time < minimumFragment) return kOfferBusy;
    // A cut planned for exactly now may see the clock a rounding step short.
    if (time - start_ >= firstFragment - kTimeResolution) return kOfferCanPreempt;
    const double cutAt = start_ + firstFragment;
    if (end_ - cutAt >= minimumFragment) queue.schedulePreemption(cutAt);
    return kOfferBusy;
}

bool EthernetTransmitter::canCutAt(double time) const {
    if (!busy_) return false;
    const TransmitterTask& onWire = *tasks_[current_];
    return onWire.frame->isPreemptable() && end_ - time >= 512.0 * bitTime() - kTimeResolution;
}

void EthernetTransmitter::preempt(double time) {
    if (!busy_ || !tasks_[current_]->frame->isPreemptable()) return;
    TransmitterTask& task = *tasks_[current_];
    // The part sent so far becomes a job of its own; the task keeps the rest.
    addBusyTime(time - task.commenceTime());
    task.preempt(time);
    task.remaining = end_ - time;
    EthernetPort& port = egress_.port();
    if (task.delivered)
        if (EthernetLink* link = port.link()) link->cut(time, port, task.frame, task.remaining);
    ++current_;
    if (current_ == tasks_.size()) tasks_.push_back(std::make_unique<TransmitterTask>(*this));
    ++preemptionCount_;
    busy_ = false;
}

void EthernetTransmitter::startTransmission(double time, TrafficClassQueue& queue) {
    EthernetFrame* frame = queue.head();
    EthernetPort& port = egress_.port();
    TransmitterTask& task = *tasks_[current_];
    busy_ = true;
    start_ = time;
    end_ = time + transmissionTime(frame->length(), port.bitSpeed());
    task.frame = frame;
    task.queue = &queue;
    // The frame's count is updated when the transmission ends; on a port of many flows its
    // slot is seldom in cache by then unless asked for now.
    counts_.prefetch(frame->nameId());
    task.scheduleGlobal(start_, end_);
    task.setColourCode(frame->colourCode());
    task.delivered = false;
    if (EthernetLink* link = port.link()) {
        frame->addPassedPort(&port);
        task.delivered = link->transfer(time, port, frame);
    }
    // Once per frame: a frame cut by preemption resumes without starting again.
    if (counters_) counters_->inspect(*frame);
    // The first bit leaves now: a PTP frame's egress time stamp. The frame is on its way, so
    // whatever the time synchronisation writes into it reaches the receiver.
    if (PtpFrameHandler* handler = port.ptpFrameHandler(); handler != nullptr && frame->etherType() == kPtpEtherType)
        handler->transmissionStarted(time, *frame);
}

void EthernetTransmitter::resumeSuspended(double time) {
    --current_;
    TransmitterTask& task = *tasks_[current_];
    busy_ = true;
    start_ = time;
    end_ = time + task.remaining;
    task.scheduleGlobal(start_, end_);
    task.queue->resumed(time, task.remaining);
    // The rest of the frame propagates like a frame of its own; the far end still holds the
    // first part and completes it.
    EthernetPort& port = egress_.port();
    if (task.delivered)
        if (EthernetLink* link = port.link()) link->transfer(time, port, task.frame, true);
}

void EthernetTransmitter::endTransmission(double time, TransmitterTask& task) {
    EthernetFrame* frame = task.frame;
    TrafficClassQueue& queue = *task.queue;
    samplers_.sample(*frame, time);
    queue.transmissionFinished(time);
    queue.pop();
    if (!task.delivered) {
        // No link took it: the frame goes nowhere, and the results say so.
        lost_.frameDropped(name(), frame->name(), kSentWithoutLink, time);
        frame->release();
    }
    task.frame = nullptr;
    if (current_ == 0) preemptionCount_ = 0;
    queue.readyForNextFrame(time);
}

void EthernetTransmitter::lookForFrame(double time) {
    if (busy_) return;
    TrafficClassQueue* next = egress_.selector().select(time, current_ > 0);
    if (next != nullptr) {
        startTransmission(time, *next);
        next->started(time, end_ - start_);
    } else if (current_ > 0) {
        resumeSuspended(time);
    }
}

void EthernetTransmitter::transmissionFinished(double, TrafficClassQueue&) {
    EthernetFrame* frame = tasks_[current_]->frame;
    bool firstOfItsName;
    FlowCount& count = counts_.tryEmplace(frame->nameId(), FlowCount{}, firstOfItsName);
    if (firstOfItsName) rows_.push_back({frame->nameId(), frame->colourCode(), &frame->names().name});
    count.frames += 1;
    // The 32 bits of the FCS are not counted.
    count.bits += frame->sizeInBits() - 32;
    egress_.port().frameTransmitted(*frame);
}

void EthernetTransmitter::readyForNextFrame(double time, TrafficClassQueue&) {
    busy_ = false;
    lookForFrame(time);
}

void EthernetTransmitter::writePortStatistics(ISimulationPersistence& sink) const {
    for (const FlowRow& row : rows_) {
        const FlowCount& count = *counts_.find(row.nameId);
        sink.savePortStatistics(name(), *row.name, count.bits, count.frames, row.colourCode);
    }
}

void EthernetTransmitter::setPacketCounters(std::unique_ptr<FrameCounters> counters) {
    counters_ = std::move(counters);
}

void EthernetTransmitter::writePacketCounters(ISimulationPersistence& sink) const {
    if (counters_) counters_->report(name(), sink);
}

}  // namespace netsim
