#pragma once

#include <memory>
#include <vector>

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/kernel/Task.h"

namespace netsim {

class EthernetFrame;
class EthernetPort;
class FrameStatistics;
class EthernetReceiver;
class SwitchEthernetPort;

// The ingress side of an Ethernet port, named "II"; it owns the port's receiver and is the
// resource of a switch port's ingress delay jobs.
class EthernetIngressInterface : public Processor {
public:
    explicit EthernetIngressInterface(EthernetPort& port);
    ~EthernetIngressInterface() override;

    EthernetPort& port() const { return port_; }
    EthernetReceiver& receiver() const { return *receiver_; }

    // A frame has been fully received.
    virtual void receive(double time, EthernetFrame* frame) = 0;

protected:
    // A PTP frame ends at the port that received it: the port's time synchronisation, if it
    // has one, takes the message, and the frame is freed. False for any other frame.
    bool consumePtpFrame(double time, EthernetFrame* frame) const;

private:
    EthernetPort& port_;
    std::unique_ptr<EthernetReceiver> receiver_;
};

// End devices take a received frame at once into the device, once the port's stream services
// (if any) let it pass. A frame that per-stream filtering refuses is dropped with reason 2 and
// counted in the port's statistics, as a switch port does.
class HostEthernetIngressInterface final : public EthernetIngressInterface {
public:
    HostEthernetIngressInterface(EthernetPort& port, FrameStatistics& statistics);
    void receive(double time, EthernetFrame* frame) override;

private:
    FrameStatistics& statistics_;
};

// Switches hold a received frame for the port's ingress processing delay ("EthIiRx" job)
// and then hand it to the switch.
class SwitchEthernetIngressInterface final : public EthernetIngressInterface {
public:
    explicit SwitchEthernetIngressInterface(SwitchEthernetPort& port);
    ~SwitchEthernetIngressInterface() override;

    void receive(double time, EthernetFrame* frame) override;

private:
    // Carries one frame through the delay. Equal delays keep arrival order, so recycled tasks
    // serve any number of overlapping delays.
    class ProcessIngressEthernetFrameTask final : public Task {
    public:
        explicit ProcessIngressEthernetFrameTask(SwitchEthernetIngressInterface& ingress);
        void onTerminate(double time) override;
        std::string_view jobName() override;

        EthernetFrame* frame = nullptr;

    private:
        SwitchEthernetIngressInterface& ingress_;
    };

    SwitchEthernetPort& switchPort_;
    Recycler<ProcessIngressEthernetFrameTask> tasks_;
};

}  // namespace netsim
