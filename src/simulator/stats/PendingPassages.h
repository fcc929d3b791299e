#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/kernel/IntegerMap.h"

namespace netsim {

// The first passages at a start point still waiting for their stop point, by instance: a
// passage neither allocates nor frees once the table has grown to the most passages pending
// at one time, where a node-based map allocated and freed a node per frame.
class PendingPassages {
public:
    // An instance that is already pending keeps its earlier passage.
    void add(uint64_t identity, double time) {
        bool inserted;
        passages_.tryEmplace(identity, time, inserted);
    }
    // Forgets the instance's passage and gives its time; false if the instance is not pending.
    bool take(uint64_t identity, double& time) { return passages_.take(identity, time); }
    std::size_t size() const { return passages_.size(); }

private:
    IntegerMap<double> passages_;
};

}  // namespace netsim
