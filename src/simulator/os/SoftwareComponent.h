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

// The device's "IP Stack" software component ("EthTp"): it carries the stack's execution time.
// Fragmentation and reassembly live with the device's communication stack, which knows the
// flows; the OS reaches that side through the protocol it is given.
class IpStackModule : public Module {
public:
    class Protocol {
    public:
        virtual ~Protocol() = default;
        // The run is over: fragment groups still waiting are discarded.
        virtual void finish(double finalTime) = 0;
    };

    explicit IpStackModule(const Component* os) : Module(os, "EthTp") {}

    void setProtocol(Protocol* protocol) { protocol_ = protocol; }
    void finish(double finalTime) {
        if (protocol_ != nullptr) protocol_->finish(finalTime);
    }

private:
    Protocol* protocol_ = nullptr;
};

}  // namespace netsim
