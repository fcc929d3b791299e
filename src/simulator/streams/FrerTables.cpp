/*
 * Fills a device's three redundancy tables while keeping them compact: each add either joins an
 * existing entry whose settings match or appends a new one. Streams and ports are added through
 * addOnce, so adding the same stream or port twice leaves the tables unchanged.
 */
#include "simulator/streams/FrerTables.h"

#include <algorithm>

namespace netsim {
namespace {
// A linear search that keeps the order in which values were first added.
void addOnce(std::vector<std::string>& list, const std::string& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}
}  // namespace

void SequenceGenerationTable::addStream(const std::string& stream) {
    // The generation table holds at most one entry; the first stream added creates it.
    if (entries_.empty()) entries_.emplace_back();
    addOnce(entries_.front().streams, stream);
}

void SequenceIdentificationTable::add(const std::string& stream, const std::string& port, bool active) {
    for (FrerSeqEncEntry& entry : entries_) {
        if (entry.port == port && entry.active == active) {
            addOnce(entry.streams, stream);
            return;
        }
    }
    entries_.push_back({{stream}, port, active});
}

void SequenceRecoveryTable::add(const std::string& stream, const std::string& port, bool ingress, uint16_t algorithm,
                                uint32_t historyLength, double resetTimeout) {
    for (FrerSeqRcvyEntry& entry : entries_) {
        if (entry.ingress == ingress && entry.algorithm == algorithm && entry.historyLength == historyLength &&
            entry.resetTimeout == resetTimeout) {
            addOnce(entry.streams, stream);
            addOnce(entry.ports, port);
            return;
        }
    }
    entries_.push_back({{stream}, {port}, ingress, algorithm, historyLength, resetTimeout});
}

}  // namespace netsim
