#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "BusRig.h"
#include "simulator/bus/FlexRayBus.h"

namespace netsim::test {
namespace {

constexpr double kPicosecond = 1e-12;
constexpr double kNanosecond = 1e-9;
// The activation times differ by picoseconds, far below the usual 1 ns tolerance.
constexpr double kTight = 1e-15;
constexpr uint64_t kRate = 10'000'000;
constexpr double kCycle = 1e-3;

// 1 us macroticks; 2 static slots of 20 us, 3 minislots of 5 us, 100 us network idle time in
// a 1 ms cycle.
FlexRayCycle testCycle(uint16_t minislots = 3, uint16_t minislotDuration = 5) {
    FlexRayCycle cycle;
    cycle.cycle = kCycle;
    cycle.macrotickDuration = 1e-6;
    cycle.macroPerCycle = 1000;
    cycle.staticSlotDuration = 20;
    cycle.numberOfStaticSlots = 2;
    cycle.minislotDuration = minislotDuration;
    cycle.numberOfMinislots = minislots;
    cycle.networkIdleTime = 100;
    return cycle;
}
constexpr double S = 20e-6;
constexpr double M = 5e-6;

// When slot s of cycle n goes on the wire: at the end of its activation, 1 ps after its
// start, and every slot before it in the cycle added 1 ps of its own.
double slotStart(uint64_t n, uint32_t s, double minislot = M) {
    const double before = s <= 2 ? (s - 1) * S : 2 * S + (s - 3) * minislot;
    return n * kCycle + s * kPicosecond + before;
}
double frameTime(uint64_t payloadBits) { return (payloadBits + 64) / static_cast<double>(kRate); }

class FlexRayRig : public BusRig<FlexRayBus, FlexRayPort> {
public:
    explicit FlexRayRig(const FlexRayCycle& cycle = testCycle()) : BusRig({"A", "B", "C"}) {
        build(kRate, "FR1", cycle);
    }
    // Stores a frame for the slot in the device's message buffer at the time.
    void put(double time, std::size_t device, const std::string& name, uint64_t payloadBits, uint16_t slotId,
             uint16_t baseCycle = 0, uint16_t repetition = 1) {
        assignments_.push_back({slotId, baseCycle, repetition});
        const FlexRaySlotAssignment& assignment = assignments_.back();
        FlexRayMessageBuffer::Entry& entry = port(device).reserveSlot(slotId);
        at(time, [this, &entry, &assignment, name, payloadBits](double) {
            FlexRayMessageBuffer::put(entry, frame(name, payloadBits), assignment);
        });
    }
    void run(double endTime) {
        engine.sim.setEndTime(endTime);
        bus->start();
        engine.sim.simulate();
    }
    std::vector<double> activationStarts() const {
        std::vector<double> starts;
        for (const auto& job : jobsOn("FR1")) {
            if (job.task != "ActSlot FR1") continue;
            EXPECT_NEAR(job.end - job.start, kPicosecond, kTight);
            EXPECT_EQ(job.colourCode, 3);
            starts.push_back(job.start);
        }
        return starts;
    }

private:
    std::deque<FlexRaySlotAssignment> assignments_;
};

// Without frames a cycle of 2 static slots and 3 minislots activates slots 1 to 5, each
// after the slot time before it plus 1 ps for the marker job; the activation of the last
// minislot closes the cycle and the next one starts at exactly 1 x the cycle length.
TEST(FlexRayBusTest, SlotsOfACycleWithoutFrames) {
    FlexRayRig rig;
    rig.run(kCycle + 0.5e-3);
    const std::vector<double> starts = rig.activationStarts();
    const std::vector<double> cycleZero = {0.0, kPicosecond + S, 2 * kPicosecond + 2 * S,
                                           3 * kPicosecond + 2 * S + M, 4 * kPicosecond + 2 * S + 2 * M};
    ASSERT_EQ(starts.size(), 10u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(starts[i], cycleZero[i], kTight) << "slot " << i + 1;
        EXPECT_NEAR(starts[5 + i], kCycle + cycleZero[i], kTight) << "slot " << i + 1 << " of cycle 1";
    }
    EXPECT_EQ(starts[5], kCycle);
    EXPECT_EQ(rig.bus->cycleCount(), 2u);
}

struct Put {
    double time;
    std::size_t device;
    const char* frame;
    uint64_t bits;
    uint16_t slot;
    uint16_t baseCycle = 0;
    uint16_t repetition = 1;
};
struct Sent {
    const char* frame;
    const char* sender;
    double start;
};
struct ScheduleCase {
    const char* label;
    FlexRayCycle cycle;
    std::vector<Put> puts;
    double endTime;
    std::vector<Sent> sent;  // in order
    std::size_t leftBuffered;
};

TEST(FlexRayBusTest, FramesGoInTheirSlots) {
    const double M10 = 10e-6;
    const ScheduleCase cases[] = {
        {"a static frame goes once, in its slot", testCycle(), {{0, 1, "F", 8, 2}}, 3 * kCycle,
         {{"F", "B", slotStart(0, 2)}}, 0},
        {"repetition 3, base cycle 1: cycles 61 and 65, not 62 to 64 (the counter is taken modulo 64)",
         testCycle(),
         {{60.5 * kCycle, 0, "F61", 8, 1, 1, 3}, {61.5 * kCycle, 0, "F65", 8, 1, 1, 3}},
         66 * kCycle,
         {{"F61", "A", slotStart(61, 1)}, {"F65", "A", slotStart(65, 1)}},
         0},
        {"repetition 4, base cycle 1: the first cycle that matches after the put",
         testCycle(),
         {{0, 0, "F1", 8, 1, 1, 4}, {1.5 * kCycle, 0, "F5", 8, 1, 1, 4}},
         10 * kCycle,
         {{"F1", "A", slotStart(1, 1)}, {"F5", "A", slotStart(5, 1)}},
         0},
        {"a base cycle at or above the repetition never matches", testCycle(), {{0, 0, "F", 8, 1, 3, 3}}, 70 * kCycle,
         {}, 1},
        {"two ports in one slot: the one connected last goes first, the other in the next cycle",
         testCycle(),
         {{0, 0, "FA", 8, 1}, {0, 2, "FC", 8, 1}},
         3 * kCycle,
         {{"FC", "C", slotStart(0, 1)}, {"FA", "A", slotStart(1, 1)}},
         0},
        {"a newer frame for a slot replaces the one not yet sent",
         testCycle(),
         {{0, 1, "old", 8, 2}, {0, 1, "new", 16, 2}},
         2 * kCycle,
         {{"new", "B", slotStart(0, 2)}},
         0},
        {"a dynamic frame that fits goes and closes the cycle: the frame of slot 4 waits for the next one",
         testCycle(3, 10),
         {{0, 0, "D", 0, 3}, {0, 1, "D4", 0, 4}},
         1.5 * kCycle,
         {{"D", "A", slotStart(0, 3, M10)}, {"D4", "B", slotStart(1, 4, M10)}},
         0},
        {"a frame that can never fit its minislot stays buffered", testCycle(), {{0, 1, "D5", 0, 5}}, 3 * kCycle, {},
         1},
        {"a dynamic frame longer than the rest of the segment stays buffered until a shorter one replaces it",
         testCycle(),
         {{0, 0, "long", 100, 4}, {0.5 * kCycle, 0, "shorter", 0, 4}},
         2 * kCycle,
         {{"shorter", "A", slotStart(1, 4)}},
         0},
        {"a frame in the last minislot goes, and the next cycle still starts on time",
         testCycle(3, 10),
         {{0, 2, "last", 0, 5}, {0.5 * kCycle, 2, "again", 0, 5}},
         2 * kCycle,
         {{"last", "C", slotStart(0, 5, M10)}, {"again", "C", slotStart(1, 5, M10)}},
         0},
        {"without minislots the cycle closes after the static segment", testCycle(0),
         {{0, 1, "F", 8, 2}, {0.5 * kCycle, 1, "G", 8, 2}}, 2 * kCycle,
         {{"F", "B", slotStart(0, 2)}, {"G", "B", slotStart(1, 2)}}, 0},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.label);
        FlexRayRig rig(c.cycle);
        for (const Put& put : c.puts)
            rig.put(put.time, put.device, put.frame, put.bits, put.slot, put.baseCycle, put.repetition);
        rig.run(c.endTime);

        const auto forwarded = rig.forwarded();
        ASSERT_EQ(forwarded.size(), c.sent.size());
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            const Sent& sent = c.sent[i];
            uint64_t bits = 0;
            for (const Put& put : c.puts)
                if (std::string(put.frame) == sent.frame) bits = put.bits;
            const double end = sent.start + frameTime(bits);
            EXPECT_EQ(forwarded[i].task, std::string("BusFwd ") + sent.frame);
            EXPECT_NEAR(forwarded[i].start, sent.start, kTight);
            EXPECT_NEAR(forwarded[i].end, end, kTight);
            // The sender's transmitter carries it over the same time; every other port
            // receives it 1 ns later.
            bool transmitted = false;
            for (const auto& job : rig.jobsOn(std::string(sent.sender) + ".P1.FEI.Tx"))
                if (job.task == sent.frame) {
                    EXPECT_NEAR(job.start, sent.start, kTight);
                    transmitted = true;
                }
            EXPECT_TRUE(transmitted);
            for (const char* device : {"A", "B", "C"}) {
                if (std::string(device) == sent.sender) continue;
                bool received = false;
                for (const auto& job : rig.jobsOn(std::string(device) + ".P1.FII.Rx"))
                    if (job.task == sent.frame) {
                        EXPECT_NEAR(job.start, sent.start + kNanosecond, kTight);
                        EXPECT_NEAR(job.end, end + kNanosecond, kTight);
                        received = true;
                    }
                EXPECT_TRUE(received) << device;
            }
        }
        // What is not sent stays in the buffers; everything else is back in the pool.
        std::size_t buffered = 0;
        for (const auto& port : rig.ports) buffered += port->messageBuffer().storedFrames();
        EXPECT_EQ(buffered, c.leftBuffered);
        EXPECT_EQ(rig.bus->framePool().inUse(), c.leftBuffered);
        // Every activation is released before the end of the run.
        const auto starts = rig.activationStarts();
        ASSERT_FALSE(starts.empty());
        EXPECT_LT(starts.back(), c.endTime);
    }
}

// A static frame longer than its slot is still sent whole; the frame of the next slot, which
// would start while it is being received, waits for its next cycle, and the run says so once.
TEST(FlexRayBusTest, AFrameStillOnTheBusDefersTheNextSlot) {
    FlexRayRig rig;
    rig.put(0, 0, "long", 200, 1);  // 264 bits: 26.4 us in a 20 us slot
    rig.put(0, 1, "next", 8, 2);
    rig.put(0, 2, "later", 8, 3);
    rig.run(2 * kCycle);
    const auto forwarded = rig.forwarded();
    ASSERT_EQ(forwarded.size(), 3u);
    EXPECT_EQ(forwarded[0].task, "BusFwd long");
    EXPECT_NEAR(forwarded[0].end, slotStart(0, 1) + frameTime(200), kTight);
    // The dynamic frame of slot 3 starts after the long one has been received.
    EXPECT_EQ(forwarded[1].task, "BusFwd later");
    EXPECT_NEAR(forwarded[1].start, slotStart(0, 3), kTight);
    EXPECT_EQ(forwarded[2].task, "BusFwd next");
    EXPECT_NEAR(forwarded[2].start, slotStart(1, 2), kTight);
    ASSERT_EQ(rig.engine.sink.warnings.size(), 1u);
    EXPECT_EQ(rig.engine.sink.warnings[0],
              "FlexRay bus 'FR1': at 0.000020000 s slot 2 of cycle 0 began while the previous frame was still being "
              "received; a frame whose slot begins so waits for its next cycle");
}

// The schedule stops at the end of the run: no activation at or after it, even when the
// end falls on a cycle start, and none at all when the run ends at 0.
TEST(FlexRayBusTest, NothingIsActivatedAtOrAfterTheEnd) {
    for (double endTime : {kCycle, 2 * kCycle}) {
        SCOPED_TRACE(endTime);
        FlexRayRig rig;
        rig.run(endTime);
        const auto starts = rig.activationStarts();
        ASSERT_FALSE(starts.empty());
        EXPECT_LT(starts.back(), endTime);
        EXPECT_FALSE(rig.engine.sim.timeSamplingEnabled());
    }
    FlexRayRig rig;
    rig.run(0.0);
    EXPECT_TRUE(rig.activationStarts().empty());
}

}  // namespace
}  // namespace netsim::test
