#pragma once

#include <cstdint>

namespace netsim {

// Counts the holders of an object that several others share without owning it: a payload
// held by every copy of its frame, a UDP datagram held by each of its fragments. When the last
// holder lets go, Owner::lastReleased() disposes of it (mostly back to its pool). An object
// starts with no holder; whoever keeps it retains it.
template <typename Owner>
class Counted {
public:
    void retain() { ++references_; }
    void release() {
        if (--references_ == 0) static_cast<Owner*>(this)->lastReleased();
    }

protected:
    Counted() = default;
    ~Counted() = default;

private:
    uint32_t references_ = 0;
};

}  // namespace netsim
