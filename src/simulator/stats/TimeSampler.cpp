/*
 * Measures latency between a timer's start and stop sampling points. A sampler without
 * startSampler_ stores each instance's first passage, and its stop sampler takes that passage to
 * record the difference.
 */
#include "simulator/stats/TimeSampler.h"

#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/stats/Timer.h"

namespace netsim {

TimeSampler::TimeSampler(const Timer& timer, std::string samplingPoint)
    : samplingPoint_(std::move(samplingPoint)), timer_(timer) {
    engine().simulator().registerTimeSampler(this);
}

TimeSampler::~TimeSampler() { engine().simulator().unregisterTimeSampler(this); }

void TimeSampler::record(uint64_t identity, double time) {
    sampled_ = true;
    if (startSampler_ == nullptr) {
        pending_.add(identity, time);  // the first passage counts
        return;
    }
    double started;
    if (!startSampler_->pending_.take(identity, started)) return;  // never passed the start, or already measured
    // Passages at 0.010 and 0.012 record 2.0; take removes the entry, so a later stop passage is
    // not measured again.
    latencies_.push_back((time - started) * 1000.0);
}

bool StartTimeSampler::matches(const SampledObject& object) const {
    return isEnabled() && object.flowName() == timer().flowName();
}

bool StopTimeSampler::matches(const SampledObject& object) const {
    return isEnabled() && object.flowName() == timer().flowName() &&
           object.hasPassed(timer().startSampler().samplingPoint());
}

}  // namespace netsim
