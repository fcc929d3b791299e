/*
 * Builds an NR port from its XML element and moves datagrams off the port on one of two paths.
 * With a delay file, send queues each datagram in the port's InternetLayerLinkDataTransfer task.
 * That task carries one datagram at a time, each delayed by the next measured value, and hands it
 * to the link partner when the task terminates. Without a delay file, the transmitter emits
 * symbols, and transmitSymbol passes each one to the link or releases what it carries. A datagram
 * that arrives whole reaches the manager's NRTp through deliver.
 */
#include "simulator/nr/NewRadioPort.h"

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/IPv4Address.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/nr/NewRadioLink.h"
#include "simulator/nr/NewRadioSymbol.h"
#include "simulator/nr/NewRadioTransportProtocol.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {

// Every attribute is optional in the table; the constructor and portName decide which ones must be
// present.
struct NewRadioPortSpec {
    std::optional<std::string> name, ipAddress, delayFile;
};

const AttributeTable<NewRadioPortSpec> kNewRadioPort("NewRadioPort", {{"name", &NewRadioPortSpec::name},
                                                                       {"ipAddress", &NewRadioPortSpec::ipAddress},
                                                                       {"delayFile", &NewRadioPortSpec::delayFile}});

// portName runs in the member initializer so the SubComponent gets its name first; a missing name
// and an empty name both fail here.
std::string portName(pugi::xml_node element, const std::string& topologyFileName) {
    std::string name = kNewRadioPort.read(element, topologyFileName).name.value_or("");
    if (name.empty())
        throw Exception("simulator/Port", "Port::Port", 0, "Encountered a Port element with an undefined name attribute");
    return name;
}

}  // namespace

NewRadioPort::NewRadioPort(EndDevice& device, NewRadioTransportProtocol& reception, pugi::xml_node element,
                           const std::string& topologyFileName, const FileResolver& resolveFile)
    : SubComponent(&device, portName(element, topologyFileName)),
      device_(device),
      reception_(reception),
      egressInterface_(this, "NRER"),
      transmitter_(egressInterface_, *this),
      ingressInterface_(this, "NRII"),
      receiver_(ingressInterface_, *this) {
    // The same element is read a second time; the read in portName has already thrown on any error
    // it finds.
    NewRadioPortSpec spec = kNewRadioPort.read(element, topologyFileName);
    ipAddress_ = spec.ipAddress.value_or("");
    // Only a non-empty address is parsed and validated as IPv4; otherwise the address text stays
    // empty.
    if (nonEmpty(spec.ipAddress)) IPv4Address::fromString(ipAddress_).validate();
    if (nonEmpty(spec.delayFile)) {
        // The delay file is resolved and read during construction, so a bad file fails the
        // topology load; the transfer task exists only when delays_ holds a value.
        delays_ = DelayMeasurement::read(resolveFile(*spec.delayFile));
        transfer_ = std::make_unique<InternetLayerLinkDataTransfer>(*this);
    }
    // A port takes no child elements: any element child fails, and text or comments are ignored.
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element)
            throw Exception("simulator/5G", "NR::Port::Port", 0, "Element '%s' is not a valid child element of element '%s'",
                            child.name(), element.name());
}

NewRadioPort::~NewRadioPort() = default;

// Without a transfer task, transferJob is unused.
void NewRadioPort::send(double time, IPv4Datagram* datagram, const std::string& transferJob) {
    if (transfer_)
        transfer_->enqueue(time, datagram, transferJob);
    else
        transmitter_.send(time, datagram);
}

void NewRadioPort::transmitSymbol(double time, const NewRadioSymbol& symbol) {
    // With no link, or with a link that does not know this port, the code falls through and
    // releases the symbol's datagram.
    if (link_ != nullptr && link_->transfer(time, *this, symbol)) return;
    if (symbol.datagram != nullptr) symbol.datagram->release();
}

void NewRadioPort::deliver(double time, IPv4Datagram& datagram) { reception_.receive(time, datagram); }

// The task's resource is the port's transmitter, so delay transfers run as jobs on it.
NewRadioPort::InternetLayerLinkDataTransfer::InternetLayerLinkDataTransfer(NewRadioPort& port)
    : Task("ILLinkTrf", &port.transmitter_), port_(port) {}

NewRadioPort::InternetLayerLinkDataTransfer::~InternetLayerLinkDataTransfer() {
    if (inTransfer_ != nullptr) inTransfer_->release();
    discardWaiting();
}

void NewRadioPort::InternetLayerLinkDataTransfer::discardWaiting() {
    while (!waiting_.empty()) {
        waiting_.front().datagram->release();
        waiting_.pop_front();
    }
}

void NewRadioPort::InternetLayerLinkDataTransfer::enqueue(double time, IPv4Datagram* datagram,
                                                          const std::string& jobName) {
    // Only a pointer to jobName is stored, which is why the name must outlive the run. If three
    // datagrams are sent at once, the first starts and the other two wait.
    waiting_.push_back({datagram, &jobName});
    if (inTransfer_ == nullptr) startNext(time);
}

// A transfer that would start at or after the end of the run is not made, nor any after it.
void NewRadioPort::InternetLayerLinkDataTransfer::startNext(double time) {
    // Once the run is over at this time, the whole queue is released, including a datagram that
    // was just enqueued.
    if (engine().simulator().isOver(time)) {
        discardWaiting();
        return;
    }
    // Precondition: waiting_ is non-empty. enqueue has just pushed an entry, and onTerminate
    // checks before calling.
    Waiting next = waiting_.front();
    waiting_.pop_front();
    inTransfer_ = next.datagram;
    setName(*next.jobName);
    setColourCode(NewRadioTransmitter::colourOf(*next.datagram));
    // Each start takes the next delay and wraps at the end: with delays 0.002 and 0.005, three
    // transfers last 0.002, 0.005 and 0.002 s.
    scheduleGlobal(time, time + port_.delays_->next());
}

// The other end is looked up when the transfer ends, not when it starts.
void NewRadioPort::InternetLayerLinkDataTransfer::onTerminate(double time) {
    IPv4Datagram* arrived = inTransfer_;
    inTransfer_ = nullptr;
    // Without a partner the datagram is only released; deliver leaves the reference with this
    // task, which releases it next.
    NewRadioPort* partner = port_.link_ != nullptr ? port_.link_->partnerOf(port_) : nullptr;
    if (partner != nullptr) partner->deliver(time, *arrived);
    arrived->release();
    // The next transfer starts at this termination time, so transfers run back to back.
    if (!waiting_.empty()) startNext(time);
}

}  // namespace netsim
