#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace netsim {

// The first passages at a start point still waiting for their stop point, by instance.
// Open addressing with linear probing in one array: a passage neither allocates nor frees
// once the table has grown to the most passages pending at one time, where a node-based map
// allocated and freed a node per frame.
class PendingPassages {
public:
    // An instance that is already pending keeps its earlier passage.
    void add(uint64_t identity, double time);
    // Forgets the instance's passage and gives its time; false if the instance is not pending.
    bool take(uint64_t identity, double& time);
    std::size_t size() const { return size_; }

private:
    struct Slot {
        uint64_t identity = 0;
        double time = 0.0;
        bool used = false;
    };

    // Fibonacci hashing: consecutive instance numbers spread over the whole table.
    std::size_t home(uint64_t identity) const {
        return static_cast<std::size_t>((identity * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::size_t next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }
    void grow();

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    unsigned shift_ = 64;
};

}  // namespace netsim
