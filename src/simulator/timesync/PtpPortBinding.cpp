/*
 * Ties one PTP port to one device port in both directions. The constructor registers the binding
 * as the device port's PTP frame handler and as the PTP port's Sync sender. From then on, the
 * start of transmission, the start of reception and full reception of the device port's frames
 * reach the PTP port. In the other direction, the Syncs the machines emit leave as frames built
 * here and queued on the port's egress interface. EndDeviceSlaveClock passes local-time reads to
 * the device's clock and rate corrections to the device's operating system.
 */
#include "simulator/timesync/PtpPortBinding.h"

#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/ethernet/SwitchEthernetPort.h"
#include "simulator/os/OS.h"
#include "simulator/timesync/GptpDomain.h"
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim {
namespace {
// The priority a port gives frames it makes itself: a switch port's default, 0 elsewhere.
int32_t defaultPriority(const EthernetPort& port) {
    return port.isSwitchPort() ? static_cast<int32_t>(static_cast<const SwitchEthernetPort&>(port).defaultPriority())
                               : 0;
}

// A payload counts as made by the machines only if it is a Sync that carries follow-up
// information; a frame with no PTP payload (null) is rejected before the message is read.
bool isEngineSync(const PtpMessagePayload* payload) {
    return payload != nullptr && payload->message().messageClass() == PtpMessageClass::Sync &&
           payload->message().followUpInformation().has_value();
}
}  // namespace

// The frame names are looked up once here and reused by every send; the domain's VLAN priority
// wins when it is set, otherwise the device port's own default applies.
PtpPortBinding::PtpPortBinding(PtpPort& ptpPort, EthernetPort& port, const GptpDomain& domain, FramePool& frames,
                               PtpMessagePool& messages)
    : ptpPort_(ptpPort),
      port_(port),
      domain_(domain),
      frames_(frames),
      messages_(messages),
      names_(frames.names("Sync")),
      priority_(domain.vlanPriority() ? static_cast<int32_t>(*domain.vlanPriority()) : defaultPriority(port)) {
    port_.setPtpFrameHandler(this);
    ptpPort_.setSender(this);
}

// The devices may be gone already: nothing of the port is touched.
PtpPortBinding::~PtpPortBinding() = default;

void PtpPortBinding::transmissionStarted(double time, const EthernetFrame& frame) {
    // The payload goes on unfiltered; the PTP port itself compares it with the Sync it is waiting
    // on, so other frames leave the egress time stamp alone.
    ptpPort_.transmissionStarted(time, ptpMessageOf(frame));
}

void PtpPortBinding::receptionStarted(double time, const EthernetFrame& frame) {
    // Only a machine-made Sync may set the ingress time stamp that receiveSync later reads.
    if (isEngineSync(ptpMessageOf(frame))) ptpPort_.receptionStarted(time);
}

void PtpPortBinding::receive(double time, const EthernetFrame& frame) {
    // Any frame with a PTP payload is handed on; receiveSync decides which Syncs it takes.
    if (const PtpMessagePayload* payload = ptpMessageOf(frame)) ptpPort_.receiveSync(time, payload->message());
}

bool PtpPortBinding::canSend() const {
    // A port with no link, or a link without a partner on the other end, gives false.
    const EthernetLink* link = port_.link();
    return link != nullptr && link->hasPartnerPort(port_);
}

PtpMessagePayload* PtpPortBinding::makePayload(const PtpMessage& sync) { return messages_.create(sync); }

// Each Sync becomes a new frame from the port's MAC address to the domain's Sync destination, with
// the PTP EtherType, the port's priority and the domain's VLAN id and tag.
void PtpPortBinding::send(double time, PtpMessagePayload* payload) {
    FrameDescriptor descriptor;
    descriptor.source = port_.macAddress();
    descriptor.destination = GptpDomain::kSyncDestination;
    descriptor.frame = frames_.create(names_, GptpDomain::kSyncColour, descriptor.source, descriptor.destination,
                                      PtpMessage::kEtherType, payload);
    descriptor.priority = priority_;
    descriptor.vid = domain_.vlanId();
    port_.egressInterface().transmitRequest(time, descriptor, domain_.vlanTag());
}

// Simulation time is mapped through the device's own clock.
double EndDeviceSlaveClock::localTime(double time) const { return device_.clock().toLocal(time); }

// The rate correction goes to the operating system so its alarms follow the corrected rate.
void EndDeviceSlaveClock::correctRate(double ratio, double time) { device_.os().correctRate(ratio, time); }

}  // namespace netsim
