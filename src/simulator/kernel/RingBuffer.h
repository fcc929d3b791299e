#pragma once

#include <cstddef>
#include <vector>

namespace netsim {

// A first-in first-out list that grows at the back and shrinks at the front without moving
// its elements: push, pop and indexed access are O(1), and once it has grown to its peak
// length it never allocates again. Chosen over a vector shifted at the front (O(n) per pop)
// and over std::deque (which allocates and frees blocks as it cycles).
template <typename T>
class RingBuffer {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    void push_back(const T& value) {
        if (size_ == slots_.size()) grow();
        slots_[(head_ + size_) & (slots_.size() - 1)] = value;
        ++size_;
    }
    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }
    void pop_front() {
        head_ = (head_ + 1) & (slots_.size() - 1);
        --size_;
    }
    T& operator[](std::size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    const T& operator[](std::size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }

private:
    void grow() {
        std::vector<T> larger(slots_.empty() ? 8 : slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) larger[i] = (*this)[i];
        slots_.swap(larger);
        head_ = 0;
    }

    std::vector<T> slots_;  // a power of two in length
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace netsim
