#pragma once

#include "simulator/kernel/Name.h"

namespace netsim {

// A vertex of the network graph: a device, a link or a bus.
class Node : public Component {
public:
    using Component::Component;

    virtual bool isEndDevice() const { return false; }
    virtual bool isSwitch() const { return false; }
};

}  // namespace netsim
