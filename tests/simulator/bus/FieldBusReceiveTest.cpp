#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FieldBusNetwork.h"

namespace netsim::test {
namespace {

struct Job {
    const char* name;
    double start;
    double end;
};

struct PeriodicCase {
    const char* label;
    std::string network;
    double endTime;
    std::vector<Job> receiver;  // the jobs of H2's CPU, in the order they ended
};

// A receive task declared with a period runs at its alarms and finds nothing to do; a frame
// that arrives releases a job at once, and from that activation on the task takes its
// module's time ("LIN Stack" for LIN, 2 us for FlexRay) instead of the declared one.
TEST(FieldBusReceiveTest, PeriodicReceiveTasksTakeTheModuleTimeFromTheirFirstFrame) {
    // LIN: pushed at 4 us, on the bus from 4.001 us for 64 / 19200 s, received 1 ns later.
    const double linArrival = 4e-6 + 2e-9 + 64 / 19200.0;
    // FlexRay: static slot 2 starts at 20 us + 2 ps; 128 bits at 10 Mbit/s, received 1 ns later.
    const double flexRayArrival = 20e-6 + 2e-12 + 12.8e-6 + 1e-9;
    const PeriodicCase cases[] = {
        {"LIN, the LIN Stack's 5 us",
         "<IPDUs>" + onceIpdu("I1", "H1", 64) + "</IPDUs><Hosts>" + linHost("H1") +
             linHost("H2", {"P1"},
                     R"(<SoftwareComponents><SoftwareComponent name="LIN Stack" executionTime="0.000005"/></SoftwareComponents>)"
                     R"(<Tasks><Task name="LinSwRx" dataFrame="I1" period="0.001" executionTime="0.00001"/></Tasks>)") +
             "</Hosts><LinBuses>" + linBus("LIN1", "19200", {"H1.P1", "H2.P1"}) + "</LinBuses><LinBusFrames>" +
             linFlow("F1", "H1.P1", "I1", "3") + "</LinBusFrames>",
         0.0045,
         {{"LinSwRx", 0, 10e-6},
          {"LinSwRx", 0.001, 0.00101},
          {"LinSwRx", 0.002, 0.00201},
          {"LinSwRx", 0.003, 0.00301},
          {"LinSwRx", linArrival, linArrival + 5e-6},
          {"AppRx", linArrival + 5e-6, linArrival + 7e-6},
          {"LinSwRx", 0.004, 0.004005}}},
        {"FlexRay, 2 us whatever the stacks take",
         "<IPDUs>" + onceIpdu("I1", "H1", 64) + "</IPDUs><Hosts>" + flexRayHost("H1") +
             flexRayHost("H2", {"P1"},
                         R"(<SoftwareComponents><SoftwareComponent name="LIN Stack" executionTime="0.000005"/></SoftwareComponents>)"
                         R"(<Tasks><Task name="FlexRaySwRx" dataFrame="I1" period="0.00002" executionTime="0.00001"/></Tasks>)") +
             "</Hosts><FlexRayBuses>" + flexRayBus("FR1", {"H1.P1", "H2.P1"}) + "</FlexRayBuses><FlexRayFrames>" +
             flexRayFlow("F1", "H1.P1", "I1", "2") + "</FlexRayFrames>",
         50e-6,
         {{"FlexRaySwRx", 0, 10e-6},
          {"FlexRaySwRx", 20e-6, 30e-6},
          {"FlexRaySwRx", flexRayArrival, flexRayArrival + 2e-6},
          {"AppRx", flexRayArrival + 2e-6, flexRayArrival + 4e-6},
          {"FlexRaySwRx", 40e-6, 42e-6}}},
    };
    for (const PeriodicCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(c.network);
        run.run(c.endTime);
        auto receiver = run.jobs("H2.CPU");
        ASSERT_EQ(receiver.size(), c.receiver.size());
        for (std::size_t i = 0; i < receiver.size(); ++i)
            expectJob(receiver[i], c.receiver[i].name, c.receiver[i].start, c.receiver[i].end);
    }
}

}  // namespace
}  // namespace netsim::test
