#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/DeviceVlanRecord.h"
#include "simulator/ethernet/Node.h"
#include "simulator/kernel/EventTime.h"
#include "simulator/kernel/Name.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class EgressInterfaceFactory;
class EthernetFrame;
class EthernetPort;
class OS;

// Anything that owns Ethernet ports. The index of a port in its device's list is its slot id.
// Its VLAN records say which of its ports belong to which VLAN.
class Device : public Node, public DeviceVlanRecordManager {
public:
    explicit Device(std::string name);
    ~Device() override;


    const std::vector<std::unique_ptr<EthernetPort>>& ports() const { return ports_; }
    EthernetPort& port(std::size_t slotId) const { return *ports_[slotId]; }
    virtual EthernetPort& findEthernetPortWithName(const std::string& name) const = 0;
    // The index of the port in this device's list.
    std::size_t findPortSlotId(const EthernetPort& port) const;
    // The first connected port whose link partner belongs to the device of that name.
    EthernetPort& portToward(const std::string& deviceName) const;

    // At the start of every run; end devices raise the accumulator to their longest period.
    virtual void boot(double& /*longestPeriod*/) {}
    // The run's final time; ports keep nothing of it.
    virtual void endSimulation(double) {}

    // A frame that completed ingress at one of this device's ports.
    virtual void receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) = 0;

protected:
    EthernetPort* findPort(const std::string& name) const;
    // Adds a port, refusing a name already taken with the kind's message.
    void addPort(std::unique_ptr<EthernetPort> port, const char* duplicateMessage);

    std::vector<std::unique_ptr<EthernetPort>> ports_;
};

// Takes the frames an end device receives (its receive queue and the tasks that empty it).
class EthernetFrameSink {
public:
    virtual ~EthernetFrameSink() = default;
    virtual void receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) = 0;
};

// An end station: it has a CPU and an operating system, and a local clock whose rate is its
// drift.
class EndDevice : public Device {
public:
    explicit EndDevice(std::string name);
    ~EndDevice() override;

    bool isEndDevice() const override { return true; }
    EthernetPort& findEthernetPortWithName(const std::string& name) const override;

    LocalClock& clock() { return clock_; }
    double drift() const { return clock_.rate(); }
    OS& os() { return *os_; }

    // Starts the device's time synchronisation (the grandmaster's clock ticks), then boots the
    // operating system; the CPU must then hold at most one queued event.
    void boot(double& longestPeriod) override;
    void setTimeSynchronisationStart(std::function<void()> start) { timeSynchronisationStart_ = std::move(start); }
    void endSimulation(double finalTime) override;

    // Where frames of a flow start and end their way through this device (the transport
    // protocol module's start and stop lists).
    SamplingPoint& startSamplingPoint() { return startSamplers_; }
    SamplingPoint& stopSamplingPoint() { return stopSamplers_; }

    // Hands a received frame to the device's receive side; without one the frame ends here.
    void receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) override;
    void setFrameSink(EthernetFrameSink* sink) { sink_ = sink; }
    // Lets tests and benchmarks see what an end device receives; the frame is still freed.
    using ReceiveObserver = std::function<void(double time, EthernetPort& port, const EthernetFrame& frame)>;
    void setReceiveObserver(ReceiveObserver observer) { observer_ = std::move(observer); }

protected:
    // One child list of a device element and what reads it. A list without a reader is one
    // this engine cannot simulate yet: it is refused when it has content.
    struct ChildList {
        const char* name;
        std::function<void(pugi::xml_node list)> read;
    };
    // Reads the lists in the order given, whatever their order in the file.
    void readChildLists(pugi::xml_node element, const std::string& topologyFileName,
                        std::initializer_list<ChildList> lists);
    void readDrift(pugi::xml_node element, const std::string& topologyFileName);
    void createEthernetEndDevicePorts(pugi::xml_node section, const std::string& topologyFileName,
                                      const EgressInterfaceFactory& egressInterfaces);

private:
    LocalClock clock_;
    std::unique_ptr<OS> os_;
    SamplingPoint startSamplers_;
    SamplingPoint stopSamplers_;
    ReceiveObserver observer_;
    EthernetFrameSink* sink_ = nullptr;
    std::function<void()> timeSynchronisationStart_;
};

// A general end station, built from a Host element.
class Host final : public EndDevice {
public:
    explicit Host(std::string name) : EndDevice(std::move(name)) {}
    // Reads a list of ports that another subsystem owns (bus ports, radio ports); that
    // subsystem supplies it.
    using PortListReader = std::function<void(Host& host, pugi::xml_node list)>;
    // The readers of the "CanPorts", "FlexRayPorts", "LinPorts" and "NewRadioPorts" lists.
    struct PortListReaders {
        PortListReader can, flexRay, lin, newRadio;
    };
    // Reads the element's attributes and children into the host; the factory makes its ports'
    // egress interfaces. A port list with content and without a reader is refused.
    void read(pugi::xml_node element, const std::string& topologyFileName,
              const EgressInterfaceFactory& egressInterfaces, const PortListReaders& ports = {});

};

}  // namespace netsim
