/*
 * Implements the bounded single-producer, single-consumer queue and the chain it hands out.
 * Packages are linked through their own next field, so the queue and a PackageChain pass ownership
 * by relinking raw pointers. Each side notifies the other's condition variable only when the flag
 * that side set before waiting shows it is asleep.
 */
#include "db/BlockingQueue.h"

#include <utility>

namespace netsim {

PackageChain::~PackageChain() {
    while (!empty()) takeFirst();
}

PackageChain& PackageChain::operator=(PackageChain&& other) noexcept {
    if (this != &other) {
        while (!empty()) takeFirst();
        first_ = std::exchange(other.first_, nullptr);
    }
    return *this;
}

std::unique_ptr<WorkPackage> PackageChain::takeFirst() {
    WorkPackage* taken = first_;
    if (taken == nullptr) return nullptr;
    first_ = taken->next;
    taken->next = nullptr;
    return std::unique_ptr<WorkPackage>(taken);
}

void BlockingQueue::push(std::unique_ptr<WorkPackage> package) {
    WorkPackage* added = package.release();
    // next is reset so that a stale link cannot pull other packages into the queue.
    added->next = nullptr;
    bool wakeConsumer;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (lengthLocked() >= capacity_ && !released_) {
            producerWaiting_ = true;
            space_.wait(lock);
        }
        append(added);
        wakeConsumer = std::exchange(consumerWaiting_, false);
    }
    // The notify comes after the lock is dropped, so the woken consumer does not block at once on
    // a mutex that is still held.
    if (wakeConsumer) available_.notify_one();
}

std::unique_ptr<WorkPackage> BlockingQueue::pop() {
    WorkPackage* taken;
    bool wakeProducer;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (isEmpty()) {
            consumerWaiting_ = true;
            available_.wait(lock);
        }
        taken = unlinkFirst();
        wakeProducer = std::exchange(producerWaiting_, false);
    }
    if (wakeProducer) space_.notify_one();
    return std::unique_ptr<WorkPackage>(taken);
}

PackageChain BlockingQueue::popAll() {
    WorkPackage* chain;
    bool wakeProducer;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (isEmpty()) {
            consumerWaiting_ = true;
            available_.wait(lock);
        }
        chain = unlinkAll();
        wakeProducer = std::exchange(producerWaiting_, false);
    }
    if (wakeProducer) space_.notify_one();
    return PackageChain(chain);
}

void BlockingQueue::releaseProducers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        // No producer waits once released, so the flag is cleared and later pops skip a needless
        // notify.
        producerWaiting_ = false;
    }
    space_.notify_all();
}

}  // namespace netsim
