#pragma once

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/actions/DisableLinkTask.h"

namespace netsim {

class EthernetLinkManager;
class RandomGenerator;

// The actions of the "Actions" section, in document order.
class ActionsManager {
public:
    // Reads every "DisableLink" element; link names are resolved only when an action fires.
    void createActions(pugi::xml_node section, const std::string& topologyFileName, const EthernetLinkManager& links);

    // Queues every action at its time, in list order (random times are drawn in this order).
    void activate(double endTime, RandomGenerator& random);

    const std::vector<std::unique_ptr<DisableLinkTask>>& actions() const { return actions_; }

private:
    std::vector<std::unique_ptr<DisableLinkTask>> actions_;
};

}  // namespace netsim
