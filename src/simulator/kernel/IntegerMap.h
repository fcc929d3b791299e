#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace netsim {

// A map from integer keys to values for what is looked up per frame: open addressing with
// linear probing in one array, at most three quarters full, so a probe ends after a few slots
// and mostly within one cache line where a node-based map chases pointers. Once grown to the most
// entries held at one time it neither allocates nor frees. A slot is its key and value only
// (a slot holds key + 1, 0 when free): every port of a large network keeps one of these per
// flow it carries, and together they compete for the cache. Keys are below 2^64 - 1.
template <typename Value>
class IntegerMap {
public:
    // The key's value, inserted as given if absent (an existing one is kept); inserted says
    // which.
    Value& tryEmplace(uint64_t key, const Value& value, bool& inserted) {
        if (4 * (size_ + 1) > 3 * slots_.size()) grow();
        std::size_t slot = home(key);
        for (; slots_[slot].used(); slot = next(slot))
            if (slots_[slot].stored == key + 1) {
                inserted = false;
                return slots_[slot].value;
            }
        slots_[slot] = Slot{key + 1, value};
        ++size_;
        inserted = true;
        return slots_[slot].value;
    }
    Value* find(uint64_t key) {
        const std::size_t slot = locate(key);
        return slot == kAbsent ? nullptr : &slots_[slot].value;
    }
    const Value* find(uint64_t key) const { return const_cast<IntegerMap*>(this)->find(key); }
    // Removes the key and gives its value; false if absent.
    bool take(uint64_t key, Value& value) {
        std::size_t slot = locate(key);
        if (slot == kAbsent) return false;
        value = std::move(slots_[slot].value);
        --size_;
        // Backward shift: each later entry of the run that may live in the freed slot moves into
        // it, so that no probe stops at a hole before reaching its entry.
        std::size_t hole = slot;
        for (std::size_t later = next(hole); slots_[later].used(); later = next(later)) {
            std::size_t wanted = home(slots_[later].key());
            // The entry stays where it is if its home lies cyclically in (hole, later].
            bool stays = hole < later ? (wanted > hole && wanted <= later) : (wanted > hole || wanted <= later);
            if (stays) continue;
            slots_[hole] = std::move(slots_[later]);
            hole = later;
        }
        slots_[hole].stored = 0;
        return true;
    }
    std::size_t size() const { return size_; }
    // Starts loading the key's first slot into the cache, for a lookup that will come later.
    void prefetch(uint64_t key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[home(key)], 1);
    }

private:
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    struct Slot {
        uint64_t stored = 0;
        Value value{};
        bool used() const { return stored != 0; }
        uint64_t key() const { return stored - 1; }
    };

    // Fibonacci hashing: consecutive keys spread over the whole table.
    std::size_t home(uint64_t key) const { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    std::size_t next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }
    std::size_t locate(uint64_t key) const {
        if (size_ == 0) return kAbsent;
        for (std::size_t slot = home(key); slots_[slot].used(); slot = next(slot))
            if (slots_[slot].stored == key + 1) return slot;
        return kAbsent;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t capacity = old.empty() ? 16 : 2 * old.size();
        slots_.assign(capacity, Slot{});
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
        size_ = 0;
        bool inserted;
        for (const Slot& slot : old)
            if (slot.used()) tryEmplace(slot.key(), slot.value, inserted);
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    unsigned shift_ = 64;
};

}  // namespace netsim
