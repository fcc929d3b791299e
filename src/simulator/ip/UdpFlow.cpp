/*
 * Builds UDP flows from the UDPDatagram and NewRadioFrame elements of a topology, and sets each
 * flow's DSCP, MTU and fragment size at load. It also makes the flow's numbered datagrams. Every
 * flow refers to its manager, whose pool and counters are shared by all of the manager's flows, so
 * datagram numbers rise across those flows, not per flow. For a radio flow, leaveOverNewRadio must
 * precede prepareTransmission, which otherwise reads the source port.
 */
#include "simulator/ip/UdpFlow.h"

#include "simulator/ethernet/EthernetPort.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/xml/AttributeSpec.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {
namespace {
// Header bytes that IPv4 and UDP add around a PDU.
constexpr uint32_t kHeaderBytes = IPv4Header::kBytes + UdpHeader::kBytes;
}

const AttributeTable<UdpDatagramSpec>& UdpDatagramSpec::attributes() {
    static const AttributeTable<UdpDatagramSpec> kUdpDatagram(EthernetFrameSpec::attributes(), "UDPDatagram",
                                                              {{"ipv4Address", &UdpDatagramSpec::ipv4Address}});
    return kUdpDatagram;
}

const AttributeTable<UdpDatagramSpec>& UdpDatagramSpec::newRadioFrameAttributes() {
    using S = UdpDatagramSpec;
    // A standalone table, not built on the Ethernet frame table; bitSize, period and priority are
    // named here without a field to fill.
    static const AttributeTable<S> kNewRadioFrame("NewRadioFrame", {{"name", &S::name},
                                                                    {"delivery", &S::delivery},
                                                                    {"sourcePort", &S::sourcePort},
                                                                    {"ipdu", &S::ipdu},
                                                                    {"bitSize"},
                                                                    {"period"},
                                                                    {"priority"},
                                                                    {"ipv4Address", &S::ipv4Address}});
    return kNewRadioFrame;
}

UdpFlow::UdpFlow(const UdpDatagramSpec& spec, const std::string& topologyFileName, const std::string& elementTypeName,
                 uint32_t flowId, std::vector<Path> paths, UdpFlowManager& manager)
    : EthernetFrameFlow(spec, topologyFileName, elementTypeName, flowId, std::move(paths)), manager_(manager) {
    // An absent or empty attribute leaves the flow with no destination address.
    if (nonEmpty(spec.ipv4Address)) destinationAddress_ = IPv4Address::fromString(*spec.ipv4Address);
    // A group address decides the frames' destination MAC unless the flow names one itself.
    if (delivery() == Delivery::Multicast && !hasMacAddressText() && destinationAddress_ &&
        destinationAddress_->isMulticast())
        setMacAddressText(destinationAddress_->multicastMacAddress().toString());
}

void UdpFlow::leaveOverNewRadio(const NetworkDirectory& model) {
    resolveSourceDevice(model);
    overNewRadio_ = true;
}

void UdpFlow::prepareTransmission() {
    dscp_ = static_cast<uint32_t>(priority());
    // A radio flow keeps the default MTU and fragment size.
    if (overNewRadio_) return;  // never fragmented
    mtu_ = sourcePort().mtu();
    // Fragment offsets count 8-byte units, so every fragment but the last carries a multiple of 8.
    // With a 20-byte header and an MTU of 1006: (1006 − 20) / 8 × 8 = 984.
    fragmentSize_ = (mtu_ - IPv4Header::kBytes) / 8 * 8;
}

// Fragmentation is needed once the PDU plus both headers exceeds the MTU. With MTU 1500 and 28
// header bytes, a 1472-byte PDU fits exactly and a 1473-byte PDU does not.
bool UdpFlow::needsFragmentation(const PduPayload& pdu) const { return mtu_ < pdu.byteLength() + kHeaderBytes; }

UdpDatagram* UdpFlow::createDatagram(PduPayload& copy) const {
    // The UDP length is this copy's bytes plus the UDP header; the number comes from the manager's
    // counter, which is shared by all of its flows.
    return manager_.datagrams().createUdpDatagram(*this, manager_.takeNextDatagramNumber(), copy,
                                                  copy.byteLength() + UdpHeader::kBytes);
}

void UdpFlowManager::createFlows(pugi::xml_node section, const NetworkDirectory& model,
                                 const std::string& topologyFileName) {
    const AttributeTable<UdpDatagramSpec>& attributes = UdpDatagramSpec::attributes();
    for (pugi::xml_node element : section.children()) {
        // Text and comment nodes between elements are skipped.
        if (element.type() != pugi::node_element) continue;
        UdpDatagramSpec spec = attributes.read(element, topologyFileName);
        // Flow ids are drawn from the engine in element order.
        uint32_t flowId = engine().takeNextFlowId();
        flows_.push_back(std::make_unique<UdpFlow>(spec, topologyFileName, attributes.elementTypeName(), flowId,
                                                   readPaths(element, model), *this));
    }
}

// A radio flow's priority is 0, whatever the element gives.
void UdpFlowManager::createNewRadioFlows(pugi::xml_node section, const NetworkDirectory& model,
                                         const std::string& topologyFileName) {
    const AttributeTable<UdpDatagramSpec>& attributes = UdpDatagramSpec::newRadioFrameAttributes();
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        TopologyElement reader(element, "NewRadioFrame", false);
        UdpDatagramSpec spec = attributes.read(element, topologyFileName);
        // Set after reading, so a priority given by the element is overridden.
        spec.priority = "0";
        uint32_t flowId = engine().takeNextFlowId();
        flows_.push_back(std::make_unique<UdpFlow>(spec, topologyFileName, attributes.elementTypeName(), flowId,
                                                   readPaths(element, model), *this));
    }
}

}  // namespace netsim
