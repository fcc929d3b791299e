/*
 * Checks LIN arbitration and bit timing on a BusRig of LinBus and LinPort. Each case connects
 * devices in a given order, pushes every frame at time 0 and runs for 1 s. It then walks the
 * expected order, checking the bus's forwarding job, the sender's transmit job and every other
 * device's receive job for each frame. Finally it checks that the bus's frame pool is empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BusRig.h"
#include "simulator/bus/LinBus.h"

namespace netsim::test {
namespace {

constexpr double kNanosecond = 1e-9;
constexpr double kTolerance = 1e-12;
constexpr uint64_t kRate = 19'200;

struct Push {
    // This is an index into the case's connections, not the device's name.
    std::size_t device;  // in connection order
    const char* frame;
    uint64_t bits;
    // The lower identifier wins arbitration.
    uint32_t identifier;
};
struct ArbitrationCase {
    const char* label;
    std::vector<std::string> connections;
    std::vector<Push> pushes;    // all at time 0
    std::vector<const char*> order;  // frames in the order they leave
};

// Frames pushed at one instant leave lowest identifier first, equal identifiers in the
// order the ports were connected, each 1 ns after the one before; a LIN frame lasts its
// payload bits at the bus's rate, with no bits added.
TEST(LinBusTest, ArbitrationAndBitTiming) {
    const ArbitrationCase cases[] = {
        {"an 8-byte frame occupies a 19.2 kbit/s bus for 64 / 19200 s", {"A", "B"}, {{0, "F", 64, 5}}, {"F"}},
        {"lowest identifier first", {"A", "B", "C"}, {{0, "A30", 8, 30}, {1, "B10", 64, 10}, {2, "C20", 16, 20}},
         {"B10", "C20", "A30"}},
        {"equal identifiers: the port connected first", {"C", "A", "B"},
         {{1, "A7", 8, 7}, {2, "B7", 8, 7}, {0, "C7", 8, 7}}, {"C7", "A7", "B7"}},
        {"a 0-bit frame takes no time on the bus", {"A", "B"}, {{0, "empty", 0, 1}, {0, "next", 8, 2}},
         {"empty", "next"}},
    };
    for (const ArbitrationCase& c : cases) {
        SCOPED_TRACE(c.label);
        BusRig<LinBus, LinPort> rig(c.connections);
        rig.build(kRate, "LIN1");
        for (const Push& push : c.pushes)
            rig.at(0.0, [&rig, push](double time) {
                rig.port(push.device).push(time, rig.frame(push.frame, push.bits, push.identifier));
            });
        // The longest case, 88 bits, lasts about 4.6 ms, far inside 1 s.
        rig.run(1.0);

        const auto forwarded = rig.forwarded();
        ASSERT_EQ(forwarded.size(), c.order.size());
        double start = kNanosecond;  // the initializer's nanosecond before the first arbitration
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            const Push* push = nullptr;
            for (const Push& candidate : c.pushes)
                if (std::string(candidate.frame) == c.order[i]) push = &candidate;
            // For example, 64 bits at 19200 bit/s is 3.333 ms, so the frame ends at 1 ns + 3.333
            // ms.
            const double end = start + static_cast<double>(push->bits) / kRate;
            EXPECT_EQ(forwarded[i].task, std::string("BusFwd ") + c.order[i]);
            EXPECT_NEAR(forwarded[i].start, start, kTolerance);
            EXPECT_NEAR(forwarded[i].end, end, kTolerance);
            // In the equal-identifier case, index 0 is "C".
            const std::string sender = c.connections[push->device];
            bool seen = false;
            for (const auto& job : rig.jobsOn(sender + ".P1.LEI.Tx"))
                if (job.task == c.order[i]) {
                    EXPECT_NEAR(job.start, start, kTolerance);
                    EXPECT_NEAR(job.end, end, kTolerance);
                    seen = true;
                }
            EXPECT_TRUE(seen);
            for (const std::string& device : c.connections) {
                if (device == sender) continue;
                seen = false;
                for (const auto& job : rig.jobsOn(device + ".P1.LII.Rx"))
                    if (job.task == c.order[i]) {
                        EXPECT_NEAR(job.start, start + kNanosecond, kTolerance);
                        EXPECT_NEAR(job.end, end + kNanosecond, kTolerance);
                        seen = true;
                    }
                EXPECT_TRUE(seen) << device;
            }
            // The next frame starts 1 ns after this one ends. For a 0-bit frame, that is 2 ns
            // after the first start.
            start = end + kNanosecond;
        }
        // Every frame is back in the pool once it has been delivered.
        EXPECT_EQ(rig.bus->framePool().inUse(), 0u);
    }
}

}  // namespace
}  // namespace netsim::test
