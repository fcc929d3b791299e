/*
 * Builds and runs a device's flow meter and stream filter tables. The reader adds meters and
 * filters in file order, and resolve then binds each filter's 1-based identity and meter numbers
 * to the entries they name. For a frame, filter picks the first filter whose handle and priority
 * apply, per flow and priority, and lets it decide whether the frame is dropped. A filter checks
 * its blocking latch, then its maximum SDU size (which can set the latch), then its meter. resolve
 * must run before the first frame, since applies reads the bound identity.
 */
#include "simulator/streams/StreamFilter.h"

#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/streams/StreamIdentityTable.h"

namespace netsim {
namespace {
// File label passed to every exception thrown by resolve.
constexpr const char* kFile = "simulator/StreamFilterInstanceTable";
}

// Meters are held by unique_ptr, so the returned reference and the pointers filters take in
// resolve stay valid as later meters are pushed.
FlowMeter& FlowMeterInstanceTable::add(const FlowMeter::Parameters& parameters) {
    meters_.push_back(std::make_unique<FlowMeter>(parameters));
    return *meters_.back();
}

StreamFilter::StreamFilter(const Configuration& configuration) : configuration_(configuration) {}

// Called by the table's resolve only after both numbers were checked; a null meter means the
// filter has no metering stage.
void StreamFilter::resolve(const TsnStreamIdEntry& identity, FlowMeter* meter) {
    identity_ = &identity;
    meter_ = meter;
}

// An empty stream handle applies to every stream, and no configured priority applies to every
// priority. Example: handle "A" with priority 3 applies only to frames of stream "A" at priority
// 3.
bool StreamFilter::applies(const std::string& stream, uint32_t priority) const {
    const std::string& handle = identity_->streamHandle();
    return (handle.empty() || handle == stream) && (!configuration_.priority || *configuration_.priority == priority);
}

bool StreamFilter::drops(double time, uint64_t lengthOctets) {
    ++counters_.matched;
    // A latched block drops every frame while its enable is set, before the size check is reached.
    if (configuration_.blockedEnable && configuration_.blocked) {
        ++counters_.oversizeOrBlocked;
        return true;
    }
    // Without a configured maximum the size check is skipped and nothing is counted as passed at
    // this step.
    if (configuration_.maximumSduSize) {
        // Example: with maximum 1500, a 1501-octet frame is dropped. With blockedEnable, it also
        // sets the latch, so every later frame is dropped at the first step.
        if (lengthOctets > *configuration_.maximumSduSize) {
            ++counters_.oversizeOrBlocked;
            if (configuration_.blockedEnable) configuration_.blocked = true;
            return true;
        }
        ++counters_.passed;
    }
    // Without a meter, a frame that got this far goes on.
    if (meter_ == nullptr) return false;
    FlowMeter::Colour colour = meter_->meter(time, lengthOctets);
    ++counters_.passed;
    // Red always drops; yellow drops only when the meter drops on yellow. A dropping meter with
    // mark-all-frames-red enabled is switched to mark all frames red.
    if (colour == FlowMeter::Colour::Red || (colour == FlowMeter::Colour::Yellow && meter_->dropOnYellow())) {
        ++counters_.meterDropped;
        if (meter_->markAllFramesRedEnable()) meter_->setMarkAllFramesRed();
        return true;
    }
    return false;
}

// Filters are held by unique_ptr, so the returned reference stays valid as more filters are added.
StreamFilter& StreamFilterInstanceTable::add(const StreamFilter::Configuration& configuration) {
    filters_.push_back(std::make_unique<StreamFilter>(configuration));
    return *filters_.back();
}

void StreamFilterInstanceTable::resolve(const StreamIdentityTable& identities, const FlowMeterInstanceTable& meters,
                                        const std::string& place) {
    // Builds the message from the place, the 1-based filter number, the attribute, its value and
    // the table size, in singular or plural wording. Example: filter index 1, flowMeter 4 and 3
    // meters gives "<place>, StreamFilter 2: attribute 'flowMeter' is 4, but there are 3
    // FlowMeters, numbered from 1".
    auto refuse = [&](std::size_t filter, const char* attribute, uint64_t value, std::size_t size, const char* what) {
        throw Exception::withText(kFile, "StreamFilterInstanceTable::resolve", 0,
                                  place + ", StreamFilter " + std::to_string(filter + 1) + ": attribute '" + attribute +
                                      "' is " + std::to_string(value) + ", but there " +
                                      (size == 1 ? "is 1 " : "are " + std::to_string(size) + " ") + what +
                                      (size == 1 ? "" : "s") + ", numbered from 1");
    };
    for (std::size_t i = 0; i < filters_.size(); ++i) {
        StreamFilter& filter = *filters_[i];
        const StreamFilter::Configuration& c = filter.configuration();
        // Numbers are 1-based, so 0 and anything above the size are refused; refuse throws, so the
        // lookups below only see valid numbers.
        if (c.streamIdentity == 0 || c.streamIdentity > identities.size())
            refuse(i, "streamIdentity", c.streamIdentity, identities.size(), "StreamIdentity entry");
        FlowMeter* meter = nullptr;
        if (c.flowMeter) {
            if (*c.flowMeter == 0 || *c.flowMeter > meters.size())
                refuse(i, "flowMeter", *c.flowMeter, meters.size(), "FlowMeter");
            meter = &meters.meter(*c.flowMeter - 1);
        }
        filter.resolve(identities.entry(c.streamIdentity - 1u), meter);
    }
}

// Linear search in file order; kNone when no filter applies.
int32_t StreamFilterInstanceTable::firstApplying(const std::string& stream, uint32_t priority) const {
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (filters_[i]->applies(stream, priority)) return static_cast<int32_t>(i);
    return kNone;
}

bool StreamFilterInstanceTable::filter(double time, uint64_t lengthOctets, const FrameNames& stream,
                                       uint32_t priority) {
    // A device without filters passes every frame and never grows the cache.
    if (filters_.empty()) return false;
    int32_t chosen;
    // Priorities 0 to 7 fit the cached array; a larger priority is searched on every frame without
    // caching.
    if (priority < Choices().size()) {
        // New rows are filled with kUnknown, so each flow and priority is searched only once.
        if (stream.id >= choices_.size()) {
            Choices unknown;
            unknown.fill(kUnknown);
            choices_.resize(stream.id + 1, unknown);
        }
        int32_t& choice = choices_[stream.id][priority];
        // Only kUnknown triggers a search; a found kNone is kept like any filter index.
        if (choice == kUnknown) choice = firstApplying(stream.name, priority);
        chosen = choice;
    } else {
        chosen = firstApplying(stream.name, priority);
    }
    // Only the chosen filter counts and judges the frame; if no filter applies, the frame passes.
    return chosen != kNone && filters_[static_cast<std::size_t>(chosen)]->drops(time, lengthOctets);
}

}  // namespace netsim
