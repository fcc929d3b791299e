/*
 * Pools and reference-counts the UDP datagrams of flows and the IPv4 datagrams that carry them.
 * Each IPv4 datagram holds one count on its UDP datagram, and each UDP datagram holds one on its
 * payload. When a count reaches zero the object goes back to the pool, which then drops what it
 * held, so giving back an IPv4 datagram can cascade down to the PDU copy.
 */
#include "simulator/ip/UdpDatagram.h"

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/flows/EthernetFlow.h"

namespace netsim {

UdpDatagram::~UdpDatagram() {
    // Only a payload still held is released here; giveBack has already cleared the payload of a
    // pooled datagram.
    if (payload_ != nullptr) payload_->release();
}

void UdpDatagram::lastReleased() { pool_->giveBack(this); }

const std::string& UdpDatagram::flowName() const { return flow_->name(); }

bool UdpDatagram::hasPassed(const std::string& samplingPoint) const {
    // Without a source port the datagram is matched against its source device's name only.
    if (!flow_->hasSourcePort()) return flow_->sourceDevice().name() == samplingPoint;  // a radio flow
    const EthernetPort& port = flow_->sourcePort();
    return port.name() == samplingPoint || port.device().name() == samplingPoint;
}

void IPv4Datagram::set(uint32_t totalLength, uint8_t protocol, uint32_t dscp, uint16_t identification, bool mf,
                           uint32_t fragmentOffset, UdpDatagram* datagram) {
    // Any other protocol throws before the header or the carried datagram changes.
    if (protocol != IPv4Header::kProtocolUdp && protocol != IPv4Header::kProtocolExperimental)
        throw Exception("simulator/FakeIPv4_Datagram", "FakeIPv4_Datagram::FakeIPv4_Datagram", 0,
                        "Unhandled IPv4 datagram Protocol field value: %u", static_cast<unsigned>(protocol));
    // Starting from a default header keeps no field from an earlier use of this recycled object.
    header_ = IPv4Header();
    header_.setTotalLength(totalLength);
    header_.setProtocol(protocol);
    header_.setDscp(dscp);
    header_.setIdentification(identification);
    header_.setMf(mf ? 1 : 0);
    header_.setFragmentOffset(fragmentOffset);
    carry(datagram);
}

void IPv4Datagram::set(const IPv4Header& header, UdpDatagram* datagram) {
    header_ = header;
    carry(datagram);
}

void IPv4Datagram::carry(UdpDatagram* datagram) {
    // Retaining before releasing keeps a re-carried datagram alive: with one holder, releasing
    // first would drop it to zero and send it back to the pool.
    if (datagram != nullptr) datagram->retain();
    if (datagram_ != nullptr) datagram_->release();
    datagram_ = datagram;
}

void IPv4Datagram::destroy() { pool_->giveBack(this); }

DatagramPool::~DatagramPool() = default;

UdpDatagram* DatagramPool::createUdpDatagram(const EthernetFlow& flow, uint64_t number, PduPayload& copy,
                                             uint32_t length) {
    UdpHeader header;
    header.setLength(length);  // before a datagram is taken, so a refused length loses none
    return createUdpDatagram(flow, number, header, &copy);
}

UdpDatagram* DatagramPool::createUdpDatagram(const EthernetFlow& flow, uint64_t number, const UdpHeader& header,
                                             EthernetFramePayload* payload) {
    // A recycled datagram comes back with stale fields, all overwritten below, and with no holder.
    UdpDatagram* datagram = &udp_.take(*this);
    datagram->flow_ = &flow;
    datagram->number_ = number;
    datagram->header_ = header;
    if (payload != nullptr) payload->retain();
    datagram->payload_ = payload;
    return datagram;
}

IPv4Datagram* DatagramPool::createIPv4Datagram() {
    return &ipv4_.take(*this);
}

void DatagramPool::giveBack(UdpDatagram* datagram) {
    // Cleared before pooling, so neither reuse nor the destructor releases the payload again.
    EthernetFramePayload* payload = datagram->payload_;
    datagram->payload_ = nullptr;
    udp_.giveBack(*datagram);
    if (payload != nullptr) payload->release();
}

void DatagramPool::giveBack(IPv4Datagram* datagram) {
    UdpDatagram* carried = datagram->datagram_;
    datagram->datagram_ = nullptr;
    ipv4_.giveBack(*datagram);
    // Releasing last may return the UDP datagram to the pool as well, once no other fragment holds
    // it.
    if (carried != nullptr) carried->release();
}

}  // namespace netsim
