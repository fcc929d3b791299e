#pragma once

#include <condition_variable>
#include <cstddef>
#include <limits>
#include <memory>

#include "db/SynchronizedQueue.h"

namespace netsim {

// Packages taken from the queue at once, in queue order. The ones not taken out are freed
// with the chain.
class PackageChain {
public:
    PackageChain() = default;
    explicit PackageChain(WorkPackage* first) : first_(first) {}
    ~PackageChain();
    PackageChain(PackageChain&& other) noexcept : first_(other.first_) { other.first_ = nullptr; }
    PackageChain& operator=(PackageChain&& other) noexcept;
    PackageChain(const PackageChain&) = delete;
    PackageChain& operator=(const PackageChain&) = delete;

    bool empty() const { return first_ == nullptr; }
    // The first package, or none when the chain is empty.
    std::unique_ptr<WorkPackage> takeFirst();

private:
    WorkPackage* first_ = nullptr;
};

// A SynchronizedQueue between one producer and one consumer whose pop waits until a package
// is there and whose push waits while the queue holds its capacity, so that a producer
// faster than the consumer cannot fill the memory. Each side is woken only when it is known
// to sleep: as long as neither waits, a push or pop costs one uncontended lock.
//
// The consumer that takes everything at once (popAll) frees the whole capacity in one step,
// so a waiting producer is woken once per capacity, not once per package.
class BlockingQueue final : public SynchronizedQueue {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    explicit BlockingQueue(std::size_t capacity = kUnbounded) : capacity_(capacity) {}

    // Waits while the queue is full, unless the producers were released.
    void push(std::unique_ptr<WorkPackage> package) override;
    // Waits until a package is there.
    std::unique_ptr<WorkPackage> pop() override;
    // Waits until a package is there, then takes all of them.
    PackageChain popAll();
    // From now on no push waits, even on a full queue: the consumer has gone and will take
    // nothing more.
    void releaseProducers();

private:
    std::condition_variable available_;
    std::condition_variable space_;
    const std::size_t capacity_;
    // All three are guarded by the mutex.
    bool consumerWaiting_ = false;
    bool producerWaiting_ = false;
    bool released_ = false;
};

}  // namespace netsim
