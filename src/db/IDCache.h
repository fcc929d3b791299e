#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/NameMap.h"

namespace netsim {

// Numbers the names of one identifier table (resources, tasks or timers) for the database
// writer. The writer looks a name up for nearly every job row (the frames of many flows take
// turns on one port), so the names are hashed: one hash and one comparison per lookup, where
// an ordered map paid a dozen comparisons of names that share long prefixes. The identifier
// tables are still written in ascending name order, sorted when written.
//
// A database that already holds earlier runs of the batch has identifiers of its own: they
// are restored first, and new names are numbered after the largest of them, so that no id
// means two names across the runs of one file.
class IDCache {
public:
    static constexpr int64_t kNotFound = -1;

    IDCache() = default;
    virtual ~IDCache() = default;
    IDCache(const IDCache&) = delete;
    IDCache& operator=(const IDCache&) = delete;

    // Gives the name the next identifier; the name must not be in the cache yet.
    virtual int64_t assign(const std::string& name);

    int64_t find(std::string_view name) const {
        auto it = entries_.find(name);
        return it == entries_.end() ? kNotFound : it->second.id;
    }

    // Takes over an identifier that the database already holds for the name.
    void restore(const std::string& name, int64_t id);

    // Visits, in ascending name order, the names that the database does not hold yet.
    void forEachUnstored(const std::function<void(const std::string& name, int64_t id)>& visit) const;
    bool hasUnstored() const;
    // The database now holds every name of the cache.
    void markAllStored();

    int64_t nextId() const { return nextId_; }

private:
    struct Entry {
        int64_t id;
        bool stored;
    };

    NameMap<Entry> entries_;
    int64_t nextId_ = 1;
};

// An IDCache that also keeps a record of data per identifier (the timer's flow and sampling
// points), written with the name into the identifier table.
template <typename Data>
class IDCacheData : public IDCache {
public:
    int64_t assign(const std::string& name) override { return assign(name, Data{}); }

    virtual int64_t assign(const std::string& name, const Data& value) {
        int64_t id = IDCache::assign(name);
        setData(id, value);
        return id;
    }

    virtual void setData(int64_t id, const Data& value) { data_[id] = value; }

    // The data of an identifier; empty data for one restored from the database.
    const Data& data(int64_t id) const {
        static const Data kEmpty{};
        auto it = data_.find(id);
        return it == data_.end() ? kEmpty : it->second;
    }

private:
    std::map<int64_t, Data> data_;
};

}  // namespace netsim
