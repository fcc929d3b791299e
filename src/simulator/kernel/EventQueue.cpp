/*
 * Implements the run's event queue with two 4-ary heaps, each keeping keys and event pointers in
 * separate arrays, plus a list of events due at the current time. An event leaves the queue by pop
 * or removal, and in both cases release clears its slot and undoes its resource count.
 */
#include "simulator/kernel/EventQueue.h"

#include <algorithm>
#include <new>

#include "common/Exception.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Task.h"

namespace netsim {

// Raised when an event is neither its task's commence event nor its termination event.
void throwNotATaskEvent() {
    throw Exception("simulator/Event", "Event::isTaskCommenceEvent", 45,
                    "Event is neither a commence event nor a termination event");
}

// Detaches leftover events so none still believes it is queued.
EventQueue::~EventQueue() { clear(); }

// Must use the same 64-byte alignment the block was allocated with.
void EventQueue::Heap::AlignedFree::operator()(Key* block) const { ::operator delete[](block, std::align_val_t{64}); }

void EventQueue::Heap::grow() {
    // Capacity starts at 64 and doubles on each growth.
    const std::size_t capacity = std::max<std::size_t>(64, 2 * capacity_);
    const std::size_t keyCount = kRootOffset + capacity;
    // The block starts kRootOffset keys early, so the children 4i+1..4i+4 of node i fill one
    // aligned 64-byte line of 16-byte keys.
    Key* block = static_cast<Key*>(::operator new[](keyCount * sizeof(Key), std::align_val_t{64}));
    std::unique_ptr<Key[], AlignedFree> keyBlock(block);
    auto eventBlock = std::make_unique<Event*[]>(capacity);
    std::copy(keys_, keys_ + size_, block + kRootOffset);
    std::copy(events_, events_ + size_, eventBlock.get());
    // Replacing the owners frees the old blocks, whose entries were already copied.
    keyBlock_ = std::move(keyBlock);
    eventBlock_ = std::move(eventBlock);
    keys_ = block + kRootOffset;
    events_ = eventBlock_.get();
    capacity_ = capacity;
}

void EventQueue::Heap::popRoot() {
    // last is both the new size and the index of the entry that must be reinserted; if it is 0,
    // the heap is now empty.
    const std::size_t last = --size_;
    if (last == 0) return;
    // The last entry refills the root and almost always belongs near the bottom again, so
    // the hole walks down along the earliest children without comparing against it, and the
    // entry rises from the leaf: one comparison less per level.
    std::size_t hole = 0;
    std::size_t first = 1;
    // Only children below last are compared, because the entry at last is the one being moved.
    // Example with six entries: last is 5, and the hole takes the earliest of slots 1..4, say 2.
    // The first child of slot 2 is slot 9, past last, so the old slot-5 entry rises from slot 2.
    for (; first + kArity <= last; first = hole * kArity + 1) {
        const std::size_t best = earliestOfFour(first);
        place(hole, keys_[best], events_[best]);
        hole = best;
    }
    if (first < last) {
        const std::size_t best = earliestOfFew(first, last);
        place(hole, keys_[best], events_[best]);
        hole = best;
    }
    siftUp(hole, keys_[last], events_[last]);
}

void EventQueue::Heap::eraseAt(std::size_t slot) {
    const std::size_t last = --size_;
    const Key key = keys_[last];
    Event* event = events_[last];
    // Erasing the final slot needs no sift.
    if (slot == last) return;
    // The moved entry may belong above or below the hole.
    if (slot > 0 && earlier(key, keys_[(slot - 1) / kArity]))
        siftUp(slot, key, event);
    else
        siftDown(slot, key, event);
}

void EventQueue::Heap::siftUp(std::size_t slot, Key key, Event* event) {
    while (slot > 0) {
        std::size_t parent = (slot - 1) / kArity;
        if (!earlier(key, keys_[parent])) break;
        place(slot, keys_[parent], events_[parent]);
        slot = parent;
    }
    place(slot, key, event);
}

void EventQueue::Heap::siftDown(std::size_t slot, Key key, Event* event) {
    for (std::size_t first = slot * kArity + 1; first < size_; first = slot * kArity + 1) {
        const std::size_t best = first + kArity <= size_ ? earliestOfFour(first) : earliestOfFew(first, size_);
        if (!earlier(keys_[best], key)) break;
        place(slot, keys_[best], events_[best]);
        slot = best;
    }
    place(slot, key, event);
}

void EventQueue::clear() {
    // Entries are only detached; the queued counts of resources are left unchanged.
    for (Heap* heap : {&heap_, &apart_}) {
        for (std::size_t slot = 0; slot < heap->size(); ++slot) {
            heap->at(slot)->slot_ = Event::kNotQueued;
            heap->at(slot)->countedResource_ = nullptr;
        }
        heap->clear();
    }
    // Entries before nowHead_ were already popped and released.
    for (std::size_t index = nowHead_; index < now_.size(); ++index)
        if (Event* event = now_[index].event) {
            event->slot_ = Event::kNotQueued;
            event->countedResource_ = nullptr;
        }
    now_.clear();
    nowHead_ = 0;
    nowCount_ = 0;
}

Event* EventQueue::front() const {
    const Heap* heap = earlierHeap();
    const std::size_t head = nowHead();
    // Keys are compared whole, so a current-time entry goes first only if its sequence is lower
    // than the heap root's.
    if (head != kAbsent && (heap == nullptr || earlier(Key{nowTime_, now_[head].sequence}, heap->rootKey())))
        return now_[head].event;
    return heap == nullptr ? nullptr : heap->root();
}

void EventQueue::insert(Event& event) {
    // Called only for its check: an event that does not belong to its task throws here.
    isTaskCommenceEvent(event);
    Task* task = event.task();
    // The clock's rate may have been corrected since the time was set; the local time is
    // what the task asked for.
    if (LocalClock* clock = task->clock(); clock != nullptr && event.time().local() >= 0.0)
        event.time().setGlobal(clock->toGlobal(event.time().local()));
    // A queued event is taken out first, so it never sits in two places and its resource is not
    // counted twice.
    if (event.isQueued()) remove(event, false);

    event.countedResource_ = task->countedResource();
    if (event.countedResource_ != nullptr) ++event.countedResource_->queuedEvents_;
    // The sequence grows on every insertion, so events with equal times leave in insertion order.
    const Key key{orderedBits(event.time().global()), nextSequence_++};
    if (key.time == nowTime_) {
        // The list is emptied only when nothing in it is still queued, so every live entry keeps
        // the time nowTime_.
        if (nowCount_ == 0) {
            now_.clear();
            nowHead_ = 0;
        }
        // The tag bit tells findNow that the index refers to the current-time list.
        event.slot_ = kNowSlot | now_.size();
        now_.push_back({key.sequence, &event});
        ++nowCount_;
        return;
    }
    (task->waitsLong() ? apart_ : heap_).push(key, &event);
}

Event* EventQueue::popFront() {
    // The queue must not be empty: with nothing due now, the earlier heap's root is read
    // unchecked.
    Heap* heap = earlierHeap();
    if (nowCount_ != 0) {
        nowHead_ = nowHead();  // past removed entries; one is still queued
        const NowEntry& head = now_[nowHead_];
        if (heap == nullptr || earlier(Key{nowTime_, head.sequence}, heap->rootKey())) {
            Event* front = head.event;
            ++nowHead_;
            --nowCount_;
            release(*front);
            return front;
        }
    } else {
        // Nothing waits at the old current time: the root's time becomes the current one.
        nowTime_ = heap->rootKey().time;
    }
    Event* front = heap->root();
    // Released before popRoot overwrites its slot, so the popped event reads as not queued.
    release(*front);
    heap->popRoot();
    return front;
}

std::size_t EventQueue::countForResource(const ActiveResource* resource) const {
    return resource != nullptr ? resource->queuedEvents_ : 0;
}

void EventQueue::remove(Event& event, bool mustExist) {
    // A removed current-time entry leaves a null, which nowHead skips.
    if (const std::size_t index = findNow(event); index != kAbsent) {
        now_[index].event = nullptr;
        --nowCount_;
        release(event);
        return;
    }
    for (Heap* heap : {&heap_, &apart_})
        if (const std::size_t slot = heap->find(event); slot != kAbsent) {
            release(event);
            heap->eraseAt(slot);
            return;
        }
    // Only a caller that requires the event to be queued gets an exception.
    if (mustExist) throw Exception("simulator/EventQueue", "EventQueue::removeEvent", 200, "Event not found in event queue");
}

void EventQueue::preempt(Task& task, double time) {
    // The termination event must be queued, or this throws.
    remove(task.terminationEvent(), true);
    EventTime& termination = task.terminationEvent().time();
    const EventTime planned = termination;
    // recordJob runs with the termination set to the cut time. Afterwards the planned end is
    // restored and the commence moves to the cut, leaving the task ready for the remainder.
    termination.set(time, nullptr);
    task.recordJob();
    task.commenceEvent().time().set(time, nullptr);
    termination = planned;
}

void EventQueue::release(Event& event) {
    // Undoes the count taken at insert, on the resource the event was counted under then.
    if (event.countedResource_ != nullptr) --event.countedResource_->queuedEvents_;
    event.countedResource_ = nullptr;
    event.slot_ = Event::kNotQueued;
}

}  // namespace netsim
