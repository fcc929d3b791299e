#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/flows/EthernetFlow.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

class FramePool;
class ReplayedFrameBuilder;
class Replayer;

// The attributes of a CapturedStream element, as text.
struct StreamSpec : EthernetFlowSpec {
    std::optional<std::string> offset, randomOffset, priority, portId, wrapAroundDelay;

    static const AttributeTable<StreamSpec>& attributes();
};

// A captured stream: the Ethernet flow whose frames are the captured frames that its source
// port replays. It is the replayer's flow; the replayer decides when a frame is due.
class StreamFlow final : public EthernetFlow {
public:
    StreamFlow(const StreamSpec& spec, const std::string& topologyFileName, uint32_t flowId, std::vector<Path> paths);

    bool randomOffset() const { return randomOffset_; }
    // Seconds; none with a random offset.
    const std::optional<double>& offset() const { return offset_; }
    double wrapAroundDelay() const { return wrapAroundDelay_; }
    const std::string& portId() const { return portId_; }

    // Load, after the flow's own checks: its Path children.
    void readPaths(pugi::xml_node element, const NetworkDirectory& model);
    // Load: the replayer of the source port, which replays for this stream from now on.
    void attach(Replayer& replayer, FramePool& frames, ReplayedFrameBuilder& builder);
    Replayer& replayer() const { return *replayer_; }

    // Run: releases the replayer's next captured frame at the time and hands it to the
    // source port.
    void release(double time);

private:
    bool randomOffset_ = false;
    std::optional<double> offset_;
    double wrapAroundDelay_ = 0.0;
    std::string portId_;

    Replayer* replayer_ = nullptr;
    FramePool* frames_ = nullptr;
    ReplayedFrameBuilder* builder_ = nullptr;
};

}  // namespace netsim
