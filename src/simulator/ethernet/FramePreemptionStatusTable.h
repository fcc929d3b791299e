#pragma once

#include <array>
#include <string>

namespace netsim {

// The frame preemption status of each priority 0..7 (IEEE 802.1Qbu): express frames may
// interrupt preemptable ones. Every priority is express unless the port's "fpst" says other.
class FramePreemptionStatusTable {
public:
    static constexpr unsigned kEntries = 8;

    // "E P P E E E P E": one letter per priority, priority 0 first, single spaces between;
    // empty keeps every priority express. Anything else fails naming the orvo-file.
    static FramePreemptionStatusTable validateFramePreemptionStatusTable(const std::string& text,
                                                                         const std::string& topologyFileName);

    bool isExpress(unsigned priority) const { return express_[priority]; }
    const std::array<bool, kEntries>& expressPriorities() const { return express_; }

private:
    std::array<bool, kEntries> express_{true, true, true, true, true, true, true, true};
};

}  // namespace netsim
