/*
 * Maps each IPDU to the routes, each a flow and a port, that carry it. Each sent copy becomes one
 * UDP datagram per route, wrapped in an IPv4 datagram that takes the next value of the shared
 * identification counter. addFlow fills the table, the forwarding module calls send with each IPDU
 * copy, and receive unwraps datagrams that reached a port. Datagrams are sampled at the device's
 * start sampling point when sent and at its stop point on arrival.
 */
#include "simulator/nr/NewRadioTransportProtocol.h"

#include "simulator/com/Ipdu.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/nr/NewRadioPort.h"

namespace netsim {

NewRadioTransportProtocol::NewRadioTransportProtocol(CommunicationStack& stack, uint16_t& identification)
    : PduForwardingModule(stack, "NRTpTx"),
      routes_(stack.ipduSlots()),
      identification_(identification),
      startSamplers_(stack.device().startSamplingPoint()),
      stopSamplers_(stack.device().stopSamplingPoint()) {}

void NewRadioTransportProtocol::addFlow(const Ipdu& ipdu, const UdpFlow& flow, NewRadioPort& port) {
    std::vector<Route>& routes = routes_.row(ipdu);
    // A flow already routed for this IPDU is not added a second time, whatever port is given.
    for (const Route& route : routes)
        if (route.flow == &flow) return;
    routes.push_back({&flow, &port, "Trf " + flow.name()});
}

void NewRadioTransportProtocol::send(double time, Ipdu& copy) {
    std::vector<Route>* routes = routes_.find(copy);
    // An IPDU with no routes is not sent anywhere.
    if (routes == nullptr) return;
    for (Route& route : *routes) {
        const UdpFlow& flow = *route.flow;
        Priority<6>::validate(flow.dscp());
        UdpDatagram* datagram = flow.createDatagram(copy);
        // This retain is balanced by the release at the end of the same iteration.
        datagram->retain();
        startSamplers_.sample(*datagram, time);
        IPv4Datagram* ipv4 = flow.manager().datagrams().createIPv4Datagram();
        // The copy in hand decides the length: a random length may have been drawn anew since
        // it was queued.
        ipv4->set(datagram->header().length() + IPv4Header::kBytes, IPv4Header::kProtocolUdp, flow.dscp(),
                  ++identification_, false, 0, datagram);
        ipv4->retain();
        route.port->send(time, ipv4, route.transferJob);
        datagram->release();
    }
}

void NewRadioTransportProtocol::receive(double time, IPv4Datagram& datagram) {
    UdpDatagram* udp = datagram.datagram();
    // A datagram with no UDP payload is neither sampled nor delivered.
    if (udp == nullptr) return;
    stopSamplers_.sample(*udp, time);
    if (Ipdu* ipdu = Ipdu::of(udp->pdu()); ipdu != nullptr) {
        // The stack gets a reference of its own to the IPDU, since the caller keeps the datagram.
        ipdu->retain();
        stack_.deliver(time, ipdu);
    }
}

}  // namespace netsim
