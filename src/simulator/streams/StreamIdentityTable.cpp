/*
 * Stores a device's identification entries in creation order and finds them by stream handle.
 * Automatic entries are made once per flow and get their matching function later through
 * selectFunction. Each of an entry's port lists holds a name at most once.
 */
#include "simulator/streams/StreamIdentityTable.h"

#include <algorithm>

#include "common/Exception.h"

namespace netsim {

TsnStreamIdEntry::TsnStreamIdEntry(std::string streamHandle, uint16_t type,
                                   std::unique_ptr<TsnStreamIdParameters> parameters)
    : streamHandle_(std::move(streamHandle)), type_(type), parameters_(std::move(parameters)) {}

void TsnStreamIdEntry::selectFunction(uint16_t type, std::unique_ptr<TsnStreamIdParameters> parameters) {
    type_ = type;
    parameters_ = std::move(parameters);
}

// Linear search keeps each name once, in first-added order.
void TsnStreamIdEntry::addOnce(std::vector<std::string>& ports, const std::string& port) {
    if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
}

TsnStreamIdEntry& StreamIdentityTable::add(std::unique_ptr<TsnStreamIdEntry> entry) {
    entries_.push_back(std::move(entry));
    return *entries_.back();
}

// Only an automatic entry with the handle is reused. An entry of another type with the same handle
// does not count, and the new entry has no parameters until selectFunction.
TsnStreamIdEntry& StreamIdentityTable::automaticEntry(const std::string& flowName) {
    for (const auto& entry : entries_)
        if (entry->type() == kAutomaticIdentification && entry->streamHandle() == flowName) return *entry;
    return add(std::make_unique<TsnStreamIdEntry>(flowName, kAutomaticIdentification, nullptr));
}

// First entry with the handle, whatever its type.
TsnStreamIdEntry& StreamIdentityTable::findTsnStreamIdEntry(const std::string& streamHandle) const {
    for (const auto& entry : entries_)
        if (entry->streamHandle() == streamHandle) return *entry;
    throw Exception::withText("simulator/StreamIdentityTable", "StreamIdentityTable::findTsnStreamIdEntry", 0,
                              "No entry found corresponding to stream_handle = '" + streamHandle + "'");
}

}  // namespace netsim
