#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace netsim {

// Owns objects (mostly tasks) that are busy for a while and then wait to be used again, such
// as the transfers of a link with several frames in flight. A new one is made only when none
// waits, so a run in its steady state allocates none.
template <typename T>
class Recycler {
public:
    // A waiting object, or a new one made from the arguments when none waits.
    template <typename... Args>
    T& take(Args&&... args) {
        if (waiting_.empty()) {
            all_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
            return *all_.back();
        }
        T* object = waiting_.back();
        waiting_.pop_back();
        return *object;
    }
    void giveBack(T& object) { waiting_.push_back(&object); }

    // Every object made, busy or waiting.
    const std::vector<std::unique_ptr<T>>& all() const { return all_; }

private:
    std::vector<std::unique_ptr<T>> all_;
    std::vector<T*> waiting_;
};

}  // namespace netsim
