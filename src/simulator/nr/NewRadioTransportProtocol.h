#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/com/CommunicationStack.h"
#include "simulator/com/IpduTable.h"

namespace netsim {

class IPv4Datagram;
class Ipdu;
class NewRadioPort;
class SamplingPoint;
class UdpFlow;

// "NRTp": the transport module of a device with NR ports. It sends the IPDUs the router gives
// it in UDP datagrams over the NR ports of the flows that carry them (never fragmented, with
// an Identification counter of NR's own), and hands the IPDUs of the datagrams its ports
// receive to the device's reception: onward through the router, or to the consumer.
//
// Datagrams are sampled where timers on UDP flows look for them: at the device's start list
// when sent, at its stop list when delivered.
class NewRadioTransportProtocol final : public PduForwardingModule {
public:
    NewRadioTransportProtocol(CommunicationStack& stack, uint16_t& identification);

    // Load: this device sends the IPDU in datagrams of the flow, through that port.
    void addFlow(const Ipdu& ipdu, const UdpFlow& flow, NewRadioPort& port);
    // A datagram arrived whole at one of the device's ports; the caller keeps it.
    void receive(double time, IPv4Datagram& datagram);

protected:
    void send(double time, Ipdu& copy) override;

private:
    struct Route {
        const UdpFlow* flow;
        NewRadioPort* port;
        std::string transferJob;  // "Trf " and the flow's name
    };

    IpduTable<std::vector<Route>> routes_;  // in flow order
    uint16_t& identification_;
    SamplingPoint& startSamplers_;
    SamplingPoint& stopSamplers_;
};

}  // namespace netsim
