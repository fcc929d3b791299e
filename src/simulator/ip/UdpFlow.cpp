#include "simulator/ip/UdpFlow.h"

#include "simulator/ethernet/EthernetPort.h"
#include "simulator/kernel/EngineServices.h"

namespace netsim {
namespace {
constexpr uint32_t kHeaderBytes = IPv4Header::kBytes + UdpHeader::kBytes;
}

UdpDatagramSpec::UdpDatagramSpec(const std::string& topologyFileName)
    : EthernetFrameSpec(topologyFileName, "UDPDatagram") {}

bool UdpDatagramSpec::initAttribute(const std::string& name, const std::string& value) {
    if (name != "ipv4Address") return EthernetFrameSpec::initAttribute(name, value);
    ipv4Address = value;
    return true;
}

UdpFlow::UdpFlow(const UdpDatagramSpec& spec, uint32_t flowId, std::vector<Path> paths, UdpFlowManager& manager)
    : EthernetFrameFlow(spec, flowId, std::move(paths)), manager_(manager) {
    if (!spec.ipv4Address.empty()) destinationAddress_ = IPv4Address::fromString(spec.ipv4Address);
    // A group address decides the frames' destination MAC unless the flow names one itself.
    if (delivery() == Delivery::Multicast && !hasMacAddressText() && destinationAddress_ &&
        destinationAddress_->isMulticast())
        setMacAddressText(destinationAddress_->multicastMacAddress().toString());
}

void UdpFlow::prepareTransmission() {
    dscp_ = static_cast<uint32_t>(priority());
    mtu_ = sourcePort().mtu();
    fragmentSize_ = (mtu_ - IPv4Header::kBytes) / 8 * 8;
}

bool UdpFlow::needsFragmentation(const PduPayload& pdu) const { return mtu_ < pdu.byteLength() + kHeaderBytes; }

UdpDatagram* UdpFlow::createDatagram(PduPayload& copy) const {
    return manager_.datagrams().createUdpDatagram(*this, manager_.takeNextDatagramNumber(), copy,
                                                  copy.byteLength() + UdpHeader::kBytes);
}

void UdpFlowManager::createFlows(pugi::xml_node section, const NetworkDirectory& model,
                                 const std::string& topologyFileName) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        UdpDatagramSpec spec(topologyFileName);
        spec.initAttributes(element);
        uint32_t flowId = engine().takeNextFlowId();
        flows_.push_back(std::make_unique<UdpFlow>(spec, flowId, readPaths(element, model), *this));
    }
}

}  // namespace netsim
