#pragma once

#include "simulator/kernel/Name.h"

namespace netsim {

// A vertex of the network graph: a device, a link or a bus.
class Node : public Component {
public:
    using Component::Component;

    // The cost of passing through the node for path computations.
    virtual double getCost() const;
    virtual bool isCanBus() const { return false; }
    virtual bool isEndDevice() const { return false; }
    virtual bool isFlexRayBus() const { return false; }
    virtual bool isLinBus() const { return false; }
    virtual bool isDevice() const { return false; }
    virtual bool isHost() const { return false; }
    virtual bool isSensor() const { return false; }
    virtual bool isSwitch() const { return false; }
};

}  // namespace netsim
