#include "simulator/kernel/EventQueue.h"

#include <algorithm>
#include <new>

#include "common/Exception.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Task.h"

namespace netsim {

void throwNotATaskEvent() {
    throw Exception("simulator/Event", "Event::isTaskCommenceEvent", 45,
                    "Event is neither a commence event nor a termination event");
}

EventQueue::~EventQueue() { clear(); }

void EventQueue::AlignedFree::operator()(Key* block) const { ::operator delete[](block, std::align_val_t{64}); }

void EventQueue::grow() {
    const std::size_t capacity = std::max<std::size_t>(64, 2 * capacity_);
    const std::size_t keyCount = kRootOffset + capacity;
    Key* block = static_cast<Key*>(::operator new[](keyCount * sizeof(Key), std::align_val_t{64}));
    std::unique_ptr<Key[], AlignedFree> keyBlock(block);
    auto eventBlock = std::make_unique<Event*[]>(capacity);
    std::copy(keys_, keys_ + size_, block + kRootOffset);
    std::copy(events_, events_ + size_, eventBlock.get());
    keyBlock_ = std::move(keyBlock);
    eventBlock_ = std::move(eventBlock);
    keys_ = block + kRootOffset;
    events_ = eventBlock_.get();
    capacity_ = capacity;
}

void EventQueue::clear() {
    for (std::size_t slot = 0; slot < size_; ++slot) {
        events_[slot]->slot_ = Event::kNotQueued;
        events_[slot]->countedResource_ = nullptr;
    }
    size_ = 0;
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
    const std::size_t head = nowHead();
    if (head != kAbsent && (size_ == 0 || earlier(Key{nowTime_, now_[head].sequence}, keys_[0])))
        return now_[head].event;
    return size_ == 0 ? nullptr : events_[0];
}

void EventQueue::insert(Event& event) {
    isTaskCommenceEvent(event);
    Task* task = event.task();
    // The clock's rate may have been corrected since the time was set; the local time is
    // what the task asked for.
    if (LocalClock* clock = task->clock(); clock != nullptr && event.time().local() >= 0.0)
        event.time().setGlobal(clock->toGlobal(event.time().local()));
    if (event.isQueued()) remove(event, false);

    event.countedResource_ = task->countedResource();
    if (event.countedResource_ != nullptr) ++event.countedResource_->queuedEvents_;
    const Key key{orderedBits(event.time().global()), nextSequence_++};
    if (key.time == nowTime_) {
        if (nowCount_ == 0) {
            now_.clear();
            nowHead_ = 0;
        }
        event.slot_ = kNowSlot | now_.size();
        now_.push_back({key.sequence, &event});
        ++nowCount_;
        return;
    }
    if (size_ == capacity_) grow();
    siftUp(size_++, key, &event);
}

Event* EventQueue::popFront() {
    if (nowCount_ != 0) {
        nowHead_ = nowHead();  // past removed entries; one is still queued
        const NowEntry& head = now_[nowHead_];
        if (size_ == 0 || earlier(Key{nowTime_, head.sequence}, keys_[0])) {
            Event* front = head.event;
            ++nowHead_;
            --nowCount_;
            release(*front);
            return front;
        }
    } else {
        // Nothing waits at the old current time: the root's time becomes the current one.
        nowTime_ = keys_[0].time;
    }
    Event* front = events_[0];
    release(*front);
    const std::size_t last = --size_;
    if (last == 0) return front;
    // The last entry refills the root and almost always belongs near the bottom again, so
    // the hole walks down along the earliest children without comparing against it, and the
    // entry rises from the leaf: one comparison less per level.
    std::size_t hole = 0;
    std::size_t first = 1;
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
    return front;
}

std::size_t EventQueue::countForResource(const ActiveResource* resource) const {
    return resource != nullptr ? resource->queuedEvents_ : 0;
}

void EventQueue::remove(Event& event, bool mustExist) {
    if (const std::size_t index = findNow(event); index != kAbsent) {
        now_[index].event = nullptr;
        --nowCount_;
        release(event);
        return;
    }
    std::size_t slot = find(event);
    if (slot == kAbsent) {
        if (mustExist)
            throw Exception("simulator/EventQueue", "EventQueue::removeEvent", 200, "Event not found in event queue");
        return;
    }
    eraseAt(slot);
}

void EventQueue::preempt(Task& task, double time) {
    remove(task.terminationEvent(), true);
    EventTime& termination = task.terminationEvent().time();
    const EventTime planned = termination;
    termination.set(time, nullptr);
    task.recordJob();
    task.commenceEvent().time().set(time, nullptr);
    termination = planned;
}

void EventQueue::release(Event& event) {
    if (event.countedResource_ != nullptr) --event.countedResource_->queuedEvents_;
    event.countedResource_ = nullptr;
    event.slot_ = Event::kNotQueued;
}

void EventQueue::eraseAt(std::size_t slot) {
    release(*events_[slot]);
    const std::size_t last = --size_;
    const Key key = keys_[last];
    Event* event = events_[last];
    if (slot == last) return;
    // The moved entry may belong above or below the hole.
    if (slot > 0 && earlier(key, keys_[(slot - 1) / kArity]))
        siftUp(slot, key, event);
    else
        siftDown(slot, key, event);
}

void EventQueue::siftUp(std::size_t slot, Key key, Event* event) {
    while (slot > 0) {
        std::size_t parent = (slot - 1) / kArity;
        if (!earlier(key, keys_[parent])) break;
        place(slot, keys_[parent], events_[parent]);
        slot = parent;
    }
    place(slot, key, event);
}

void EventQueue::siftDown(std::size_t slot, Key key, Event* event) {
    for (std::size_t first = slot * kArity + 1; first < size_; first = slot * kArity + 1) {
        const std::size_t best = first + kArity <= size_ ? earliestOfFour(first) : earliestOfFew(first, size_);
        if (!earlier(keys_[best], key)) break;
        place(slot, keys_[best], events_[best]);
        slot = best;
    }
    place(slot, key, event);
}

}  // namespace netsim
