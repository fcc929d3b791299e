#pragma once

#include <cstddef>
#include <memory>
#include <vector>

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
    Payload* take() {
        if (free_.empty()) {
            owned_.push_back(std::unique_ptr<Payload>(new Payload(*this)));
            return owned_.back().get();
        }
        Payload* payload = free_.back();
        free_.pop_back();
        return payload;
    }
    void giveBack(Payload* payload) { free_.push_back(payload); }

    std::size_t createdCount() const { return owned_.size(); }
    std::size_t freeCount() const { return free_.size(); }

private:
    std::vector<std::unique_ptr<Payload>> owned_;
    std::vector<Payload*> free_;
};

}  // namespace netsim
