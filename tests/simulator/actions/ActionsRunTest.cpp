#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "TempDir.h"
#include "common/Convert.h"
#include "common/Exception.h"
#include "db/ResultsFile.h"
#include "host/EngineContext.h"
#include "host/HostOperations.h"
#include "simulator/actions/ActionsManager.h"
#include "simulator/ModelLoad.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/kernel/RandomGenerator.h"

namespace netsim::test {
namespace {

constexpr double kTolerance = 1e-9;
// A 64-byte frame at 100 Mbit/s, and the propagation over a link of length 250.
constexpr double kFrameTime = 6.72e-6;
constexpr double kLongLink = 2.5e-6;

const char* const kDrops =
    "select r.name, d.flow_name, d.reason, d.dropped_time from dropped_frame_stat d "
    "join active_resource r on r.id = d.active_resource_id order by d.rowid";

std::vector<std::string> messages(const NetworkRun& run) {
    std::vector<std::string> texts;
    for (const Row& row : run.results().rows("select message_text from message order by rowid"))
        texts.push_back(std::get<std::string>(row[0]));
    return texts;
}

void expectDrop(const Row& row, const std::string& resource, const std::string& flow, double time) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(std::get<std::string>(row[0]), resource);
    EXPECT_EQ(std::get<std::string>(row[1]), flow);
    EXPECT_EQ(std::get<int64_t>(row[2]), 4);
    EXPECT_NEAR(std::get<double>(row[3]), time, kTolerance);
}

std::string actions(const std::string& content) { return "<Actions>" + content + "</Actions>"; }

std::string cutMessage(double time, const std::string& link = "L1", const std::string& a = "H1.P1",
                       const std::string& b = "H2.P1") {
    return "t = " + Convert::timeToString(time) + ": Link '" + link + "' disconnected from '" + a + "' and '" + b + "'";
}

// H1 reaches H2 over L1 and H3 over L2. Every port has its address, so the actions make the
// run's only draws.
const std::string kThreeHosts =
    R"(<Hosts><Host name="H1"><EthernetPorts><EthernetPort name="P1" portNumber="1" macAddress="02:00:00:00:00:01"/>
                                            <EthernetPort name="P2" portNumber="2" macAddress="02:00:00:00:00:02"/></EthernetPorts></Host>
       <Host name="H2"><EthernetPorts><EthernetPort name="P1" portNumber="1" macAddress="02:00:00:00:00:03"/></EthernetPorts></Host>
       <Host name="H3"><EthernetPorts><EthernetPort name="P1" portNumber="1" macAddress="02:00:00:00:00:04"/></EthernetPorts></Host></Hosts>
       <EthernetLinks><Link name="L1" portA="H1.P1" portB="H2.P1"/><Link name="L2" portA="H1.P2" portB="H3.P1"/></EthernetLinks>)";

// The cut comes while F1 is on the wire: F1 still arrives. F2, queued behind it, leaves after
// the cut and goes nowhere, and so does a frame sent the other way later; both ports still
// run their transmissions, and each lost frame is a drop of its transmitter.
TEST(ActionsRunTest, FrameOnTheWireArrivesLaterOnesAreReportedLost) {
    NetworkRun run(twoHosts("100000000", "100000000", "250") + actions(R"(<DisableLink name="L1" time="3e-6"/>)"));
    run.send(0.0, "H1.P1", 46, "F1", "H2.P1");
    run.send(0.0, "H1.P1", 46, "F2", "H2.P1");
    run.send(20e-6, "H2.P1", 46, "F3", "H1.P1");
    run.run(0.001);

    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_EQ(run.received[0].frame, "F1");
    EXPECT_NEAR(run.received[0].time, kFrameTime + kLongLink, kTolerance);
    EXPECT_EQ(run.jobs("L1").size(), 1u);
    EXPECT_EQ(run.jobs("H1.P1.EI.Tx").size(), 2u);
    EXPECT_EQ(run.jobs("H2.P1.EI.Tx").size(), 1u);

    auto drops = run.results().rows(kDrops);
    ASSERT_EQ(drops.size(), 2u);
    expectDrop(drops[0], "H1.P1.EI.Tx", "F2", 2 * kFrameTime);
    expectDrop(drops[1], "H2.P1.EI.Tx", "F3", 20e-6 + kFrameTime);
    EXPECT_EQ(messages(run), std::vector<std::string>{"t =   3 us: Link 'L1' disconnected from 'H1.P1' and 'H2.P1'"});
    // The action is no job of any resource.
    EXPECT_EQ(run.results().count("select count(*) from task where name like 'Unplug%'"), 0);
}

// Equal times keep their order: a frame handed over at the cut's instant by work queued
// before the run started leaves before the cut, and arrives.
TEST(ActionsRunTest, FrameHandedOverAtTheCutInstantByEarlierWorkLeavesFirst) {
    NetworkRun run(twoHosts() + actions(R"(<DisableLink name="L1" time="0.0001"/>)"));
    run.send(0.0001, "H1.P1", 46, "F1", "H2.P1");
    run.send(0.0001 + kFrameTime, "H1.P1", 46, "F2", "H2.P1");
    run.run(0.001);
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_EQ(run.received[0].frame, "F1");
    EXPECT_NEAR(run.received[0].time, 0.0001 + kFrameTime + 1e-9, kTolerance);
    auto drops = run.results().rows(kDrops);
    ASSERT_EQ(drops.size(), 1u);
    expectDrop(drops[0], "H1.P1.EI.Tx", "F2", 0.0001 + 2 * kFrameTime);
}

struct MessageCase {
    const char* time;
    const char* message;
};

// The time is written with the largest unit that fits, in a field of 12 with trailing zeros
// dropped; a given time wins over randomTime.
TEST(ActionsRunTest, MessageWritesTheTimeByUnit) {
    const MessageCase cases[] = {
        {"0.5", "t = 500 ms: Link 'L1' disconnected from 'H1.P1' and 'H2.P1'"},
        {"0.0015", "t =   1.5 ms: Link 'L1' disconnected from 'H1.P1' and 'H2.P1'"},
        {"0.000123", "t = 123 us: Link 'L1' disconnected from 'H1.P1' and 'H2.P1'"},
        {"2", "t =   2 s: Link 'L1' disconnected from 'H1.P1' and 'H2.P1'"},
        {"0", "t =   0 s: Link 'L1' disconnected from 'H1.P1' and 'H2.P1'"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.time);
        NetworkRun run(twoHosts() +
                       actions(std::string(R"(<DisableLink name="L1" randomTime="true" time=")") + c.time + "\"/>"));
        run.run(3.0);
        EXPECT_EQ(messages(run), std::vector<std::string>{c.message});
    }
}

// A random time is one draw in [0, end time) from the run's generator, in action order: the
// same seed cuts at the same time, and an action with a given time draws nothing.
TEST(ActionsRunTest, RandomTimeIsDrawnFromTheRunsSeed) {
    const double endTime = 0.01;
    std::vector<std::string> seen;
    for (uint32_t seed : {1u, 7u, 1u}) {
        SCOPED_TRACE(seed);
        NetworkRun run(kThreeHosts + actions(R"(<DisableLink name="L1" time="0.002" randomTime="true"/>
                                                <DisableLink name="L2" randomTime="true"/>)"),
                       seed);
        run.run(endTime);
        RandomGenerator generator(seed);
        const double drawn = generator.uniformReal(0.0, endTime);
        ASSERT_LT(drawn, endTime);
        auto texts = messages(run);
        ASSERT_EQ(texts.size(), 2u);
        const std::string first = cutMessage(0.002);
        const std::string second = cutMessage(drawn, "L2", "H1.P2", "H3.P1");
        EXPECT_TRUE((texts == std::vector<std::string>{first, second}) ||
                    (texts == std::vector<std::string>{second, first}))
            << texts[0] << " / " << texts[1];
        seen.push_back(second);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
}

// A link already cut has no ports to name or to touch: the second action does nothing.
TEST(ActionsRunTest, SecondActionOnACutLinkChangesNothing) {
    NetworkRun run(twoHosts() + actions(R"(<DisableLink name="L1" time="0.001"/><DisableLink name="L1" time="0.002"/>
                                           <DisableLink name="L1" time="0.001"/>)"));
    run.send(0.003, "H1.P1", 46, "F1", "H2.P1");
    run.run(0.01);
    EXPECT_EQ(messages(run), std::vector<std::string>{cutMessage(0.001)});
    EXPECT_TRUE(run.received.empty());
    EXPECT_EQ(run.results().rows(kDrops).size(), 1u);
}

struct ActivationCase {
    const char* label;
    const char* action;
    const char* message;
};

// Activation fails before the loop starts; a time that is no moment of the run is refused
// with a message naming the action, a text that is no number with the conversion's error.
TEST(ActionsRunTest, ActivationErrors) {
    const ActivationCase cases[] = {
        {"randomTime is compared exactly", R"(<DisableLink name="L1" randomTime="TRUE"/>)",
         "Encountered a DisableLink element with an empty time attribute and attribute randomTime != true"},
        {"neither attribute", R"(<DisableLink name="L1"/>)",
         "Encountered a DisableLink element with an empty time attribute and attribute randomTime != true"},
        {"empty time, randomTime false", R"(<DisableLink name="L1" time="" randomTime="false"/>)",
         "Encountered a DisableLink element with an empty time attribute and attribute randomTime != true"},
        {"negative", R"(<DisableLink name="L1" time="-0.001"/>)",
         "@: DisableLink of Link 'L1': the time attribute '-0.001' is not a time of 0 s or later"},
        {"nan", R"(<DisableLink name="L1" time="nan"/>)",
         "@: DisableLink of Link 'L1': the time attribute 'nan' is not a time of 0 s or later"},
        {"infinite", R"(<DisableLink name="L1" time="inf"/>)",
         "@: DisableLink of Link 'L1': the time attribute 'inf' is not a time of 0 s or later"},
        {"negative infinite, after a good one", R"(<DisableLink name="L1" time="0.1"/><DisableLink name="L1" time="-inf"/>)",
         "@: DisableLink of Link 'L1': the time attribute '-inf' is not a time of 0 s or later"},
        {"not a number", R"(<DisableLink name="L1" time="soon"/>)", "invalid stod argument"},
    };
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.label);
        NetworkRun run(twoHosts() + actions(c.action));
        run.send(0.0, "H1.P1", 46, "F1", "H2.P1");
        std::string message;
        try {
            run.run(0.01);
        } catch (const Exception& e) {
            message = e.message();
        } catch (const std::invalid_argument& e) {
            message = e.what();
        }
        const std::string path = run.path();
        if (message.starts_with(path)) message.replace(0, path.size(), "@");
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(run.received.empty());
    }
}

// A name without a link fails when the action fires: what came before it happened, nothing
// after it, and the run is closed in the results.
TEST(ActionsRunTest, UnknownLinkEndsTheRunWhenTheActionFires) {
    NetworkRun run(twoHosts() + actions(R"(<DisableLink name="L9" time="0.001"/>)"));
    run.send(0.0, "H1.P1", 46, "F1", "H2.P1");
    run.send(0.002, "H1.P1", 46, "F2", "H2.P1");
    EXPECT_EQ(messageOf([&] { run.run(0.01); }), "The system model does not contain any Link named L9\n");
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_EQ(run.received[0].frame, "F1");
    EXPECT_EQ(run.jobs("H1.P1.EI.Tx").size(), 1u);
    EXPECT_EQ(run.results().count("select count(*) from run_info where end_time is not null"), 1);
}

struct LoadCase {
    const char* label;
    const char* section;
    const char* message;
};

TEST(ActionsRunTest, SectionErrors) {
    const LoadCase cases[] = {
        {"other element", R"(<Actions><DisableLink name="L1" time="1"/><EnableLink name="L1"/></Actions>)",
         "Encountered an Actions elmement with an invalid sub element: EnableLink"},
        {"other attribute", R"(<Actions><DisableLink name="L1" time="1" at="2"/></Actions>)",
         "Encountered a DisableLink elmement with an invalid attribute: at"},
        {"comments and text", "<Actions><!-- none -->text<DisableLink name=\"L1\" time=\"1\"/></Actions>", ""},
        {"empty", "<Actions/>", ""},
        {"an unknown link loads", R"(<Actions><DisableLink name="L9" time="1"/></Actions>)", ""},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string path = dir.write("actions.orvo", "<Network version=\"40\">" + twoHosts() + c.section + "</Network>");
        EXPECT_EQ(modelLoadError(path), c.message);
        EngineContext::destroy();
    }
}

// Mangled sections are read, activated and fired: each step ends in success, an engine error
// or the conversion's own error, never in a crash.
TEST(ActionsRunTest, MangledSectionsEndInSuccessOrAnError) {
    const std::string seed =
        R"(<Actions><DisableLink name="L1" time="0.001"/><DisableLink name="L1" randomTime="true"/></Actions>)";
    const char* const chunks[] = {" time=\"nan\"", " time=\"-1\"", " time=\"1e400\"", " time=\"\"",
                                  " randomTime=\"true\"", " name=\"%s%n\"", " name=\"L1\"", "<DisableLink/>",
                                  "<Other/>", "<!--c-->", "\xc3\xa9", "&amp;", " x=\"1\""};
    const char bytes[] = {'<', '>', '/', '=', '"', ' ', '%', '0', '.', '-', 'e', '\0', '\xff'};
    TempDir dir;
    const std::string path = dir.write("links.orvo", "<Network version=\"40\">" + twoHosts() + "</Network>");
    // Raw outputs of a fixed-seed generator, which the standard fixes: every run sees the same cases.
    std::mt19937 random(0xac7);
    auto below = [&](std::size_t bound) { return bound == 0 ? std::size_t{0} : random() % bound; };
    for (int i = 0; i < 600; ++i) {
        std::string text = seed;
        for (std::size_t n = 1 + below(3); n > 0; --n) {
            switch (below(4)) {
                case 0: text[below(text.size())] ^= static_cast<char>(1u << below(8)); break;
                case 1: text.insert(below(text.size() + 1), 1, bytes[below(std::size(bytes))]); break;
                case 2: text.insert(below(text.size() + 1), chunks[below(std::size(chunks))]); break;
                default: text.erase(below(text.size()), 1 + below(8)); break;
            }
        }
        SCOPED_TRACE(text);
        ASSERT_EQ(modelLoadError(path), "");
        const EthernetLinkManager& links = EngineContext::instance().systemModel().ethernetLinks();
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size());
        ActionsManager manager;
        try {
            manager.createActions(document.document_element(), path, links);
            manager.activate(0.01, EngineContext::instance().randomGenerator());
            for (const auto& action : manager.actions()) action->onTerminate(0.002);
        } catch (const Exception& e) {
            EXPECT_FALSE(e.message().empty() || e.function().empty());
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        EngineContext::destroy();
    }
}

// Through the host operations with a switch on the way: the IPDU timer's samples stop at the
// cut, the switch still forwards to the cut port, and every frame it loses there is a drop.
TEST(ActionsRunTest, CutBehindASwitchStopsTheSamplesAndShowsTheDrops) {
    TempDir dir;
    const std::string database = dir.file("results.db");
    const std::string path = std::string(NETSIM_TEST_DATA) + "/link-cut.orvo";
    ASSERT_TRUE(host::readFile(path.c_str(), database.c_str(), 1, false, 1, 1));
    host::startSimulation(0.01);
    EXPECT_EQ(host::getSimulationInfo().droppedFrames, 5);

    ResultsFile results(database);
    // Producer 2 us, interface 2 us, two hops of 6.72 us + 1 ns, 3 us ingress, 10 ns fabric.
    auto latencies = results.rows("select latency_time from latency order by rowid");
    ASSERT_EQ(latencies.size(), 5u);
    for (const Row& row : latencies) EXPECT_NEAR(std::get<double>(row[0]), 0.020452, 1e-9 * 1000);
    auto drops = results.rows(
        "select r.name, d.flow_name, d.reason, d.dropped_time from dropped_frame_stat d "
        "join active_resource r on r.id = d.active_resource_id order by d.rowid");
    ASSERT_EQ(drops.size(), 5u);
    for (std::size_t k = 0; k < drops.size(); ++k)
        expectDrop(drops[k], "SW.B.EI.Tx", "SpeedFrame", 0.005020451 + 0.001 * static_cast<double>(k));
    EXPECT_EQ(results.rows("select message_text from message"),
              std::vector<Row>{{text("t =   4.5 ms: Link 'LB' disconnected from 'SW.B' and 'B.P1'")}});
    // The cut port still sends every frame, into nothing.
    EXPECT_EQ(results.rows("select p.frame_count from port_stat p join active_resource r on r.id = "
                           "p.active_resource_id where r.name = 'SW.B.EI.Tx'"),
              std::vector<Row>{{integer(10)}});
    EXPECT_EQ(results.count("select count(*) from job j join active_resource r on r.id = j.active_resource_id "
                            "where r.name = 'B.P1.II.Rx'"),
              5);
}

}  // namespace
}  // namespace netsim::test
