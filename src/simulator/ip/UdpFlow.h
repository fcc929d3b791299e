#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/flows/EthernetFrameFlow.h"
#include "simulator/ethernet/IPv4Address.h"
#include "simulator/ip/UdpDatagram.h"

namespace netsim {

class UdpFlowManager;

// The attributes of a UDPDatagram element: those of an Ethernet frame flow and the
// destination IPv4 address.
struct UdpDatagramSpec : EthernetFrameSpec {
    std::optional<std::string> ipv4Address;

    static const AttributeTable<UdpDatagramSpec>& attributes();
    // A radio flow ("NewRadioFrame") has the flow attributes of every flow, the IPDU it carries
    // (with the other data frame attributes, which have no effect here) and an IPv4 destination.
    static const AttributeTable<UdpDatagramSpec>& newRadioFrameAttributes();
};

// A flow of UDP datagrams over IPv4 over Ethernet: an Ethernet flow whose frames carry IPv4
// datagrams, fragmented where the source port's MTU is too small for a datagram. A flow whose
// source port is a 5G NR port is carried by the radio's transport module instead: it keeps
// only its source device, and the Ethernet passes (port, MAC address, VLAN, MTU) skip it.
class UdpFlow final : public EthernetFrameFlow {
public:
    UdpFlow(const UdpDatagramSpec& spec, const std::string& topologyFileName, const std::string& elementTypeName,
            uint32_t flowId, std::vector<Path> paths, UdpFlowManager& manager);

    const std::optional<IPv4Address>& destinationAddress() const { return destinationAddress_; }
    UdpFlowManager& manager() const { return manager_; }

    // Load, before the Ethernet passes: the flow leaves through a radio port of its source
    // device.
    void leaveOverNewRadio(const NetworkDirectory& model);
    bool overNewRadio() const { return overNewRadio_; }

    // Load, once the source port is known: the MTU and fragment size of its port.
    void prepareTransmission();
    uint32_t mtu() const { return mtu_; }
    // Bytes of UDP datagram per fragment: what fits beside the IPv4 header, in units of 8.
    uint32_t fragmentSize() const { return fragmentSize_; }
    // The flow's priority, which its datagrams carry as DSCP; refused when sent if it does not
    // fit in six bits.
    uint32_t dscp() const { return dscp_; }
    bool needsFragmentation(const PduPayload& pdu) const;

    // A datagram of this flow carrying the PDU copy, with the next number of the run; its
    // length is that of this very copy.
    UdpDatagram* createDatagram(PduPayload& copy) const;

private:
    UdpFlowManager& manager_;
    std::optional<IPv4Address> destinationAddress_;
    uint32_t mtu_ = 1500;
    uint32_t fragmentSize_ = 1480;
    uint32_t dscp_ = 0;
    bool overNewRadio_ = false;
};

// The UDP flows of the "UDPDatagrams" section in element order, and what their datagrams
// share for one run: the datagram pool, the datagram numbers and the IPv4 Identification
// counter of every transport protocol module of the engine.
class UdpFlowManager {
public:
    void createFlows(pugi::xml_node section, const NetworkDirectory& model, const std::string& topologyFileName);
    // The "NewRadioFrames" section: NewRadioFrame elements, flows of priority 0.
    void createNewRadioFlows(pugi::xml_node section, const NetworkDirectory& model,
                             const std::string& topologyFileName);
    const std::vector<std::unique_ptr<UdpFlow>>& flows() const { return flows_; }

    DatagramPool& datagrams() { return datagrams_; }
    uint64_t takeNextDatagramNumber() { return ++datagramCounter_; }
    // 16 bits, wrapping.
    uint16_t takeNextIdentification() { return ++identification_; }

private:
    DatagramPool datagrams_;
    std::vector<std::unique_ptr<UdpFlow>> flows_;
    uint64_t datagramCounter_ = 0;
    uint16_t identification_ = 0;
};

}  // namespace netsim
