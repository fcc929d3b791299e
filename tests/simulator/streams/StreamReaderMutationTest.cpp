/*
 * Feeds damaged stream-service and FRER fragments through the whole load-and-boot path and
 * requires that each case either succeeds or ends in an engine error. Each case picks one seed,
 * lets the seeded mutator damage a copy of its text using the chunk list, and wraps it in a
 * network from the StreamNetwork helpers. Device seeds become children of switch SW1 or host H2.
 * Section seeds become the FRERTables content of the redundant-paths network. Across all cases the
 * names gathered in raisedBy must then cover every listed reader function, showing that the damage
 * got past the markup parser into the stream readers.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "StreamNetwork.h"
#include "TempDir.h"
#include "simulator/ModelLoad.h"
#include "simulator/xml/Mutator.h"

namespace netsim::test {
namespace {

// Device seeds go into streamNetwork as children of SW1 or H2; Section seeds go into the
// FRERTables section built by redundantPaths.
enum class Place { Device, Section };

struct Seed {
    Place place;
    const char* text;
};

// Stream-service children of a switch or a host and "FRERTables" sections, damaged in every
// way the mutator knows; the network around them stays intact so that the damage reaches the
// stream readers.
const Seed kSeeds[] = {
    {Place::Device,
     R"(<StreamIdentities><StreamIdentity method="2" macAddress="02:00:00:00:00:01" vlan="1"><InPort portNumber="1"/>)"
     R"(</StreamIdentity><StreamIdentity method="256" flow="F1" inFacOutputPort="P2" outFacInputPort="P1"/>)"
     R"(</StreamIdentities><FlowMeters><FlowMeter cir="40000000" cbs="3000" eir="0" ebs="0" cf="true" ca="false")"
     R"( doy="false" mafre="true" mafr="false"/></FlowMeters><StreamFilters><StreamFilter streamIdentity="1")"
     R"( flowMeter="1" priority="3" sduSize="1522" blocked="false" blockedEnable="true"/></StreamFilters>)"},
    {Place::Device,
     R"(<StreamFilters><StreamFilter streamIdentity="2"/></StreamFilters><StreamIdentities><StreamIdentity)"
     R"( method="1" macAddress="02:00:00:00:00:02"><InPort portNumber="2"/></StreamIdentity><StreamIdentity)"
     R"( method="1"/></StreamIdentities>)"},
    // Damage elsewhere aside, these fail where the references are resolved and at boot.
    {Place::Device,
     R"(<StreamIdentities><StreamIdentity method="256"/></StreamIdentities><FlowMeters><FlowMeter/>)"
     R"(</FlowMeters><StreamFilters><StreamFilter streamIdentity="1" flowMeter="2"/></StreamFilters>)"},
    {Place::Device, R"(<StreamIdentities><StreamIdentity method="4" outFacInputPort="P1"/></StreamIdentities>)"},
    {Place::Section,
     R"(<FRERTable flow="F1"><FRERSwitch name="SW1"><FRERSwitchInputGeneratePort name="T"/><FRERSwitchOutputPort)"
     R"( name="A"/><FRERSwitchOutputPort name="B"/></FRERSwitch><FRERSwitch name="SW2"><FRERSwitchInputPort)"
     R"( name="A"/><FRERSwitchInputPort name="B"/><FRERSwitchOutputRecoveryTerminatePort name="L")"
     R"( algorithm="Vector" historyLength="16" resetTimeout="0.01"/></FRERSwitch></FRERTable>)"},
    {Place::Section,
     R"(<FRERTable flow="F1"><FRERHost name="T"><FRERHostOutputGeneratePort name="P1"/></FRERHost><FRERHost)"
     R"( name="L"><FRERHostInputRecoveryPort name="P1" algorithm="Match"/></FRERHost><FRERSwitch name="SW2">)"
     R"(<FRERSwitchOutputRecoveryContinuePort name="L"/></FRERSwitch></FRERTable>)"},
};

// Fragments for the mutator to splice in: values at the edge of a range or unresolvable (identity
// 0, meter 9, vid 4095, flow F9, cir nan, doy written True), stray start and end tags, a comment,
// entity references, format specifiers and non-ASCII bytes.
const char* const kChunks[] = {
    "%s", "%n", "\xc3\xa9", " method=\"4\"", " method=\"256\"", " flow=\"\"", " streamIdentity=\"0\"",
    " flowMeter=\"9\"", " cir=\"nan\"", " vlan=\"4095\"", " doy=\"True\"", "<InPort portNumber=\"1\"/>",
    "<InPort/>", "<StreamIdentity method=\"1\"/>", "<FlowMeter/>", "<StreamFilter streamIdentity=\"1\"/>",
    "</StreamIdentities>", "<SequenceRecoveryTable><E port=\"P1\" stream=\"F1\" direction=\"true\"/>"
    "</SequenceRecoveryTable>", "<!--c-->", "&amp;", "&#0;", " algorithm=\"Vector\"", " historyLength=\"1\"",
    " name=\"SW1\"", " flow=\"F9\"", "<FRERSwitchInputPort name=\"T\"/>", "<FRERHost name=\"L\">", "</FRERTable>", "<Table/>",
};

// Every damaged network must load and boot, or end in the engine's error; nothing else.
TEST(StreamReaderMutationTest, DamagedStreamElementsEndInSuccessOrAnEngineError) {
    // Bounded by count, not time, so the sanitizer builds run the same cases.
    constexpr int kCases = 1200;
    // A fixed seed plus a fixed case count gives every build the same sequence of cases, so a
    // failing case number can be rerun.
    Mutator mutator(0x57ea, kChunks);
    TempDir dir;
    // Collected over all cases and checked only after the loop, so one case may cover one function
    // and another case a different one.
    std::set<std::string> raisedBy;
    for (int i = 0; i < kCases; ++i) {
        const Seed& seed = kSeeds[mutator.below(std::size(kSeeds))];
        std::string children = seed.text;
        // Only the copy is damaged; kSeeds keeps its text for later picks.
        mutator.mutate(children);
        std::string network;
        if (seed.place == Place::Section) {
            RedundantPaths paths;
            paths.frerTables = children;
            network = redundantPaths(paths);
        } else {
            // When below(3) returns 0 the fragment goes into H2's host element and the switch gets
            // nothing; otherwise SW1 gets it and H2 gets nothing.
            bool onHost = mutator.below(3) == 0;
            network = streamNetwork(onHost ? "" : children, onHost ? children : "");
        }
        // Every case writes the same file name in dir, wrapped in the same Network version element
        // that the loader reads.
        std::string path = dir.write("network.orvo", "<Network version=\"40\">" + network + "</Network>");
        // Errors raised by the engine are noted in raisedBy by function name rather than failing
        // the test; any other outcome shows up in HasFailure.
        loadAndBootNotingEngineErrors(path, raisedBy);
        // Stops at the first bad case and prints its index and a printable form of the damaged
        // text, so the input can be found from the log.
        ASSERT_FALSE(HasFailure()) << "case " << i << ": " << printable(children);
    }
    // The cases must reach the stream readers' refusals, not just stop at broken markup.
    for (const char* function :
         {"TsnStreamIdEntry::TsnStreamIdEntry", "TsnStreamIdEntry::validateTsnStreamIdIdentificationType",
          "TsnStreamIdEntry::processChildElements", "FlowMeter::FlowMeter", "StreamFilter::StreamFilter",
          "StreamFilterInstanceTable::resolve", "StreamIdentityTable::instantiateStreamIdentificationFunctions",
          "FrerTableManager::createFrerTables", "FrerTableManager::createFrerTable", "FrerTableManager::addPort",
          "RecoveryAlgorithmAttribute::getValueAsUint16", "HistoryLengthAttribute::getValueAsUint32"}) {
        // EXPECT rather than ASSERT, so one run reports every reader function that no case
        // reached.
        EXPECT_TRUE(raisedBy.contains(function)) << function;
    }
}

}  // namespace
}  // namespace netsim::test
