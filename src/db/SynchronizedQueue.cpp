/*
 * Keeps the queue as a singly linked list through each package's next field: push gives up
 * ownership and links at the tail, pop unlinks the head and hands ownership back, and the
 * destructor deletes whatever is still linked.
 */
#include "db/SynchronizedQueue.h"

namespace netsim {

SynchronizedQueue::~SynchronizedQueue() {
    while (first_ != nullptr) {
        std::unique_ptr<WorkPackage> package(first_);
        first_ = package->next;
    }
}

void SynchronizedQueue::push(std::unique_ptr<WorkPackage> package) {
    WorkPackage* added = package.release();
    // Clears any stale link so the package ends the chain.
    added->next = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    append(added);
}

std::unique_ptr<WorkPackage> SynchronizedQueue::pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::unique_ptr<WorkPackage>(unlinkFirst());
}

void SynchronizedQueue::append(WorkPackage* package) {
    if (last_ == nullptr)
        first_ = package;
    else
        last_->next = package;
    last_ = package;
    // A plain load and store suffices because every change happens under mutex_.
    length_.store(length_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

WorkPackage* SynchronizedQueue::unlinkFirst() {
    WorkPackage* removed = first_;
    if (removed == nullptr) return nullptr;
    first_ = removed->next;
    // Without this, the next append would link onto the package just removed.
    if (first_ == nullptr) last_ = nullptr;
    length_.store(length_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    removed->next = nullptr;
    return removed;
}

WorkPackage* SynchronizedQueue::unlinkAll() {
    WorkPackage* chain = first_;
    first_ = nullptr;
    last_ = nullptr;
    length_.store(0, std::memory_order_relaxed);
    return chain;
}

}  // namespace netsim
