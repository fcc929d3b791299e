#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "simulator/kernel/Name.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/kernel/Task.h"
#include "simulator/nr/DelayMeasurement.h"
#include "simulator/nr/NewRadioReceiver.h"
#include "simulator/nr/NewRadioTransmitter.h"

namespace netsim {

class EndDevice;
class IPv4Datagram;
class NewRadioLink;
class NewRadioTransportProtocol;
struct NewRadioSymbol;

// A 5G New Radio port of an end device, with its IPv4 address. A datagram leaves it in one of
// two ways: when the port names a delay file, it crosses the radio link as one unit delayed by
// the next measured delay (the "ILLinkTrf" job, one datagram at a time, the others waiting in
// order); otherwise it is a transport block sent symbol by symbol by the transmitter of its
// egress interface "NRER", and the receiver of the partner port's ingress interface "NRII"
// puts it together again. Either way it is then delivered to the device at the other end of
// the link. A port without a link still runs its jobs; what it sends goes nowhere and is freed.
// What is on its way at the end of the run finishes; what waits to start is not sent.
class NewRadioPort final : public SubComponent {
public:
    // Finds a delay file by name, as capture files are found; fails with that search's message.
    using FileResolver = std::function<std::string(const std::string& name)>;

    // Reads a NewRadioPort element; the delay file, if named, is read and checked now.
    NewRadioPort(EndDevice& device, NewRadioTransportProtocol& reception, pugi::xml_node element,
                 const std::string& topologyFileName, const FileResolver& resolveFile);
    ~NewRadioPort() override;

    EndDevice& device() const { return device_; }
    const std::string& ipAddressText() const { return ipAddress_; }
    bool hasDelayMeasurement() const { return delays_.has_value(); }
    NewRadioLink* link() const { return link_; }
    void setLink(NewRadioLink* link) { link_ = link; }
    NewRadioTransmitter& transmitter() { return transmitter_; }
    NewRadioReceiver& receiver() { return receiver_; }

    // Takes over the caller's reference to the datagram. The transfer job of the delay path
    // is named transferJob ("Trf " and the datagram's flow), which must outlive the run.
    void send(double time, IPv4Datagram* datagram, const std::string& transferJob);
    // The transmitter starts a symbol: onto the link, or freed when nobody is at the other end.
    void transmitSymbol(double time, const NewRadioSymbol& symbol);
    // A datagram has arrived whole at this port; the caller keeps its reference.
    void deliver(double time, IPv4Datagram& datagram);

private:
    // "ILLinkTrf": carries the datagrams of a port with delay measurements, one at a time.
    class InternetLayerLinkDataTransfer final : public Task {
    public:
        explicit InternetLayerLinkDataTransfer(NewRadioPort& port);
        ~InternetLayerLinkDataTransfer() override;
        void enqueue(double time, IPv4Datagram* datagram, const std::string& jobName);
        void onTerminate(double time) override;

    private:
        struct Waiting {
            IPv4Datagram* datagram;
            const std::string* jobName;
        };
        void startNext(double time);
        void discardWaiting();

        NewRadioPort& port_;
        RingBuffer<Waiting> waiting_;
        IPv4Datagram* inTransfer_ = nullptr;
    };

    EndDevice& device_;
    NewRadioTransportProtocol& reception_;
    std::string ipAddress_;
    std::optional<DelayMeasurement> delays_;
    SubComponent egressInterface_;
    NewRadioTransmitter transmitter_;
    SubComponent ingressInterface_;
    NewRadioReceiver receiver_;
    std::unique_ptr<InternetLayerLinkDataTransfer> transfer_;  // only with delay measurements
    NewRadioLink* link_ = nullptr;
};

}  // namespace netsim
