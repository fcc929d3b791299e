/*
 * Hands each fully received Ethernet frame from a port to its device. Both port kinds first let
 * consumePtpFrame take PTP frames. A host port then asks the port's stream services for a verdict,
 * and it either delivers the frame, drops it with a statistics entry, or just releases it. A
 * switch port instead puts the frame in a recycled task that waits the port's ingress delay and
 * delivers the frame when the task ends.
 */
#include "simulator/ethernet/EthernetIngressInterface.h"

#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetReceiver.h"
#include "simulator/ethernet/PortStreamServices.h"
#include "simulator/ethernet/PtpFrameHandler.h"
#include "simulator/ethernet/SwitchEthernetPort.h"
#include "simulator/stats/FrameStatisticsManager.h"

namespace netsim {

// Members start in declaration order, so port_ is set before the receiver is built around this
// interface.
EthernetIngressInterface::EthernetIngressInterface(EthernetPort& port)
    : Processor(&port, "II"), port_(port), receiver_(std::make_unique<EthernetReceiver>(*this)) {}

EthernetIngressInterface::~EthernetIngressInterface() = default;

bool EthernetIngressInterface::consumePtpFrame(double time, EthernetFrame* frame) const {
    if (frame->etherType() != kPtpEtherType) return false;
    if (PtpFrameHandler* handler = port_.ptpFrameHandler()) handler->receive(time, *frame);
    // Because the frame is freed here, a caller must not touch it after a true result.
    frame->release();
    return true;
}

HostEthernetIngressInterface::HostEthernetIngressInterface(EthernetPort& port, FrameStatistics& statistics)
    : EthernetIngressInterface(port), statistics_(statistics) {}

// Time synchronisation takes its frames first; the others pass the stream services (if the
// port has them) on their way to the device's receive queue.
void HostEthernetIngressInterface::receive(double time, EthernetFrame* frame) {
    if (consumePtpFrame(time, frame)) return;
    if (PortStreamServices* services = port().streamServices()) {
        switch (services->hostIngress(time, *frame)) {
            case PortStreamServices::Verdict::Pass: break;
            case PortStreamServices::Verdict::Filtered:
                statistics_.frameDropped(name(), frame->name(), kDroppedAtSwitchIngress, time);
                frame->release();
                return;
            // Discarded frames are freed with no statistics entry, unlike filtered ones.
            case PortStreamServices::Verdict::Discarded:
                frame->release();
                return;
        }
    }
    port().device().receiveFrame(time, port(), frame);
}

SwitchEthernetIngressInterface::SwitchEthernetIngressInterface(SwitchEthernetPort& port)
    : EthernetIngressInterface(port), switchPort_(port) {}

SwitchEthernetIngressInterface::~SwitchEthernetIngressInterface() = default;

SwitchEthernetIngressInterface::ProcessIngressEthernetFrameTask::ProcessIngressEthernetFrameTask(
    SwitchEthernetIngressInterface& ingress)
    : Task("EthIiRx", &ingress), ingress_(ingress) {}

std::string_view SwitchEthernetIngressInterface::ProcessIngressEthernetFrameTask::jobName() {
    return frame->names().ingressJob;
}

void SwitchEthernetIngressInterface::receive(double time, EthernetFrame* frame) {
    ProcessIngressEthernetFrameTask& task = tasks_.take(*this);
    task.frame = frame;
    task.setColourCode(frame->colourCode());
    // At time 1.0 with an ingress delay of 2e-6, the task ends and the frame reaches the device at
    // 1.000002.
    task.scheduleGlobal(time, time + switchPort_.ingressDelay());
}

void SwitchEthernetIngressInterface::ProcessIngressEthernetFrameTask::onTerminate(double time) {
    // The task is cleared and returned before delivery, so it is free for reuse should delivery
    // lead straight back into this interface.
    EthernetFrame* received = frame;
    frame = nullptr;
    ingress_.tasks_.giveBack(*this);
    // PTP frames are caught only after the delay, so on a switch port they too wait the ingress
    // delay.
    if (ingress_.consumePtpFrame(time, received)) return;
    ingress_.port().device().receiveFrame(time, ingress_.port(), received);
}

}  // namespace netsim
