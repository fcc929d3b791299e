/*
 * Gives names identifiers and tracks which of them the database already holds. restore() keeps
 * nextId_ past the largest restored id, so after restoring ids 1 to 7, assign() returns 8.
 * forEachUnstored lists only the names assigned since the last markAllStored.
 */
#include "db/IDCache.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace netsim {

int64_t IDCache::assign(const std::string& name) {
    int64_t id = nextId_++;
    entries_[name] = Entry{id, false};
    return id;
}

void IDCache::restore(const std::string& name, int64_t id) {
    entries_[name] = Entry{id, true};
    nextId_ = std::max(nextId_, id + 1);
}

void IDCache::forEachUnstored(const std::function<void(const std::string& name, int64_t id)>& visit) const {
    std::vector<const std::pair<const std::string, Entry>*> unstored;
    for (const auto& named : entries_)
        if (!named.second.stored) unstored.push_back(&named);
    // The hashed map has no order, so the unstored entries are sorted by name here. Pointers spare
    // copying the names.
    std::sort(unstored.begin(), unstored.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* named : unstored) visit(named->first, named->second.id);
}

bool IDCache::hasUnstored() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) { return !entry.second.stored; });
}

void IDCache::markAllStored() {
    for (auto& [name, entry] : entries_) entry.stored = true;
}

}  // namespace netsim
