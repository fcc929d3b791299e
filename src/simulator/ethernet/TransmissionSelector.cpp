/*
 * Chooses by strict priority over one upstream element per class, skipping classes that are clear
 * in the nonEmpty_ mask kept through queueFilled and queueEmptied. setUpstream must come first,
 * because scan indexes upstream_ by class number.
 */
#include "simulator/ethernet/TransmissionSelector.h"

#include "simulator/ethernet/TrafficClassQueue.h"

namespace netsim {

void TransmissionSelector::setUpstream(std::vector<EthTxUpstreamPipelineElement*> upstream,
                                       bool notifyLowerClasses) {
    upstream_ = std::move(upstream);
    notifyLowerClasses_ = notifyLowerClasses;
}

TrafficClassQueue* TransmissionSelector::select(double time, bool expressOnly) {
    // With preemption active, express frames of any class are looked for first, and preemptable
    // ones only when the caller allows them.
    if (!preemptionActive_) return scan(time, false);
    TrafficClassQueue* chosen = scan(time, true);
    if (chosen == nullptr && !expressOnly) chosen = scan(time, false);
    return chosen;
}

TrafficClassQueue* TransmissionSelector::scan(double time, bool expressOnly) {
    uint32_t candidates = nonEmpty_;
    while (candidates != 0) {
        // Takes the highest set bit: mask 0b1010 gives clz 28, so class 3 is tried first.
        unsigned trafficClass = 31u - static_cast<unsigned>(__builtin_clz(candidates));
        candidates &= ~(1u << trafficClass);
        TrafficClassQueue* queue = upstream_[trafficClass]->select(time, expressOnly);
        if (queue == nullptr) continue;
        if (notifyLowerClasses_)
            for (unsigned lower = 0; lower < trafficClass; ++lower) upstream_[lower]->higherClassChosen(time);
        return queue;
    }
    return nullptr;
}

}  // namespace netsim
