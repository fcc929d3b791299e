#include "simulator/ethernet/EthernetIngressInterface.h"

#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/SwitchEthernetPort.h"
#include "simulator/ethernet/EthernetReceiver.h"

namespace netsim {

EthernetIngressInterface::EthernetIngressInterface(EthernetPort& port)
    : Processor(&port, "II"), port_(port), receiver_(std::make_unique<EthernetReceiver>(*this)) {}

EthernetIngressInterface::~EthernetIngressInterface() = default;

// Stream identification, sequence recovery and per-stream filtering join here with the
// stream services; then the frame goes to the device's receive queue.
void HostEthernetIngressInterface::receive(double time, EthernetFrame* frame) {
    port().device().receiveFrame(time, port(), frame);
}

SwitchEthernetIngressInterface::SwitchEthernetIngressInterface(SwitchEthernetPort& port)
    : EthernetIngressInterface(port), switchPort_(port) {}

SwitchEthernetIngressInterface::~SwitchEthernetIngressInterface() = default;

SwitchEthernetIngressInterface::ProcessIngressEthernetFrameTask::ProcessIngressEthernetFrameTask(
    SwitchEthernetIngressInterface& ingress)
    : Task("EthIiRx", &ingress), ingress_(ingress) {}

JobRecord* SwitchEthernetIngressInterface::ProcessIngressEthernetFrameTask::createJobRecord() {
    JobRecord* record = Task::createJobRecord();
    record->taskName = frame->names().ingressJob;
    return record;
}

void SwitchEthernetIngressInterface::receive(double time, EthernetFrame* frame) {
    ProcessIngressEthernetFrameTask* task;
    if (free_.empty()) {
        tasks_.push_back(std::make_unique<ProcessIngressEthernetFrameTask>(*this));
        task = tasks_.back().get();
    } else {
        task = free_.back();
        free_.pop_back();
    }
    task->frame = frame;
    task->setColour(frame->colour());
    task->scheduleGlobal(time, time + switchPort_.ingressDelay());
}

void SwitchEthernetIngressInterface::ProcessIngressEthernetFrameTask::onTerminate(double time) {
    EthernetFrame* received = frame;
    frame = nullptr;
    ingress_.free_.push_back(this);
    ingress_.port().device().receiveFrame(time, ingress_.port(), received);
}

}  // namespace netsim
