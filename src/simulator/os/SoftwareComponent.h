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

// "EthTp": reassembles fragmented datagrams and periodically discards stale fragment
// groups; the OS starts that at boot and finishes the module at the end of the run.
class EthernetTransportProtocolModule : public Module {
public:
    explicit EthernetTransportProtocolModule(const Component* os) : Module(os, "EthTp") {}

    virtual void startStaleFragmentTask() {}
    virtual void finish(double /*finalTime*/) {}
};

}  // namespace netsim
