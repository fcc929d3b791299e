#pragma once

#include <cstddef>
#include <vector>

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Task.h"

namespace netsim {

class Switch;
class SwitchEthernetPort;

// Moves one frame at a time from the ports' waiting lists to the output ports, named
// "SwitchFabric". Each frame takes a 10 ns "SfFwd <frame>" job.
class SwitchFabric final : public Processor {
public:
    static constexpr double kForwardingTime = 1e-8;

    explicit SwitchFabric(Switch& owner);
    ~SwitchFabric() override;

    bool isBusy() const { return busy_; }
    // The port's waiting list has just grown by one frame.
    void frameWaiting(double time, SwitchEthernetPort& port);

private:
    // The frame is chosen when the job commences rather than when it is scheduled, so frames
    // that arrive at the same instant as the one that woke the fabric compete with it.
    class ForwardingTask final : public Task {
    public:
        explicit ForwardingTask(SwitchFabric& fabric);
        int32_t onCommence(double time) override;
        std::string_view jobName() override;
        void onTerminate(double time) override;

    private:
        SwitchFabric& fabric_;
    };

    SwitchEthernetPort* selectPort() const;

    Switch& switch_;
    ForwardingTask task_;
    bool busy_ = false;
    SwitchEthernetPort* selected_ = nullptr;
    // The ports with waiting frames, in slot order: the choice looks only at these (a scan of
    // the few busy ports rather than of every port), and the first of equal priorities found
    // in this order is the one with the lowest slot id.
    std::vector<SwitchEthernetPort*> waitingPorts_;
};

}  // namespace netsim
