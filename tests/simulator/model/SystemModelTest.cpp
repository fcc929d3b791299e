/*
 * Tests loading a system model file and the lookups and run behaviour around it. A table of file
 * contents with the error each should raise drives a parameterized test: each case writes the
 * file, or leaves it absent, loads it into a fresh EngineContext's model and checks either success
 * or the exception's message, function and position. Further tests check that load seeds the
 * random generator only when none exists, the order in which device and node lookups search the
 * registries and how they fail, and that a run reports a Routing Module time as not simulated.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestFiles.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {
namespace {

// One message is shared by a version that differs from 40 and one that does not parse as a number.
const char* const kVersionMessage =
    "The Network element attribute 'version' differ from 40: This version of ORVO Simulator can only read RERURU "
    "v40 files";

struct LoadCase {
    const char* label;
    const char* content;  // null: the file does not exist
    std::string message;  // empty: the load succeeds; "@" stands for the file's path
    const char* function;
    // Paired with function; both are left empty or zero when the load succeeds.
    int line;
};

class SystemModelLoadTest : public ::testing::TestWithParam<LoadCase> {
protected:
    // Destroys the context renew() created, so the next case starts from none.
    void TearDown() override { EngineContext::destroy(); }
    TempDir dir_;
};

TEST_P(SystemModelLoadTest, VersionAndSections) {
    const LoadCase& c = GetParam();
    // With no content the path names a file never written, which is how the missing-file case is
    // made.
    std::string path = c.content != nullptr ? dir_.write("model.orvo", c.content) : dir_.file("absent.orvo");
    std::string expected = c.message;
    // Replaces only the first '@', so "Unable to read file '@'" becomes the temporary file's path.
    if (auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
    OrvoSystemModel& model = EngineContext::renew().systemModel();
    try {
        model.load(path);
        EXPECT_TRUE(expected.empty()) << "load succeeded, expected: " << expected;
        EXPECT_EQ(model.topologyFileName(), path);
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), expected);
        EXPECT_EQ(e.function(), c.function);
        EXPECT_EQ(e.line(), c.line);
        // The source file is checked only for errors raised by OrvoSystemModel's own functions;
        // rfind at 0 is a prefix test.
        if (std::string(c.function).rfind("OrvoSystemModel::", 0) == 0) {
            EXPECT_EQ(e.file(), "simulator/OrvoSystemModel");
        }
    }
}

// Labels become test names, so each must be unique. The cases show that 0x28, which is 40, is
// accepted; a missing attribute and a misnamed root element give the same message; malformed XML
// fails like a missing file; empty and unknown sections pass; the last section of a repeated name
// replaces the earlier ones; and Timer rejects a misspelt attribute with the file's path in front.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemModelLoadTest,
    ::testing::Values(
        LoadCase{"version40", R"(<Network version="40"/>)", "", "", 0},
        LoadCase{"hexVersion", R"(<Network version="0x28"/>)", "", "", 0},
        LoadCase{"version39", R"(<Network version="39"/>)", kVersionMessage,
                 "OrvoSystemModel::validateZavuRivVersion", 456},
        LoadCase{"textVersion", R"(<Network version="forty"/>)", kVersionMessage,
                 "OrvoSystemModel::validateZavuRivVersion", 456},
        LoadCase{"noVersion", R"(<Network/>)", "The Network element must define attribute 'version'",
                 "OrvoSystemModel::validateZavuRivVersion", 440},
        LoadCase{"noNetwork", R"(<Netwerk version="40"/>)", "The Network element must define attribute 'version'",
                 "OrvoSystemModel::validateZavuRivVersion", 440},
        LoadCase{"notXml", "<Network version=\"40\">", "Unable to read file '@'", "OrvoSystemModel::openOrvoFile",
                 141},
        LoadCase{"missingFile", nullptr, "Unable to read file '@'", "OrvoSystemModel::openOrvoFile", 141},
        LoadCase{"emptySectionsAreFine", R"(<Network version="40"><Hosts/><Switches></Switches><Timers/></Network>)",
                 "", "", 0},
        // Build order, not document order: NR links come before Ethernet flows and actions.
        LoadCase{"fixedBuildOrder",
                 R"(<Network version="40"><Actions><A/></Actions><EthernetFrames><F/></EthernetFrames><NewRadioLinks><B/></NewRadioLinks></Network>)",
                 "Encountered a Link element with a name attribute that is undefined", "LinkManager::validateLink", 0},
        LoadCase{"laterSectionOfOneNameWins",
                 R"(<Network version="40"><NewRadioLinks><B/></NewRadioLinks><NewRadioLinks/></Network>)", "", "", 0},
        LoadCase{"laterSectionOfOneNameWinsAgain",
                 R"(<Network version="40"><NewRadioLinks/><NewRadioLinks><B/></NewRadioLinks></Network>)",
                 "Encountered a Link element with a name attribute that is undefined", "LinkManager::validateLink", 0},
        LoadCase{"unknownSectionsAreIgnored", R"(<Network version="40"><Hostz><H/></Hostz></Network>)", "", "", 0},
        // Timers are built last and look up the devices their points name.
        LoadCase{"timerOnUnknownDevice",
                 R"(<Network version="40"><Timers><Timer name="T" object="f" start="ECU1.Eth0" stop="ECU2.Eth0"/></Timers></Network>)",
                 "No device with name 'ECU1'", "OrvoSystemModel::findDeviceWithName", 399},
        LoadCase{"timerWithUnknownAttribute",
                 R"(<Network version="40"><Timers><Timer name="T" object="f" strat="ECU1.Eth0"/></Timers></Network>)",
                 "@: element 'Timer', attribute 'strat': not a valid attribute", "Timer::Timer", 46}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace netsim::test

namespace netsim::test {
namespace {

TEST(SystemModelSeedTest, LoadSeedsTheGeneratorOnlyWhenThereIsNone) {
    TempDir dir;
    std::string path = dir.write("model.orvo", R"(<Network version="40"/>)");
    EngineContext& context = EngineContext::renew();
    // The new context has no generator yet, so load creates one with seed 77.
    context.systemModel().load(path, 77);
    EXPECT_EQ(context.randomGenerator().seed(), 77u);
    EngineContext& seeded = EngineContext::renew();
    seeded.createRandomGenerator(5);
    // This context already has a generator seeded with 5, so load's 77 is ignored.
    seeded.systemModel().load(path, 77);
    EXPECT_EQ(seeded.randomGenerator().seed(), 5u);
    EngineContext::destroy();
}

// Until the device sections are built, the lookups are fed through the registries.
TEST(SystemModelLookupTest, SearchOrdersAndFailures) {
    EngineContext::renew();
    OrvoSystemModel model;
    // Components share names across registries, so which object each lookup returns shows its
    // search order.
    Component host("X"), switchX("X"), sensorY("Y"), switchY("Y"), station("Z"), sensorZ("Z");
    Component switchB("B"), busB("B"), busS("S"), sensorS("S");
    auto& r = model.registries();
    r.switches = {&switchX, &switchY, &switchB};
    r.hosts = {&host};
    r.sensors = {&sensorY, &sensorZ, &sensorS};
    r.baseStations = {&station};
    r.canBuses = {&busB};
    r.linBuses = {&busS};

    EXPECT_EQ(&model.findDeviceWithName("X"), &host);
    // For devices, sensors are searched before switches, yet for nodes Y below resolves to the
    // switch, so the two lookups differ.
    EXPECT_EQ(&model.findDeviceWithName("Y"), &sensorY);
    // A base station wins over a sensor with the same name.
    EXPECT_EQ(&model.findDeviceWithName("Z"), &station);
    EXPECT_EQ(&model.findNodeWithName("B"), &switchB);  // devices before buses
    EXPECT_EQ(&model.findNodeWithName("S"), &busS);     // sensors come last among nodes
    EXPECT_EQ(&model.findNodeWithName("Y"), &switchY);

    struct Case {
        std::function<void()> lookup;
        const char* message;
        const char* function;
        int line;
    } cases[] = {
        {[&] { model.findDeviceWithName("B2"); }, "No device with name 'B2'", "OrvoSystemModel::findDeviceWithName",
         399},
        {[&] { model.findNodeWithName("Q"); }, "No device with name 'Q'", "OrvoSystemModel::findNodeWithName", 377},
        {[&] { model.findEthernetFlow("f"); }, "No registered Ethernet flow with name 'f'",
         "OrvoSystemModel::findEthernetFlow", 82},
        {[&] { model.findIpFlow("u"); }, "Unable to locate IP flow with name 'u'", "OrvoSystemModel::findIpFlow", 89},
    };
    for (const Case& c : cases) {
        try {
            c.lookup();
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.function(), c.function);
            EXPECT_EQ(e.line(), c.line);
        }
    }
    EngineContext::destroy();
}

// The PDU router's work is charged to no CPU, so a "Routing Module" time acts on nothing: the run
// says so once for each host that gives one greater than 0, as a warning (type 2).
TEST(SystemModelRunTest, ARoutingModuleTimeIsReportedAsNotSimulated) {
    NetworkRun run(R"(<Hosts>
        <Host name="H1"><SoftwareComponents><SoftwareComponent name="Routing Module" executionTime="5e-6"/>
                                            <SoftwareComponent name="IP Stack" executionTime="1e-6"/></SoftwareComponents></Host>
        <Host name="H2"><SoftwareComponents><SoftwareComponent name="Routing Module" executionTime="0"/></SoftwareComponents></Host>
        <Host name="H3"/></Hosts>)");
    // H1's Routing Module time of 5e-6 yields the warning; H2's 0 and H3, which has none, yield
    // nothing, and the IP Stack time adds no message.
    run.run(0.001);
    // Reads every message row in insertion order, so exactly one row proves each other host and
    // component added nothing.
    EXPECT_EQ(run.results().rows("select type, message_text from message order by rowid"),
              (std::vector<Row>{{int64_t{2}, std::string("Host 'H1': the execution time of its \"Routing Module\" is not "
                                                         "simulated: the PDU router takes no CPU time")}}));
}

}  // namespace
}  // namespace netsim::test
