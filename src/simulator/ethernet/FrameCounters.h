#pragma once

#include <string>

namespace netsim {

class EthernetFrame;
class ISimulationPersistence;

// The packet counters of one side of a port: its transmitter shows them each frame that starts
// transmission, its receiver each frame whose reception ends. A side without counters has
// none, so other ports pay one pointer test per frame for them.
class FrameCounters {
public:
    virtual ~FrameCounters() = default;
    virtual void inspect(const EthernetFrame& frame) = 0;
    // One row per counter, in configuration order, under the side's full name.
    virtual void report(const std::string& resourceName, ISimulationPersistence& sink) const = 0;
};

}  // namespace netsim
