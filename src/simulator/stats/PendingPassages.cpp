#include "simulator/stats/PendingPassages.h"

#include <utility>

namespace netsim {

void PendingPassages::add(uint64_t identity, double time) {
    // At most half full, so that a probe ends after a few slots.
    if (2 * (size_ + 1) > slots_.size()) grow();
    std::size_t slot = home(identity);
    for (; slots_[slot].used; slot = next(slot))
        if (slots_[slot].identity == identity) return;
    slots_[slot] = Slot{identity, time, true};
    ++size_;
}

bool PendingPassages::take(uint64_t identity, double& time) {
    if (size_ == 0) return false;
    std::size_t slot = home(identity);
    for (; slots_[slot].identity != identity; slot = next(slot))
        if (!slots_[slot].used) return false;
    if (!slots_[slot].used) return false;
    time = slots_[slot].time;
    --size_;
    // Backward shift: each later entry of the run that may live in the freed slot moves into
    // it, so that no probe stops at a hole before reaching its entry.
    std::size_t hole = slot;
    for (std::size_t later = next(hole); slots_[later].used; later = next(later)) {
        std::size_t wanted = home(slots_[later].identity);
        // The entry stays where it is if its home lies cyclically in (hole, later].
        bool stays = hole < later ? (wanted > hole && wanted <= later) : (wanted > hole || wanted <= later);
        if (stays) continue;
        slots_[hole] = slots_[later];
        hole = later;
    }
    slots_[hole].used = false;
    return true;
}

void PendingPassages::grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 16 : 2 * old.size();
    slots_.assign(capacity, Slot{});
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
    size_ = 0;
    for (const Slot& slot : old)
        if (slot.used) add(slot.identity, slot.time);
}

}  // namespace netsim
