#pragma once

#include <string>

#include "simulator/kernel/Task.h"

namespace netsim {

class EthernetLinkManager;
class RandomGenerator;

// Cuts one Ethernet link at a given or random time of the run. It has no resource, so it
// leaves no job in the trace. The texts of the element are kept as written and converted
// when the run activates the action.
class DisableLinkTask final : public Task {
public:
    DisableLinkTask(const EthernetLinkManager& links, std::string topologyFileName, std::string linkName,
                    std::string randomTime, std::string time);

    const std::string& linkName() const { return linkName_; }

    // Decides the time and queues the cut. The given time wins; without one, randomTime
    // "true" draws it in [0, endTime) from the run's generator (one draw, so the same seed
    // cuts at the same time).
    void activate(double endTime, RandomGenerator& random);

    // The cut: the link is looked up only now, so a name without a link ends the run here.
    // Frames already on the wire still arrive; the ports send into nothing from now on.
    void onTerminate(double time) override;

private:
    const EthernetLinkManager& links_;
    std::string topologyFileName_;
    std::string linkName_;
    std::string randomTime_;
    std::string time_;
};

}  // namespace netsim
