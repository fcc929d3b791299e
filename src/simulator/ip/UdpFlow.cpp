#include "simulator/ip/UdpFlow.h"

#include "simulator/ethernet/EthernetPort.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/xml/AttributeSpec.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {
namespace {
constexpr uint32_t kHeaderBytes = IPv4Header::kBytes + UdpHeader::kBytes;
}

UdpDatagramSpec::UdpDatagramSpec(const std::string& topologyFileName, const char* elementTypeName)
    : EthernetFrameSpec(topologyFileName, elementTypeName) {}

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

void UdpFlow::leaveOverNewRadio(const NetworkDirectory& model) {
    resolveSourceDevice(model);
    overNewRadio_ = true;
}

void UdpFlow::prepareTransmission() {
    dscp_ = static_cast<uint32_t>(priority());
    if (overNewRadio_) return;  // never fragmented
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

// A radio flow has the flow attributes of every flow, the IPDU it carries (with the other data
// frame attributes, which have no effect here) and an IPv4 destination; its priority is 0.
namespace {
struct NewRadioFrameSpec {
    std::optional<std::string> name, delivery, sourcePort, ipdu, bitSize, period, priority, ipv4Address;
};
const AttributeTable<NewRadioFrameSpec> kNewRadioFrame("NewRadioFrame",
                                                      {{"name", &NewRadioFrameSpec::name},
                                                       {"delivery", &NewRadioFrameSpec::delivery},
                                                       {"sourcePort", &NewRadioFrameSpec::sourcePort},
                                                       {"ipdu", &NewRadioFrameSpec::ipdu},
                                                       {"bitSize", &NewRadioFrameSpec::bitSize},
                                                       {"period", &NewRadioFrameSpec::period},
                                                       {"priority", &NewRadioFrameSpec::priority},
                                                       {"ipv4Address", &NewRadioFrameSpec::ipv4Address}});
}  // namespace

void UdpFlowManager::createNewRadioFlows(pugi::xml_node section, const NetworkDirectory& model,
                                         const std::string& topologyFileName) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        TopologyElement reader(element, "NewRadioFrame", false);
        NewRadioFrameSpec read = kNewRadioFrame.read(element, topologyFileName);
        UdpDatagramSpec spec(topologyFileName, "NewRadioFrame");
        spec.name = read.name.value_or("");
        spec.delivery = read.delivery.value_or("");
        spec.sourcePort = read.sourcePort.value_or("");
        spec.ipdu = read.ipdu.value_or("");
        spec.bitSize = read.bitSize.value_or("");
        spec.period = read.period.value_or("");
        spec.ipv4Address = read.ipv4Address.value_or("");
        spec.priority = "0";
        spec.hasPriority = true;
        uint32_t flowId = engine().takeNextFlowId();
        flows_.push_back(std::make_unique<UdpFlow>(spec, flowId, readPaths(element, model), *this));
    }
}

}  // namespace netsim
