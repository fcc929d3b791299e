/*
 * Builds timers from a topology section and, at the end of a run, reports what they measured.
 * build reads each element's attributes and constructs a Timer, which owns a start sampler and a
 * stop sampler that points back at the start one. It attaches both samplers to the directory's
 * IPDU or port sampling, checks name and flow, and adds the timer under a unique name. finish
 * walks the timers in the order they were added. It warns once for each sampler that never
 * recorded anything, then hands the stop sampler's latencies to the persistence sink.
 */
#include "simulator/stats/Timer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/Exception.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/Timer";

// Every attribute is optional here; an absent one becomes an empty string through value_or, and
// the Timer constructor and build reject the empty ones.
struct TimerSpec {
    std::optional<std::string> name, object, start, stop, triggerOn;
};
// "jw" and "lw" are the desktop application's drawing of the timer.
const AttributeTable<TimerSpec> kTimerAttributes("Timer", {{"name", &TimerSpec::name},
                                                           {"object", &TimerSpec::object},
                                                           {"start", &TimerSpec::start},
                                                           {"stop", &TimerSpec::stop},
                                                           {"triggerOn", &TimerSpec::triggerOn},
                                                           {"jw"},
                                                           {"lw"}});
}  // namespace

Timer::Timer(std::string name, std::string flowName, std::string startPoint, std::string stopPoint)
    : FlowNameKeeper(std::move(flowName)), Name(std::move(name)) {
    // Both points are checked before any sampler exists, so a timer without a start or stop point
    // throws with its own name and never gets samplers.
    for (const std::string* point : {&startPoint, &stopPoint})
        if (point->empty()) throw Exception("Timer '%s' missing processor specification!", name_.c_str());
    // The start sampler must be built first: the stop sampler keeps a reference to it and only
    // records instances that the start sampler has seen.
    start_ = std::make_unique<StartTimeSampler>(*this, std::move(startPoint));
    stop_ = std::make_unique<StopTimeSampler>(*this, std::move(stopPoint), *start_);
}

void Timer::finish(ISimulationPersistence& sink) const {
    for (const TimeSampler* sampler : {static_cast<const TimeSampler*>(start_.get()),
                                       static_cast<const TimeSampler*>(stop_.get())}) {
        // The start and stop points are checked separately, so one timer can produce up to two
        // warnings, one per point that never recorded an instance.
        if (sampler->empty()) {
            char text[Exception::kMessageBufferSize];
            // snprintf cuts the text at the exception buffer size, so a very long timer, flow or
            // point name shortens the warning instead of overrunning the buffer.
            std::snprintf(text, sizeof text, "Timer '%s' : Flow '%s' was never sampled at interface '%s'",
                          name_.c_str(), flowName().c_str(), sampler->samplingPoint().c_str());
            sink.saveWarningMessage(text);
        }
    }
    // Latencies are saved even when the list is empty. Instances still pending at the start point
    // are not written.
    sink.saveLatencies(name_, flowName(), start_->samplingPoint(), stop_->samplingPoint(), stop_->latencies());
}

void TimerSet::addTimer(std::unique_ptr<Timer> timer) {
    // This is a linear scan over the timers already added, so n timers cost about n²/2 name
    // comparisons during build.
    bool taken = std::any_of(timers_.begin(), timers_.end(),
                             [&](const std::unique_ptr<Timer>& existing) { return existing->name() == timer->name(); });
    // A duplicate name throws before push_back, so the new timer is destroyed and the first timer
    // with that name stays.
    if (taken) throw Exception("Timer name not unique: %s", timer->name().c_str());
    timers_.push_back(std::move(timer));
}

void TimerSet::finish(ISimulationPersistence& sink) const {
    for (const auto& timer : timers_) timer->finish(sink);
}

void TimerSet::build(pugi::xml_node section, const std::string& topologyFileName, SamplingPointDirectory& directory) {
    for (pugi::xml_node element : section.children()) {
        // Text, comments and processing instructions between Timer elements are skipped; only
        // elements are read.
        if (element.type() != pugi::node_element) continue;
        // Any attribute not in the table, including a misspelt one, throws and names both the
        // topology file and the attribute.
        const TimerSpec spec = kTimerAttributes.read(element, [&topologyFileName](const char* name) {
            throw Exception(kFile, "Timer::Timer", 46, "%s: element 'Timer', attribute '%s': not a valid attribute",
                            topologyFileName.c_str(), name);
        });
        auto timer = std::make_unique<Timer>(spec.name.value_or(""), spec.object.value_or(""), spec.start.value_or(""),
                                             spec.stop.value_or(""));
        // An absent optional does not compare equal to "ipdu". A missing triggerOn, or any other
        // value, therefore selects port sampling.
        if (spec.triggerOn == "ipdu") {
            directory.attachIpduSampler(timer->startSampler());
            directory.attachIpduSampler(timer->stopSampler());
        } else {
            directory.attachPortSampler(timer->startSampler());
            directory.attachPortSampler(timer->stopSampler());
        }
        // These checks run after construction. A timer missing both its name and its stop point
        // reports the missing processor specification, not the missing name.
        if (timer->name().empty()) throw Exception(kFile, "Timer::verify", 199, "Encountered Timer missing name attribute!");
        if (timer->flowName().empty())
            throw Exception(kFile, "Timer::verify", 202, "Timer '%s' missing flow attribute!", timer->name().c_str());
        addTimer(std::move(timer));
    }
}

}  // namespace netsim
