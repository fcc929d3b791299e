#include "simulator/ethernet/EthernetTransmitter.h"

#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/kernel/ISimulationPersistence.h"

namespace netsim {

EthernetTransmitter::TransmitterTask::TransmitterTask(EthernetTransmitter& transmitter)
    : Task("EthHwTx", &transmitter), transmitter_(transmitter) {}

JobRecord* EthernetTransmitter::TransmitterTask::createJobRecord() {
    JobRecord* record = Task::createJobRecord();
    record->taskName = frame->names().transmitJob;
    return record;
}

EthernetTransmitter::EthernetTransmitter(EthernetEgressInterface& egress)
    : Processor(&egress, "Tx"), egress_(egress), task_(*this) {}

EthernetTransmitter::~EthernetTransmitter() = default;

int EthernetTransmitter::offer(double time, TrafficClassQueue& queue) {
    if (busy_) return kOfferBusy;
    startTransmission(time, queue);
    return kOfferStarted;
}

void EthernetTransmitter::startTransmission(double time, TrafficClassQueue& queue) {
    EthernetFrame* frame = queue.head();
    EthernetPort& port = egress_.port();
    busy_ = true;
    start_ = time;
    end_ = time + transmissionTime(frame->length(), port.bitSpeed());
    task_.frame = frame;
    task_.queue = &queue;
    task_.scheduleGlobal(start_, end_);
    task_.setColour(frame->colour());
    task_.delivered = false;
    if (EthernetLink* link = port.link()) {
        frame->addPassedPort(&port);
        task_.delivered = link->transfer(time, port, frame);
    }
}

void EthernetTransmitter::endTransmission(double time) {
    EthernetFrame* frame = task_.frame;
    TrafficClassQueue& queue = *task_.queue;
    samplers_.sample(*frame, time);
    queue.transmissionFinished(time);
    queue.pop();
    if (!task_.delivered) frame->release();  // no link: the frame goes nowhere
    task_.frame = nullptr;
    queue.readyForNextFrame(time);
}

void EthernetTransmitter::transmissionFinished(double, TrafficClassQueue&) {
    EthernetFrame* frame = task_.frame;
    uint32_t id = frame->names().id;
    if (id >= statisticsIndex_.size()) statisticsIndex_.resize(id + 1, -1);
    if (statisticsIndex_[id] < 0) {
        statisticsIndex_[id] = static_cast<int32_t>(statistics_.size());
        statistics_.push_back({id, &frame->names().name, 0, 0, frame->colour()});
    }
    FlowStatistics& entry = statistics_[static_cast<std::size_t>(statisticsIndex_[id])];
    entry.frames += 1;
    // The 32 bits of the FCS are not counted.
    entry.bits += frame->sizeInBits() - 32;
    egress_.port().frameTransmitted(*frame);
}

void EthernetTransmitter::readyForNextFrame(double time, TrafficClassQueue&) {
    busy_ = false;
    if (TrafficClassQueue* next = egress_.selector().select(time, false)) {
        startTransmission(time, *next);
        next->started(time, end_ - start_);
    }
}

void EthernetTransmitter::writePortStatistics(ISimulationPersistence& sink) const {
    for (const FlowStatistics& entry : statistics_)
        sink.savePortStatistics(name(), *entry.name, entry.bits, entry.frames, entry.colour);
}

}  // namespace netsim
