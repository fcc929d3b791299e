#pragma once

#include <string>

#include "simulator/kernel/Name.h"
#include "simulator/os/ExecutionTime.h"

namespace netsim {

// A named part of an operating system with one execution time, which the tasks that work
// for it take for their jobs.
class SoftwareComponent : public StaticExecutionTime, public SubComponent {
public:
    static constexpr double kDefaultExecutionTime = 2e-6;

    SoftwareComponent(const Component* os, std::string name, double executionTime = kDefaultExecutionTime)
        : StaticExecutionTime(executionTime), SubComponent(os, std::move(name)) {}
};

class Module : public SoftwareComponent {
public:
    using SoftwareComponent::SoftwareComponent;
};

class Application : public SoftwareComponent {
public:
    using SoftwareComponent::SoftwareComponent;
};

// "EthTp" as the device's "IP Stack" software component. Fragmentation and reassembly live
// with the device's communication stack, which knows the flows; the OS reaches that side
// through the protocol it is given.
class EthernetTransportProtocolModule : public Module {
public:
    class Protocol {
    public:
        virtual ~Protocol() = default;
        // The run is over: fragment groups still waiting are discarded.
        virtual void finish(double finalTime) = 0;
    };

    explicit EthernetTransportProtocolModule(const Component* os) : Module(os, "EthTp") {}

    void setProtocol(Protocol* protocol) { protocol_ = protocol; }
    // The end time may still be unknown when the OS boots (it can follow from the task
    // periods), so the stale-fragment task is started by the model once it is known.
    virtual void startStaleFragmentTask() {}
    virtual void finish(double finalTime) {
        if (protocol_ != nullptr) protocol_->finish(finalTime);
    }

private:
    Protocol* protocol_ = nullptr;
};

}  // namespace netsim
