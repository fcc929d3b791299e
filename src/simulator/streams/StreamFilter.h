#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/streams/FlowMeter.h"

namespace netsim {

class StreamIdentityTable;
class TsnStreamIdEntry;
struct FrameNames;

// The flow meters of a device, in file order; filters refer to them by 1-based position.
class FlowMeterInstanceTable {
public:
    FlowMeter& add(const FlowMeter::Parameters& parameters);
    std::size_t size() const { return meters_.size(); }
    FlowMeter& meter(std::size_t index) const { return *meters_[index]; }

private:
    std::vector<std::unique_ptr<FlowMeter>> meters_;
};

// One stream filter: which identified streams and priority it applies to, and its two
// specifications in their fixed order, the maximum SDU size check before the flow meter.
class StreamFilter {
public:
    struct Configuration {
        uint16_t streamIdentity = 0;                 // 1-based, as written
        std::optional<uint32_t> priority;            // none: any priority
        std::optional<uint32_t> maximumSduSize;      // octets; none: no size check
        std::optional<uint64_t> flowMeter;           // 1-based; none: no meter
        bool blocked = false;                        // StreamBlockedDueToOversizeFrame
        bool blockedEnable = false;                  // StreamBlockedDueToOversizeFrameEnable
    };

    struct Counters {
        uint64_t matched = 0;
        uint64_t passed = 0;  // passed the size check, or reached the meter
        uint64_t oversizeOrBlocked = 0;
        uint64_t meterDropped = 0;
    };

    explicit StreamFilter(const Configuration& configuration);

    const Configuration& configuration() const { return configuration_; }
    const Counters& counters() const { return counters_; }
    bool blocked() const { return configuration_.blocked; }

    // Binds the references once every table of the device is read.
    void resolve(const TsnStreamIdEntry& identity, FlowMeter* meter);
    const TsnStreamIdEntry* identity() const { return identity_; }

    // Whether the filter applies to a frame of the stream at the priority.
    bool applies(const std::string& stream, uint32_t priority) const;
    // Counts the frame as matched and applies the blocking latch, the size check and the
    // meter; true when the frame is to be dropped.
    bool drops(double time, uint64_t lengthOctets);

private:
    Configuration configuration_;
    Counters counters_;
    const TsnStreamIdEntry* identity_ = nullptr;
    FlowMeter* meter_ = nullptr;
};

// The stream filters of a device, in file order. The first filter that applies to a stream
// and priority is found once per flow and priority and kept.
class StreamFilterInstanceTable {
public:
    StreamFilter& add(const StreamFilter::Configuration& configuration);
    std::size_t size() const { return filters_.size(); }
    StreamFilter& filter(std::size_t index) const { return *filters_[index]; }

    // Resolves every filter's identity and meter reference; a reference of 0 or past the end
    // of its table fails with a message that starts with the place (file and device) and
    // names the reference.
    void resolve(const StreamIdentityTable& identities, const FlowMeterInstanceTable& meters, const std::string& place);

    // Per-stream filtering and policing of an identified frame; true when it is dropped.
    bool filter(double time, uint64_t lengthOctets, const FrameNames& stream, uint32_t priority);

private:
    static constexpr int32_t kUnknown = -2;
    static constexpr int32_t kNone = -1;
    using Choices = std::array<int32_t, 8>;  // by priority: a filter index, kNone or kUnknown

    int32_t firstApplying(const std::string& stream, uint32_t priority) const;

    std::vector<std::unique_ptr<StreamFilter>> filters_;
    std::vector<Choices> choices_;  // by the flow's frame-name index
};

}  // namespace netsim
