#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/kernel/Event.h"
#include "simulator/kernel/Task.h"

namespace netsim {

class ActiveResource;
class Simulator;

// The single time-ordered queue of the run: earliest global time first, and among equal
// times first in, first out (an insertion sequence breaks ties).
//
// An implicit 4-ary min-heap, each event knowing its slot: insert, pop and remove of any
// queued event O(log n), contains O(1), count for a resource O(1) (kept per resource).
// The queue is the hot path of every run and holds anything from a handful to hundreds of
// thousands of events, so the sift loops touch as little memory as possible: the keys (16
// bytes: time and sequence) live apart from the event pointers, and the storage is offset
// so that the four children of a node share one 64-byte cache line. A sift compares within
// one line per level and reads an event pointer only to move it. The queue does not own
// its events.
//
// About half of all events are due the moment they are inserted (a job that commences now:
// a transmission, a link transfer, a reception that starts as the previous step ends). Those
// skip the heap: they wait in a first-in first-out list of the current time, and a pop takes
// the earliest of the list's head and the heaps' roots by the same (time, sequence) key, so
// the order is exactly one heap's own.
//
// Most of what waits in the queue at any moment is the next expiry of every periodic alarm,
// one per flow, while the events of frames come and go many times per period. A task that
// says it waits long (Task::waitsLong) has its events in a second heap, so the events of
// frames sift through a heap of the frames in flight only.
class EventQueue {
public:
    explicit EventQueue(Simulator* simulator = nullptr) : simulator_(simulator) {}
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // An event already queued is moved to its new time, as if removed and inserted again.
    void insert(Event& event);
    Event* popFront();
    Event* front() const;
    std::size_t size() const { return heap_.size() + apart_.size() + nowCount_; }
    bool empty() const { return size() == 0; }
    bool contains(const Event& event) const {
        return heap_.find(event) != kAbsent || apart_.find(event) != kAbsent || findNow(event) != kAbsent;
    }
    // Queued events of the tasks of a CPU (Task::countedResource); 0 for any other resource.
    std::size_t countForResource(const ActiveResource* resource) const;
    void remove(Event& event, bool mustExist);
    // Forgets every queued event without touching the tasks or resources they belong to;
    // a run that ended early leaves events behind, and they go before the model does.
    void clear();
    // Cuts the task's running job at time: records the executed part, and leaves the task
    // ready for the remainder (commence = time, termination unchanged, not queued).
    void preempt(Task& task, double time);

    Simulator* simulator() const { return simulator_; }

private:
    // The global time's bits mapped so that unsigned order is numeric order, then the
    // insertion sequence: one 128-bit comparison instead of two branches.
    struct alignas(16) Key {
        uint64_t time;
        uint64_t sequence;
    };
    static constexpr std::size_t kArity = 4;
    static constexpr std::size_t kLineKeys = 64 / sizeof(Key);
    static_assert(kLineKeys == kArity, "a node's children fill one cache line");
    // Keys before the root, so that children 4i+1..4i+4 start on a cache line.
    static constexpr std::size_t kRootOffset = kArity - 1;
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    // The slot of an event in the list of the current time has the first of these bits set,
    // that of an event in the heap of long waits the second.
    static constexpr std::size_t kNowSlot = std::size_t{1} << 62;
    static constexpr std::size_t kApartSlot = std::size_t{1} << 61;

    static uint64_t orderedBits(double time) {
        uint64_t bits;
        static_assert(sizeof bits == sizeof time);
        __builtin_memcpy(&bits, &time, sizeof bits);
        return (bits >> 63) != 0 ? ~bits : bits | (1ULL << 63);
    }
    static bool earlier(const Key& a, const Key& b) {
        return ((static_cast<unsigned __int128>(a.time) << 64) | a.sequence) <
               ((static_cast<unsigned __int128>(b.time) << 64) | b.sequence);
    }

    // An implicit 4-ary min-heap of events by key, each event knowing its slot (tagged with
    // the heap's bit). It neither releases nor counts the events it lets go: the queue does.
    class Heap {
    public:
        explicit Heap(std::size_t tag) : tag_(tag) {}
        std::size_t size() const { return size_; }
        const Key& rootKey() const { return keys_[0]; }
        Event* root() const { return events_[0]; }
        Event* at(std::size_t slot) const { return events_[slot]; }
        std::size_t find(const Event& event) const {
            const std::size_t slot = event.slot_ ^ tag_;
            return slot < size_ && events_[slot] == &event ? slot : kAbsent;
        }
        void push(const Key& key, Event* event) {
            if (size_ == capacity_) grow();
            siftUp(size_++, key, event);
        }
        void popRoot();
        void eraseAt(std::size_t slot);
        void clear() { size_ = 0; }

    private:
        void place(std::size_t slot, const Key& key, Event* event) {
            keys_[slot] = key;
            events_[slot] = event;
            event->slot_ = slot | tag_;
        }
        void siftUp(std::size_t slot, Key key, Event* event);
        void siftDown(std::size_t slot, Key key, Event* event);
        // The earliest of the four children from first on, all present, found with arithmetic
        // instead of branches: which child is earliest is a coin toss the processor would
        // mispredict about every other level.
        std::size_t earliestOfFour(std::size_t first) const {
            static_assert(kArity == 4);
            const Key* children = &keys_[first];
            const std::size_t left = first + static_cast<std::size_t>(earlier(children[1], children[0]));
            const std::size_t right = first + 2 + static_cast<std::size_t>(earlier(children[3], children[2]));
            const std::size_t rightMask = -static_cast<std::size_t>(earlier(keys_[right], keys_[left]));
            return left ^ ((left ^ right) & rightMask);
        }
        // The earliest of the children from first to end, fewer than four.
        std::size_t earliestOfFew(std::size_t first, std::size_t end) const {
            std::size_t best = first;
            for (std::size_t child = first + 1; child < end; ++child)
                if (earlier(keys_[child], keys_[best])) best = child;
            return best;
        }
        void grow();

        struct AlignedFree {
            void operator()(Key* block) const;
        };
        std::unique_ptr<Key[], AlignedFree> keyBlock_;  // kRootOffset unused keys, then the heap
        std::unique_ptr<Event*[]> eventBlock_;
        Key* keys_ = nullptr;
        Event** events_ = nullptr;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
        std::size_t tag_;
    };

    std::size_t findNow(const Event& event) const {
        if (event.slot_ == Event::kNotQueued || (event.slot_ & kNowSlot) == 0) return kAbsent;
        const std::size_t index = event.slot_ & ~kNowSlot;
        return index < now_.size() && now_[index].event == &event ? index : kAbsent;
    }
    // The first entry of the current time's list not yet popped or removed, or kAbsent.
    std::size_t nowHead() const {
        std::size_t index = nowHead_;
        while (index < now_.size() && now_[index].event == nullptr) ++index;
        return index < now_.size() ? index : kAbsent;
    }
    // The heap whose root comes first, or nullptr when both are empty.
    const Heap* earlierHeap() const {
        if (apart_.size() == 0) return heap_.size() != 0 ? &heap_ : nullptr;
        if (heap_.size() == 0 || earlier(apart_.rootKey(), heap_.rootKey())) return &apart_;
        return &heap_;
    }
    Heap* earlierHeap() { return const_cast<Heap*>(static_cast<const EventQueue*>(this)->earlierHeap()); }
    void release(Event& event);

    Simulator* simulator_;
    Heap heap_{0};
    Heap apart_{kApartSlot};
    uint64_t nextSequence_ = 0;

    // Events due at nowTime_ in insertion order; a removed one leaves a null behind. The
    // list is emptied, keeping its storage, whenever it holds nothing queued, and only then
    // may nowTime_ change, so every queued entry has that time and the list stays sorted.
    struct NowEntry {
        uint64_t sequence;
        Event* event;
    };
    std::vector<NowEntry> now_;
    std::size_t nowHead_ = 0;   // entries before it are popped
    std::size_t nowCount_ = 0;  // entries still queued
    uint64_t nowTime_ = 0;      // ordered bits of the current time
};

[[noreturn]] void throwNotATaskEvent();

// Classifies an event of a task; an event that is neither of its task's two events is a
// broken model.
inline bool isTaskCommenceEvent(const Event& event) {
    const Task* task = event.task();
    if (&task->commenceEvent() == &event) return true;
    if (&task->terminationEvent() == &event) return false;
    throwNotATaskEvent();
}

}  // namespace netsim
