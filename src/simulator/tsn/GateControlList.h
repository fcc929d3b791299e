#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace netsim {

// One entry of a gate control list: the gate states it sets and how long they hold.
struct GateOperation {
    double offset = 0.0;    // from the start of the cycle: the durations of the operations before it
    double duration = 0.0;  // seconds
    std::string states;     // one character per traffic class, the highest class leftmost
    uint8_t openGates = 0;  // bit k set when traffic class k is open ('o')
};

// A cyclic gate control list in the manner of IEEE 802.1Qbv. Besides the operations it keeps
// where the List Execute machine is in the list: the start and number of the current cycle
// and the index of the operation after the one in force.
//
// The guard band asks, for every frame a gate offers, when the frame's gate next closes.
// Walking the operations would cost O(operations) per frame; instead the list keeps, per
// traffic class and per operation, the offset of the first closing at or after that
// operation (a later cycle adds the cycle time), built once at load: O(1) per question for
// 8 x operations doubles of memory.
class GateControlList {
public:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    GateControlList(double baseTime, double timeExtension, std::vector<GateOperation> operations,
                    unsigned trafficClasses);

    double baseTime() const { return baseTime_; }
    double timeExtension() const { return timeExtension_; }
    double cycleTime() const { return cycleTime_; }
    const std::vector<GateOperation>& operations() const { return operations_; }
    std::size_t size() const { return operations_.size(); }

    // The earliest time at or after the operation at the execute index at which traffic class
    // k closes, or kNever when no operation closes it.
    double nextClosing(unsigned trafficClass) const;

    // Where List Execute stands.
    double cycleStart = 0.0;
    std::size_t executeIndex = 0;
    // Number of the cycle last chosen by the Cycle Timer (B + N x T); -1 before the first.
    int64_t cycleNumber = -1;

private:
    double baseTime_;
    double timeExtension_;
    double cycleTime_ = 0.0;
    std::vector<GateOperation> operations_;
    // closingOffset_[k * size() + j]: offset from the start of operation j's cycle of the
    // first closing of class k at or after operation j.
    std::vector<double> closingOffset_;
};

// Reads the gate control lists of a port's "ControlLists" element in element order; every
// list is checked against the port's traffic classes.
std::vector<GateControlList> readControlLists(pugi::xml_node controlLists, const std::string& topologyFileName,
                                              const std::string& portName, unsigned trafficClasses);

}  // namespace netsim
