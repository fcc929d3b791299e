#include <gtest/gtest.h>

#include <exception>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "FieldBusNetwork.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/xml/Mutator.h"

namespace netsim::test {
namespace {

// Two small networks that use every element and attribute of the LIN and FlexRay sections.
const std::string kSeeds[] = {
    "<IPDUs>" + onceIpdu("I1", "H1", 64) + onceIpdu("I2", "H2", 0) + "</IPDUs><Hosts>" +
        linHost("H1", {"P1"}, R"(<Tasks><Task name="LinIfTx" dataFrame="I1" executionTime="0.000001"/></Tasks>)") +
        linHost("H2", {"P1"},
                R"(<SoftwareComponents><SoftwareComponent name="LIN Stack" executionTime="0.000005"/></SoftwareComponents>)"
                R"(<Tasks><Task name="LinSwRx" dataFrame="I1" period="0.001"/></Tasks>)") +
        "</Hosts><LinBuses>" + linBus("LIN1", "19200", {"H1.P1", "H2.P1"}) + "</LinBuses><LinBusFrames>" +
        linFlow("F1", "H1.P1", "I1", "3", "LIN1", R"(<Path target="H2"/>)") + linFlow("F2", "H2.P1", "I2", "3") +
        "</LinBusFrames>" + R"(<Timers><Timer name="T" object="F1" start="H1" stop="H2" triggerOn="ipdu"/></Timers>)",
    "<IPDUs>" + onceIpdu("A", "H1", 64) + onceIpdu("B", "H1", 32) + onceIpdu("C", "H2", 8) + "</IPDUs><Hosts>" +
        flexRayHost("H1") +
        flexRayHost("H2", {"P1"}, R"(<Tasks><Task name="FlexRaySwRx" dataFrame="A" executionTime="0.000003"/></Tasks>)") +
        "</Hosts><FlexRayBuses>" + flexRayBus("FR1", {"H1.P1", "H2.P1"}) + "</FlexRayBuses><FlexRayFrames>" +
        flexRayFlow("FF", "H1.P1", "A", "3", R"(baseCycle="0" repetition="2" byteSize="12")",
                    R"(<IPDUMapping name="B"/><Path target="H2"/>)") +
        flexRayFlow("FC", "H2.P1", "C", "6", R"(baseCycle="1" repetition="4")") + "</FlexRayFrames>" +
        R"(<Timers><Timer name="T" object="B" start="H1" stop="H2" triggerOn="ipdu"/></Timers>)",
};

// Printf and markup troubles, and fragments of the bus elements themselves.
const char* const kChunks[] = {
    "%s", "%n%n%n", "%999999999s", "\xc3\xa9", " name=\"dup\"", " colour=\"red\"", "<!--c-->", "&amp;", "&#0;",
    "<Connection name=\"H1.P1\"/>", "<Connection name=\"H2\"/>", "<Path target=\"H1\"/>", "<IPDUMapping name=\"A\"/>",
    " repetition=\"0\"", " baseCycle=\"64\"", " slotID=\"0\"", " numberOfMinislots=\"0\"", " cycle=\"1e-9\"",
    "<LinPort name=\"P1\" portNumber=\"2\"/>", "<FlexRayPort name=\"P2\" portNumber=\"2\"/>",
};

TEST(FieldBusMutationTest, TheSeedsLoadAndRun) {
    for (const std::string& seed : kSeeds) {
        NetworkRun run(seed);
        run.run(0.003);
        EXPECT_FALSE(run.jobs(seed.find("LIN1") != std::string::npos ? "LIN1" : "FR1").empty());
    }
}

// Damaged LIN and FlexRay sections either load and run to their end, or fail with an engine
// error that names its place (or a decimal conversion's error); never a crash, a hang, or
// another kind of error.
TEST(FieldBusMutationTest, DamagedSectionsLoadAndRunOrFailWithAnEngineError) {
    // Bounded by count, not time, so the sanitizer builds run the same cases.
    constexpr int kCases = 600;
    Mutator mutator(0xf1e1d, kChunks);
    std::set<std::string> raisedBy;
    int ran = 0;
    for (int i = 0; i < kCases; ++i) {
        std::string text = kSeeds[mutator.below(std::size(kSeeds))];
        mutator.mutate(text);
        TempDir dir;
        const std::string path = dir.write("mutated.orvo", "<Network version=\"40\">" + text + "</Network>");
        try {
            EngineContext& context = EngineContext::renew();
            context.systemModel().load(path);
            context.simulator().setEndTime(0.003);
            context.simulator().run(context.systemModel());
            ++ran;
        } catch (const Exception& e) {
            raisedBy.insert(e.function());
            EXPECT_FALSE(e.message().empty() || e.function().empty() || e.file().empty())
                << "'" << e.message() << "' from '" << e.function() << "'";
        } catch (const std::invalid_argument& e) {
            // The decimal conversion's own errors, which an IPDU's times pass on as they are.
            EXPECT_STREQ(e.what(), "invalid stod argument");
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stod argument out of range");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not an engine error: " << e.what();
        }
        EngineContext::destroy();
        ASSERT_FALSE(HasFailure()) << "case " << i << ": " << printable(text);
    }
    // The cases reach the runs and the refusals of the bus readers, not just broken markup.
    EXPECT_GT(ran, kCases / 20);
    for (const char* function : {"LinBusManager::createLinBus", "FlexRayBusManager::createFlexRayBus",
                                 "FlexRayFrameFlow::FlexRayFrameFlow", "Spec::initAttribute"})
        EXPECT_TRUE(raisedBy.contains(function)) << function;
}

}  // namespace
}  // namespace netsim::test
