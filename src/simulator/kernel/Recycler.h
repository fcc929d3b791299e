#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace netsim {

// Owns objects that are busy for a while and then wait to be used again: the tasks of delays
// that may overlap (the transfers of a link with several frames in flight), and the frames,
// datagrams and payloads a run makes by the million. A new one is made only when none waits,
// so a run in its steady state allocates none. A waiting object keeps its storage (a name, a
// list's capacity) for the next use. The last one given back is the first taken again.
// A class with a private constructor names Recycler<itself> a friend.
template <typename T>
class Recycler {
public:
    // A waiting object, or a new one made from the arguments when none waits.
    template <typename... Args>
    T& take(Args&&... args) {
        if (waiting_.empty()) {
            all_.push_back(std::unique_ptr<T>(new T(std::forward<Args>(args)...)));
            return *all_.back();
        }
        T* object = waiting_.back();
        waiting_.pop_back();
        return *object;
    }
    void giveBack(T& object) { waiting_.push_back(&object); }

    // Every object made, busy or waiting.
    const std::vector<std::unique_ptr<T>>& all() const { return all_; }
    std::size_t createdCount() const { return all_.size(); }
    std::size_t waitingCount() const { return waiting_.size(); }

private:
    std::vector<std::unique_ptr<T>> all_;
    std::vector<T*> waiting_;
};

}  // namespace netsim
