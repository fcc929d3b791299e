#pragma once

#include <cstddef>

#include "simulator/kernel/Recycler.h"

namespace netsim {

// Makes and recycles the payloads of one kind that replayed frames carry, so a replay in
// steady state allocates none. A payload goes back when the last frame copy holding it
// releases it. The pool must outlive every frame that may hold one of its payloads.
template <typename Payload>
class PayloadPool {
public:
    PayloadPool() = default;
    PayloadPool(const PayloadPool&) = delete;
    PayloadPool& operator=(const PayloadPool&) = delete;

    // Unreferenced until a frame takes it; its fields are the caller's to set.
    Payload* take() { return &payloads_.take(*this); }
    void giveBack(Payload* payload) { payloads_.giveBack(*payload); }

    std::size_t createdCount() const { return payloads_.createdCount(); }
    std::size_t freeCount() const { return payloads_.waitingCount(); }

private:
    Recycler<Payload> payloads_;
};

}  // namespace netsim
