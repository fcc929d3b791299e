#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TsnRunSupport.h"
#include "TsnTestSupport.h"
#include "common/Exception.h"
#include "host/HostOperations.h"

namespace netsim::test {
namespace {

constexpr double kFrame64 = 6.72e-6;      // 64 bytes at 100 Mbit/s
constexpr double kFrame1518 = 123.04e-6;  // 1518 bytes at 100 Mbit/s
constexpr double kPropagation = 1e-9;

std::string operation(const std::string& duration, const std::string& states) {
    return "<GateOperation duration=\"" + duration + "\" states=\"" + states + "\"/>";
}
std::string controlList(const std::string& baseTime, const std::string& operations) {
    return "<ControlList baseTime=\"" + baseTime + "\">" + operations + "</ControlList>";
}
// Class 2 may send in the first half of each 1 ms cycle, classes 0 and 1 in the second.
const std::string kHalves = operation("0.0005", "oCC") + operation("0.0005", "Coo");

std::string tasNetwork(const std::string& lists, const std::string& speed = "100000000") {
    return senderAndReceiver("schedulingPolicy=\"TAS\" queueCount=\"3\" srClassCount=\"0\"",
                             "<ControlLists>" + lists + "</ControlLists>", speed);
}

// With three classes, priority 0 is class 0, priority 6 class 1 and priority 7 class 2.
TEST(TimeAwareShaper, GatesAndGuardBandDecideWhenAFrameStarts) {
    struct Case {
        const char* label;
        int32_t priority;
        uint32_t payload;
        double sendAt;
        double start;
        double length;
    };
    const double closing = 0.001;
    const Case cases[] = {
        {"class 2 inside its window", 7, 46, 0.0001, 0.0001, kFrame64},
        {"class 2 waits for the next cycle", 7, 46, 0.0006, 0.001, kFrame64},
        {"class 0 inside its window", 0, 46, 0.0006, 0.0006, kFrame64},
        {"class 0 waits for the second half", 0, 46, 0.0012, 0.0015, kFrame64},
        {"1518 bytes would outlast the window", 0, 1500, 0.0009, 0.0015, kFrame1518},
        {"ends 10 ns before the gate closes", 6, 46, closing - kFrame64 - 1e-8, closing - kFrame64 - 1e-8, kFrame64},
        {"would end 10 ns after the gate closes", 6, 46, closing - kFrame64 + 1e-8, 0.0015, kFrame64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(tasNetwork(controlList("0", kHalves)));
        run.send(c.sendAt, "H1.P1", c.payload, "F", "H2.P1", c.priority);
        run.run(0.003);
        expectArrivals(run, {{"F", c.start + c.length + kPropagation}});
        expectJobs(run.jobs("H1.P1.EI.Tx"), {{"EthHwTx F", c.start, c.start + c.length}});
    }
}

// Until the first cycle at the base time every gate is open; then the list rules.
TEST(TimeAwareShaper, GatesStayOpenUntilTheBaseTime) {
    NetworkRun run(tasNetwork(controlList("0.005", kHalves)));
    run.send(0.0006, "H1.P1", 46, "Early", "H2.P1", 7);
    run.send(0.0056, "H1.P1", 46, "Late", "H2.P1", 7);
    run.run(0.008);
    expectArrivals(run, {{"Early", 0.0006 + kFrame64 + kPropagation}, {"Late", 0.006 + kFrame64 + kPropagation}});
    std::vector<double> cycles = jobStarts(run, "H1.P1.EI.CycleTimerSM", "START_CYCLE");
    ASSERT_FALSE(cycles.empty());
    EXPECT_NEAR(cycles.front(), 0.005, kTolerance);
}

// The second list takes over at its base time, 20.25 ms: the cycle under way from 20 ms is
// cut there, and the new list counts its cycles from its own base time.
TEST(TimeAwareShaper, NextListTakesOverAtItsBaseTime) {
    const std::string second = operation("0.0001", "Coo") + operation("0.0001", "oCC");
    NetworkRun run(tasNetwork(controlList("0", kHalves) + controlList("0.02025", second)));
    run.send(0.0201, "H1.P1", 46, "Class0", "H2.P1", 0);  // closed under the first list
    run.send(0.0203, "H1.P1", 46, "Class2", "H2.P1", 7);  // closed in the second list's first 100 us
    run.run(0.0205);
    expectArrivals(run, {{"Class0", 0.02025 + kFrame64 + kPropagation}, {"Class2", 0.02035 + kFrame64 + kPropagation}});
    std::vector<double> cycles = jobStarts(run, "H1.P1.EI.CycleTimerSM", "START_CYCLE");
    ASSERT_GE(cycles.size(), 4u);
    std::vector<double> last(cycles.end() - 4, cycles.end());
    const double expected[] = {0.019, 0.020, 0.02025, 0.02045};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(last[i], expected[i], kTolerance) << "cycle " << i;
}

// At 10 Mbit/s a 1518-byte frame takes 1.2304 ms, longer than any window of class 0: it waits
// at the head of its queue for good, is not dropped, and holds back no other class.
TEST(TimeAwareShaper, FrameLongerThanEveryWindowStaysQueued) {
    NetworkRun run(tasNetwork(controlList("0", kHalves), "10000000"));
    run.send(0.0001, "H1.P1", 1500, "Long", "H2.P1", 0);
    run.send(0.0021, "H1.P1", 46, "Short", "H2.P1", 6);
    run.run(0.005);
    expectArrivals(run, {{"Short", 0.0025 + 67.2e-6 + kPropagation}});
    EXPECT_TRUE(run.results().rows("select * from dropped_frame_stat").empty());
}

// A gate opened by an operation of duration 0 closes again at the same instant: no frame fits
// in the window, and the gate's trace shows it as an empty period.
TEST(TimeAwareShaper, OperationOfDurationZeroLetsNothingThrough) {
    NetworkRun run(tasNetwork(controlList("0", operation("0", "oCC") + operation("0.001", "Coo"))));
    run.send(0.0002, "H1.P1", 46, "Class2", "H2.P1", 7);
    run.send(0.0002, "H1.P1", 46, "Class0", "H2.P1", 0);
    run.run(0.0025);
    expectArrivals(run, {{"Class0", 0.0002 + kFrame64 + kPropagation}});
    std::vector<Row> gate = run.jobs("H1.P1.EI.G2");
    gate.resize(std::min<std::size_t>(gate.size(), 4));
    expectJobs(gate, {{"Open", 0.0, 0.0}, {"Closed", 0.0, 0.001}, {"Open", 0.001, 0.001}, {"Closed", 0.001, 0.002}});
}

// The cycle timer starts no cycle at or after the end time: the run returns, and the last
// cycle is the one that starts at 9 ms.
TEST(TimeAwareShaper, CyclesEndWithTheRun) {
    NetworkRun run(tasNetwork(controlList("0", kHalves)));
    run.run(0.010);
    std::vector<double> cycles = jobStarts(run, "H1.P1.EI.CycleTimerSM", "START_CYCLE");
    ASSERT_EQ(cycles.size(), 10u);
    for (std::size_t i = 0; i < cycles.size(); ++i) EXPECT_NEAR(cycles[i], 0.001 * i, kTolerance) << "cycle " << i;
    // The machines start with the run's clock, not before it.
    std::vector<Row> execute = run.jobs("H1.P1.EI.ListExecuteSM");
    ASSERT_FALSE(execute.empty());
    execute.resize(1);
    expectJobs(execute, {{"INIT", 0.0, 0.0}});
}

// 100 Mbit/s, class 1 shaped with half the bandwidth: a 64-byte frame leaves -336 bits, whose
// recovery (6.72 us) the gate interrupts from 10 to 20 us. The credit holds at -172 bits while
// the gate is closed, so the class's second frame starts 3.44 us after the gate opens.
TEST(TimeAwareShaper, ShaperCreditHoldsWhileItsGateIsClosed) {
    NetworkRun run(senderAndReceiver(
        "schedulingPolicy=\"TAS\" queueCount=\"3\" srClassCount=\"1\" bandwidthFraction=\"50\"",
        "<ControlLists>" +
            controlList("0", operation("0.00001", "ooo") + operation("0.00001", "oCo") + operation("0.00098", "ooo")) +
            "</ControlLists>",
        "100000000"));
    run.send(0.0, "H1.P1", 46, "A1", "H2.P1", 6);
    run.send(0.0, "H1.P1", 46, "A2", "H2.P1", 6);
    run.run(0.001);
    const double secondStart = 20e-6 + 172.0 / 5e7;
    expectArrivals(run, {{"A1", kFrame64 + kPropagation}, {"A2", secondStart + kFrame64 + kPropagation}});
}

// A stop request lowers the end time; the next cycle does not start, so a run given a very
// long time returns soon after the request is seen.
TEST(TimeAwareShaper, StopRequestEndsTheCycles) {
    NetworkRun run(tasNetwork(controlList("0", kHalves)));
    At stop(0.0005, [](double) { host::stopSimulation(); });
    run.run(1e7);
    std::vector<double> cycles = jobStarts(run, "H1.P1.EI.CycleTimerSM", "START_CYCLE");
    ASSERT_FALSE(cycles.empty());
    EXPECT_LT(cycles.back(), 100.0);
}

// A port without a list keeps every gate open and runs no state machine.
TEST(TimeAwareShaper, PortWithoutListsSendsLikeStrictPriority) {
    NetworkRun run(senderAndReceiver("schedulingPolicy=\"TAS\" queueCount=\"3\" srClassCount=\"0\"", "", "100000000"));
    run.send(0.0, "H1.P1", 1500, "Low", "H2.P1", 0);
    run.send(0.0, "H1.P1", 46, "High", "H2.P1", 7);
    run.run(0.001);
    expectArrivals(run, {{"Low", kFrame1518 + kPropagation}, {"High", kFrame1518 + kFrame64 + kPropagation}});
    EXPECT_TRUE(run.jobs("H1.P1.EI.CycleTimerSM").empty());
}

std::string loadError(const std::string& attributes, const std::string& children) {
    TestEngine engine;
    Host host{"H"};
    pugi::xml_document document;
    std::string text = "<EthernetPort name=\"P1\" portNumber=\"1\" macAddress=\"00:00:00:00:00:01\" " + attributes +
                       ">" + children + "</EthernetPort>";
    EXPECT_TRUE(document.load_string(text.c_str()));
    try {
        EthernetEndDevicePort::build(host, document.first_child(), "net.orvo", TsnEgressInterfaceFactory());
    } catch (const Exception& e) {
        return e.message();
    }
    return "(nothing raised)";
}

TEST(TimeAwareShaper, ControlListsAreCheckedAtLoad) {
    struct Case {
        const char* label;
        std::string lists;
        std::string message;
    };
    const std::string tas = "schedulingPolicy=\"TAS\" queueCount=\"3\" srClassCount=\"0\"";
    const std::string good = operation("0.001", "oCo");
    const std::vector<Case> cases = {
        {"valid", controlList("0", good), "(nothing raised)"},
        {"longer states text", controlList("0", operation("0.001", "CCoCo")), "(nothing raised)"},
        {"other child", "<List/>", "Encountered a ControlLists element having an invalid child element: List\n"},
        {"base time missing", "<ControlList>" + good + "</ControlList>",
         "element 'ControlList': value of attribute 'baseTime' is undefined"},
        {"base time negative", controlList("-1", good),
         "element 'ControlList': value of attribute 'baseTime' must be >= 0"},
        {"base time infinite", controlList("inf", good),
         "orvo-file 'net.orvo': EthernetPort 'H.P1': element 'ControlList': value 'inf' of attribute 'baseTime' must "
         "be a finite number"},
        {"time extension empty", "<ControlList baseTime=\"0\" timeExtension=\"\">" + good + "</ControlList>",
         "element 'ControlList': value of attribute 'timeExtension' is undefined"},
        {"time extension negative", "<ControlList baseTime=\"0\" timeExtension=\"-0.1\">" + good + "</ControlList>",
         "element 'ControlList': value of attribute 'timeExtension' must be >= 0"},
        {"time extension not a number", "<ControlList baseTime=\"0\" timeExtension=\"nan\">" + good + "</ControlList>",
         "orvo-file 'net.orvo': EthernetPort 'H.P1': element 'ControlList': value 'nan' of attribute "
         "'timeExtension' must be a finite number"},
        {"other operation element", controlList("0", "<Op/>"), "Expected a GateOperation element, encountered: Op"},
        {"operation attribute", controlList("0", "<GateOperation duration=\"1\" states=\"ooo\" gate=\"1\"/>"),
         "Encountered a GateOperation element with an invalid attribute: gate"},
        {"duration missing", controlList("0", "<GateOperation states=\"ooo\"/>"),
         "orvo-file 'net.orvo': a GateOperation-element: attribute 'duration': missing or not specified"},
        {"duration text", controlList("0", operation("soon", "ooo")),
         "orvo-file 'net.orvo': a GateOperation-element: attribute 'duration': must be a number"},
        {"duration infinite", controlList("0", operation("1e400", "ooo")),
         "orvo-file 'net.orvo': a GateOperation-element: attribute 'duration': must be a number"},
        {"duration negative", controlList("0", operation("-0.001", "ooo")),
         "orvo-file 'net.orvo': a GateOperation-element: attribute 'duration': must be a positive number"},
        {"states too short", controlList("0", operation("0.001", "oC")),
         "orvo-file 'net.orvo': a GateOperation-element: attribute 'states': value 'oC' must hold one character per "
         "traffic class, 3 in all"},
        {"states with other letters", controlList("0", operation("0.001", "oCO")),
         "orvo-file 'net.orvo': a GateOperation-element: attribute 'states': value 'oCO' may hold only 'o' (open) "
         "and 'C' (closed)"},
        {"no operations", controlList("0", ""),
         "orvo-file 'net.orvo': EthernetPort 'H.P1': a ControlList-element must contain at least one GateOperation "
         "element"},
        {"cycle time 0", controlList("0", operation("0", "ooo") + operation("0", "CCC")),
         "orvo-file 'net.orvo': EthernetPort 'H.P1': a ControlList-element must have a cycle time above 0; the "
         "durations of its GateOperation elements add up to 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(loadError(tas, "<ControlLists>" + c.lists + "</ControlLists>"), c.message);
    }
}

}  // namespace
}  // namespace netsim::test
