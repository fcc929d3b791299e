/*
 * Sends the IPDU copies routed to it as UDP datagrams over IPv4 and turns received frames back
 * into IPDUs. On send, each UDP flow of the IPDU builds a datagram, which goes out whole when its
 * IPv4 length fits the flow's MTU and otherwise in fragments that share one identification. On
 * receive, frames that are not IPv4 only feed the stop samplers, while IPv4 frames go to the
 * reassembly store, keyed by the frame's colour code; a completed datagram is sampled and its IPDU
 * is delivered to the stack. A separate task discards stale fragment groups once per whole second,
 * and finish drops every group still pending.
 */
#include "simulator/com/EthernetTransportProtocol.h"

#include <algorithm>

#include "simulator/com/Ipdu.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/os/OS.h"

namespace netsim {
namespace {

// What a stop sampler sees of a reassembled datagram or a received message: its flow and
// number, and the way of the frame that completed it, whose passed ports say where it came
// from.
class Received final : public SampledObject {
public:
    // Holds references only, so it must not outlive the object and the frame it wraps; here it is
    // built as a temporary inside a single sample call.
    Received(const SampledObject& object, const EthernetFrame& frame) : object_(object), frame_(frame) {}
    const std::string& flowName() const override { return object_.flowName(); }
    uint64_t instanceIdentity() const override { return object_.instanceIdentity(); }
    bool hasPassed(const std::string& samplingPoint) const override { return frame_.hasPassed(samplingPoint); }

private:
    const SampledObject& object_;
    const EthernetFrame& frame_;
};

}  // namespace

DiscardStaleFragmentRecordGroupsTask::DiscardStaleFragmentRecordGroupsTask(ReassemblyStore& store)
    : Task("DiscardStaleFragmentRecordGroups"), store_(store) {}

// A start while a run is already queued is ignored, so repeated calls never create a second chain
// of runs.
void DiscardStaleFragmentRecordGroupsTask::start() {
    if (isQueued()) return;
    scheduleRun(1);
}

// Each run is an instant job from the whole second to one time resolution later; the chain ends at
// the first whole second the simulator reports as over.
void DiscardStaleFragmentRecordGroupsTask::scheduleRun(uint64_t second) {
    const double time = static_cast<double>(second);
    if (engine().simulator().isOver(time)) return;
    second_ = second;
    scheduleGlobal(time, time + kTimeResolution);
}

int32_t DiscardStaleFragmentRecordGroupsTask::onCommence(double time) {
    store_.discardStale(time);
    return colourCode();
}

// Every run re-arms for the following second, so runs continue until scheduleRun refuses.
void DiscardStaleFragmentRecordGroupsTask::onTerminate(double) { scheduleRun(second_ + 1); }

EthernetTransportProtocol::EthernetTransportProtocol(CommunicationStack& stack)
    : PduForwardingModule(stack, "EthTpTx"),
      flows_(stack.ipduSlots()),
      startSamplers_(stack.device().startSamplingPoint()),
      stopSamplers_(stack.device().stopSamplingPoint()),
      staleTask_(store_) {
    // The IP stack holds this module as its protocol until the destructor clears the registration.
    stack.os().ipStack().setProtocol(this);
}

EthernetTransportProtocol::~EthernetTransportProtocol() { stack_.os().ipStack().setProtocol(nullptr); }

void EthernetTransportProtocol::addFlow(const Ipdu& ipdu, const UdpFlow& flow) {
    std::vector<const UdpFlow*>& flows = flows_.row(ipdu);
    // The same flow added twice for one IPDU is kept once; flows stay in insertion order, which is
    // the order send walks them.
    if (std::find(flows.begin(), flows.end(), &flow) == flows.end()) flows.push_back(&flow);
}

// An IPDU with no UDP flows sends nothing. For example, with udpLength 3000 and fragmentSize 1480,
// the loop sends fragments at offsets 0, 1480 and 2960 of 1480, 1480 and 40 bytes, and only the
// last has moreFragments false.
void EthernetTransportProtocol::send(double time, Ipdu& copy) {
    const std::vector<const UdpFlow*>* flows = flows_.find(copy);
    if (flows == nullptr) return;
    for (const UdpFlow* flow : *flows) {
        UdpDatagram* datagram = flow->createDatagram(copy);
        // The datagram is held across all its sends, since every IPv4 datagram points at it, and
        // the hold is let go after the last send.
        datagram->retain();
        sampleSentDatagram(time, *datagram);
        // The copy in hand, not the flow's IPDU: a random length may have been drawn anew
        // since this copy was queued.
        const uint32_t udpLength = datagram->header().length();
        const uint32_t totalLength = udpLength + IPv4Header::kBytes;
        // One identification per datagram, taken before the size check, so every fragment of that
        // datagram carries the same value.
        const uint16_t identification = flow->manager().takeNextIdentification();
        if (totalLength <= flow->mtu()) {
            // Fits the MTU: one unfragmented IPv4 datagram at offset 0.
            sendDatagram(time, *flow, *datagram, totalLength, identification, false, 0);
        } else {
            const uint32_t size = flow->fragmentSize();
            for (uint32_t offset = 0; offset < udpLength; offset += size) {
                const uint32_t bytes = std::min(size, udpLength - offset);
                sendDatagram(time, *flow, *datagram, bytes + IPv4Header::kBytes, identification,
                             offset + bytes < udpLength, offset);
            }
        }
        datagram->release();
    }
}

void EthernetTransportProtocol::sendDatagram(double time, const UdpFlow& flow, UdpDatagram& datagram,
                                             uint32_t totalLength, uint16_t identification, bool moreFragments,
                                             uint32_t fragmentOffset) {
    // The flow's DSCP is checked against a 6-bit priority range before each IPv4 datagram is
    // built.
    Priority<6>::validate(flow.dscp());
    IPv4Datagram* ipv4 = flow.manager().datagrams().createIPv4Datagram();
    ipv4->set(totalLength, IPv4Header::kProtocolUdp, flow.dscp(), identification, moreFragments, fragmentOffset,
              &datagram);
    // The flow wraps the IPv4 datagram in an Ethernet frame from the stack's pool, tagged with the
    // IPv4 EtherType.
    flow.send(time, stack_.framePool(), ipv4, kIPv4EtherType);
}

void EthernetTransportProtocol::receive(double time, const EthernetFrame& frame) {
    EthernetFramePayload* payload = nullptr;
    // The payload is the first field that has one; frames without any are sampled as plain frames.
    for (std::size_t i = 0; i < frame.fieldCount() && payload == nullptr; ++i) payload = frame.field(i).payload;
    if (frame.etherType() != kIPv4EtherType || payload == nullptr || !payload->isIPv4Datagram()) {
        if (const SampledObject* message = payload != nullptr ? payload->sampledObject() : nullptr)
            stopSamplers_.sample(Received(*message, frame), time);
        else
            stopSamplers_.sample(frame, time);
        return;
    }
    const auto& ipv4 = static_cast<const IPv4Datagram&>(*payload);
    // The frames of one flow carry its identifier as their colour code, also the later fragments
    // of a replayed datagram, which carry no UDP datagram of their own.
    if (frame.colourCode() < 0) return;
    UdpDatagram* datagram = store_.reassemble(time, static_cast<uint32_t>(frame.colourCode()), ipv4);
    // Until the store yields a complete datagram, nothing is sampled or delivered.
    if (datagram == nullptr) return;
    stopSamplers_.sample(Received(*datagram, frame), time);
    if (Ipdu* ipdu = Ipdu::of(datagram->pdu()); ipdu != nullptr) {
        // The stack receives its own hold on the IPDU, while the datagram's hold is released
        // below.
        ipdu->retain();
        stack_.deliver(time, ipdu);
    }
    datagram->release();
}

void EthernetTransportProtocol::sampleSentDatagram(double time, const UdpDatagram& datagram) {
    startSamplers_.sample(datagram, time);
}

void EthernetTransportProtocol::sampleSentFrame(double time, const EthernetFrame& frame) {
    startSamplers_.sample(frame, time);
}

// At the end of the run, every fragment group still waiting for its last fragment is discarded.
void EthernetTransportProtocol::finish(double) { store_.discardAll(); }

}  // namespace netsim
