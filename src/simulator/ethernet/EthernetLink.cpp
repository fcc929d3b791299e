/*
 * Models point-to-point Ethernet links and builds them from the topology's link section. Sending a
 * frame takes a recycled transfer task, fixes the receiving port at that moment and schedules
 * arrival one propagation time later at that port's receiver. Preemption cuts travel the same
 * delay in their own recycled tasks. Link elements are read and checked for a name, its
 * uniqueness, both ports and a positive length, and their ports are resolved through a caller's
 * lookup and refused when already taken. Each new link at once lowers the faster port to the
 * slower port's speed and writes a message to the results sink.
 */
#include "simulator/ethernet/EthernetLink.h"

#include <cmath>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetReceiver.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/kernel/Name.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/Link";

// Each field stays empty when its attribute is absent, which read turns into an empty name or
// port, or into the default length.
struct LinkSpec {
    std::optional<std::string> name, portA, portB, length;
};
// Each end has the names the desktop application's versions gave it.
const AttributeTable<LinkSpec> kLinkAttributes("Link", {{"name", &LinkSpec::name},
                                                        {"portA", &LinkSpec::portA},
                                                        {"source", &LinkSpec::portA},
                                                        {"portB", &LinkSpec::portB},
                                                        {"destination", &LinkSpec::portB},
                                                        {"target", &LinkSpec::portB},
                                                        {"length", &LinkSpec::length}});

// The speed as the negotiation message writes it; speeds without a name are written in bit/s.
std::string negotiatedSpeedText(uint64_t speed) {
    // Only exact speeds get a name; 2'500'000'000 gives "2500000000 bit/s".
    switch (speed) {
    case 10'000'000ULL: return "10 Mbit/s";
    case 100'000'000ULL: return "100 Mbit/s";
    case 1'000'000'000ULL: return "1 Gbit/s";
    case 10'000'000'000ULL: return "10 Gbit/s";
    case 40'000'000'000ULL: return "40 Gbit/s";
    case 100'000'000'000ULL: return "100 Gbit/s";
    default: return std::to_string(speed) + " bit/s";
    }
}
}  // namespace

// Both ports learn of the link here, so the link is wired up as soon as it exists.
EthernetLink::EthernetLink(std::string name, double length, EthernetPort& portA, EthernetPort& portB)
    : Node(std::move(name)), length_(length), portA_(&portA), portB_(&portB) {
    portA.setLink(this);
    portB.setLink(this);
}

EthernetLink::~EthernetLink() = default;

// Only the throw matters: the returned string is always empty and getPartnerPort ignores it.
std::string EthernetLink::requireOnLink(const EthernetPort& port) const {
    if (&port != portA_ && &port != portB_)
        throw Exception("simulator/Link", "Link::getPartnerPort", 0, "Link '%s' not connected to '%s'",
                        Node::name().c_str(), port.name().c_str());
    return {};
}

EthernetPort* EthernetLink::getPartnerPort(const EthernetPort& port) const {
    requireOnLink(port);
    // After disconnect both ends are null, so every port fails the check above and throws.
    return &port == portA_ ? portB_ : portA_;
}

// Built on getPartnerPort, so a port not on the link throws instead of giving false.
bool EthernetLink::hasPartnerPort(const EthernetPort& port) const { return getPartnerPort(port) != nullptr; }

// Tasks already scheduled keep their own receiver pointer and are not touched here.
void EthernetLink::disconnect() {
    if (portA_ != nullptr) portA_->loseLink();
    portA_ = nullptr;
    if (portB_ != nullptr) portB_->loseLink();
    portB_ = nullptr;
}

bool EthernetLink::transfer(double time, EthernetPort& sender, EthernetFrame* frame, bool continuation) {
    // Any sender that is not portA_ sends towards portA_; after disconnect both ends are null, so
    // the call returns false and the frame stays with the sender.
    EthernetPort* receiver = &sender == portA_ ? portB_ : portA_;
    if (receiver == nullptr) return false;
    LinkDataTransfer* transfer = &transfers_.take(*this);
    transfer->frame = frame;
    transfer->receiver = receiver;
    transfer->continuation = continuation;
    transfer->setColourCode(frame->colourCode());
    // A link of length 100 gives 100 x 1e-8 = 1e-6 s, so a frame sent at 0.5 arrives at 0.500001.
    transfer->scheduleGlobal(time, time + propagationTime());
    return true;
}

std::string_view EthernetLink::LinkDataTransfer::jobName() { return frame->names().guideJob; }

// The receiving port was fixed when the frame left, so a frame already on the link arrives
// even when the link is disconnected meanwhile.
void EthernetLink::LinkDataTransfer::onTerminate(double time) {
    // Fields are copied out and the task is returned before delivery, so a receiver that sends at
    // once over this link can reuse it.
    EthernetFrame* arriving = frame;
    EthernetPort* port = receiver;
    frame = nullptr;
    receiver = nullptr;
    link_.transfers_.giveBack(*this);
    // A continuation, the rest of a preempted frame, goes to the receiver's separate entry point.
    if (continuation)
        port->ingressInterface().receiver().receiveContinuation(time, arriving);
    else
        port->ingressInterface().receiver().receive(time, arriving);
}

void EthernetLink::cut(double time, EthernetPort& sender, EthernetFrame* frame, double remaining) {
    EthernetPort* receiver = &sender == portA_ ? portB_ : portA_;
    // On a link with no far end the cut is dropped without notice.
    if (receiver == nullptr) return;
    LinkCutTransfer* cut = &cuts_.take(*this);
    cut->frame = frame;
    cut->receiver = receiver;
    cut->remaining = remaining;
    // With the same delay as a frame, the far end hears of the cut exactly one propagation time
    // after it happened.
    cut->scheduleGlobal(time, time + propagationTime());
}

void EthernetLink::LinkCutTransfer::onTerminate(double time) {
    EthernetPort* port = receiver;
    receiver = nullptr;
    link_.cuts_.giveBack(*this);
    // The far receiver is told how much of the frame was left, so it can hold the partial frame.
    port->ingressInterface().receiver().suspend(time, frame, remaining);
    frame = nullptr;
}

void EthernetLink::negotiateSpeed(ISimulationPersistence& sink) {
    uint64_t a = portA_->bitSpeed();
    uint64_t b = portB_->bitSpeed();
    // Equal speeds change nothing and write no message.
    if (a == b) return;
    // With portA_ at 1 Gbit/s and portB_ at 100 Mbit/s, portA_ drops to 100 Mbit/s and the message
    // names its device and port with "100 Mbit/s".
    EthernetPort& slower = a < b ? *portA_ : *portB_;
    EthernetPort& faster = a < b ? *portB_ : *portA_;
    faster.setBitSpeed(slower.bitSpeed());
    sink.saveInfoMessage("Port '" + faster.device().ownName() + "." + faster.ownName() + "' speed has been set to " +
                         negotiatedSpeedText(faster.bitSpeed()) +
                         " (Autonegotiation as defined in IEEE 802.3, clause 28)");
}

LinkElement LinkElement::read(pugi::xml_node element, const std::function<bool(const std::string&)>& nameTaken) {
    LinkElement link;
    // The callback raises the error, naming the attribute the table does not list.
    const LinkSpec spec = kLinkAttributes.read(element, [](const char* name) {
        throw Exception(kFile, "LinkManager::createLink", 0, "Encountered a Link element with invalid attribute: %s", name);
    });
    link.name = spec.name.value_or("");
    std::string portA = spec.portA.value_or(""), portB = spec.portB.value_or("");
    // Element children give port names from their name attribute: while portA is empty a child
    // fills it, otherwise the child overwrites portB. Children X, Y, Z with no port attributes
    // give X and Z, and a child without a name attribute gives an empty text that leaves portA
    // free for the next child.
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string text = child.attribute("name").value();
        if (portA.empty())
            portA = text;
        else
            portB = text;
    }

    // Checks run in this order, so a link lacking both a name and ports is reported for its name.
    if (link.name.empty())
        throw Exception(kFile, "LinkManager::validateLink", 0,
                        "Encountered a Link element with a name attribute that is undefined");
    if (nameTaken(link.name))
        throw Exception(kFile, "LinkManager::validateLink", 0, "The Link element name '%s' is not unique",
                        link.name.c_str());
    if (portA.empty() || portB.empty())
        throw Exception(kFile, "LinkManager::validateLink", 0,
                        "The Link element with name '%s' has a EthPort element with a name attribute that is not "
                        "defined",
                        link.name.c_str());
    // Without a length value the default of 0.1 stays.
    if (nonEmpty(spec.length)) {
        // std::out_of_range is caught before std::exception, its base, so an overflowing value
        // gets its own message.
        try {
            link.length = Convert::toDouble(*spec.length);
        } catch (const std::out_of_range&) {
            throw Exception("simulator/LinkManager", "LinkManager::validateLength", 0,
                            "Encountered a Link element with a length attribute that is out of range");
        } catch (const std::exception&) {
            throw Exception("simulator/LinkManager", "LinkManager::validateLength", 0,
                            "Encountered a Link element with an invalid length attribute");
        }
        // A parsed NaN or infinity is refused apart from the parse errors; zero and negative
        // lengths fail below.
        if (std::isnan(link.length))
            throw Exception("simulator/LinkManager", "LinkManager::validateLength", 0,
                            "Encountered a Link element with an invalid length attribute");
        if (std::isinf(link.length))
            throw Exception("simulator/LinkManager", "LinkManager::validateLength", 0,
                            "Encountered a Link element with a length attribute that is out of range");
        if (link.length <= 0.0)
            throw Exception("simulator/LinkManager", "LinkManager::validateLength", 0,
                            "Encountered a Link element with a length attribute value <= 0");
    }
    // Device and port names are split only after every check has passed.
    DevicePortName a = DevicePortName::split(portA), b = DevicePortName::split(portB);
    link.deviceA = std::move(a.device);
    link.portA = std::move(a.port);
    link.deviceB = std::move(b.device);
    link.portB = std::move(b.port);
    return link;
}

void LinkElement::refuseTakenPorts(const std::string& topologyFileName, bool samePort, const std::string& portAName,
                                   const std::string* linkOfA, const std::string& portBName,
                                   const std::string* linkOfB) const {
    // A link from a port to itself is refused before either end's existing link is looked at.
    if (samePort)
        throw Exception(kFile, "LinkManager::validateLink", 0, "%s: Link '%s': both ends name the same port '%s'",
                        topologyFileName.c_str(), name.c_str(), portAName.c_str());
    // End A is checked first, so when both ends are taken the error names A's link.
    for (auto [port, link] : {std::pair{&portAName, linkOfA}, std::pair{&portBName, linkOfB}})
        if (link != nullptr)
            throw Exception(kFile, "LinkManager::validateLink", 0, "%s: Link '%s': port '%s' is already connected by link '%s'",
                            topologyFileName.c_str(), name.c_str(), port->c_str(), link->c_str());
}

void EthernetLinkManager::createLinks(pugi::xml_node section, const std::string& topologyFileName,
                                      PortLookup lookup, void* context) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        // Uniqueness is a linear scan over every link this manager already holds, including those
        // from earlier calls.
        LinkElement link = LinkElement::read(element, [this](const std::string& name) {
            for (const auto& existing : links_)
                if (existing->Node::name() == name) return true;
            return false;
        });
        // Resolving the names, and failing for an unknown device or port, is left to the lookup.
        EthernetPort& a = lookup(context, link.deviceA, link.portA);
        EthernetPort& b = lookup(context, link.deviceB, link.portB);
        // Each end passes the name of its current link, or null when it is free.
        link.refuseTakenPorts(topologyFileName, &a == &b, a.name(), a.link() != nullptr ? &a.link()->Node::name() : nullptr,
                              b.name(), b.link() != nullptr ? &b.link()->Node::name() : nullptr);
        // Only a link that passed every check is built and so attached to its ports; its speed is
        // negotiated straight away.
        links_.push_back(std::make_unique<EthernetLink>(link.name, link.length, a, b));
        links_.back()->negotiateSpeed(engine().resultsSink());
    }
}

EthernetLink& EthernetLinkManager::findLink(const std::string& name) const {
    // The first link with that name is returned; the scan is linear.
    for (const auto& link : links_)
        if (link->Node::name() == name) return *link;
    throw Exception("simulator/LinkList", "LinkList::findLink", 0,
                    "The system model does not contain any Link named %s\n", name.c_str());
}

}  // namespace netsim
