#include "simulator/ethernet/EthernetReceiver.h"

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetTransmitter.h"

namespace netsim {

EthernetReceiver::EthernetReceiver(EthernetIngressInterface& ingress)
    : Processor(&ingress, "Rx"), ingress_(ingress), normal_(*this), express_(*this) {}

EthernetReceiver::~EthernetReceiver() {
    while (!waiting_.empty()) {
        waiting_.front()->release();
        waiting_.pop_front();
    }
}

JobRecord* EthernetReceiver::EthernetReceiverTask::createJobRecord() {
    JobRecord* record = Task::createJobRecord();
    record->taskName = frame->names().receiveJob;
    return record;
}

void EthernetReceiver::receive(double time, EthernetFrame* frame) {
    frame->addPassedPort(&ingress_.port());
    if (receiving()) {
        waiting_.push_back(frame);
        return;
    }
    startReception(time, frame);
}

void EthernetReceiver::startReception(double time, EthernetFrame* frame) {
    EthernetReceiverTask& task = frame->isExpress() ? express_ : normal_;
    task.frame = frame;
    task.setColour(frame->colour());
    double duration = EthernetTransmitter::transmissionTime(frame->length(), ingress_.port().bitSpeed());
    task.scheduleGlobal(time, time + duration);
}

void EthernetReceiver::endReception(double time, EthernetReceiverTask& task) {
    EthernetFrame* frame = task.frame;
    task.frame = nullptr;
    samplers_.sample(*frame, time);
    frame->clearPreemptionMarks();
    ingress_.receive(time, frame);
    if (!waiting_.empty() && !receiving()) {
        EthernetFrame* next = waiting_.front();
        waiting_.pop_front();
        startReception(time, next);
    }
}

}  // namespace netsim
