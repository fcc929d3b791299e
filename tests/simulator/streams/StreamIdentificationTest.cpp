/*
 * Tests stream identification by building TsnStreamIdEntry objects for the null,
 * source-MAC-and-VLAN, flow and IP methods and adding them to a StreamIdentificationList for one
 * direction of a port. The tests then check which frames identify() maps to a stream, given the
 * VID offered alongside each frame. The fixture takes every frame from its own FramePool and keeps
 * a pointer to it, so frames stay alive across the identify() calls and are released together at
 * teardown. Each list counts identified frames into a FrerCounterSet named after its port, both
 * per direction and per stream. The last test covers StreamIdentityTable: automatic entries,
 * lookup by handle and its error, and init() filling parameters from a FlowIdentity.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/streams/FrerCounter.h"
#include "simulator/streams/StreamIdentificationList.h"
#include "simulator/streams/StreamIdentityTable.h"

namespace netsim::test {
namespace {

// kTarget is the destination and kSource the source of most frames; kOther differs from both, so
// matching on the wrong address field shows up as a miss.
const MacAddress kTarget({0x02, 0, 0, 0, 0, 0x02});
const MacAddress kSource({0x02, 0, 0, 0, 0, 0x01});
const MacAddress kOther({0x02, 0, 0, 0, 0, 0x09});

class IdentificationTest : public ::testing::Test {
protected:
    // Every frame made by frame() is released here, after all of a test's identify() calls are
    // done with it.
    ~IdentificationTest() override {
        for (EthernetFrame* frame : frames_) frame->release();
    }
    // A frame of the flow; tagVid < 0 leaves it untagged.
    EthernetFrame& frame(const std::string& flow, const MacAddress& source, const MacAddress& target, int tagVid) {
        EthernetFrame* made = pool_.create(pool_.names(flow), 6, source, target, 0x0800, 8 * 46);
        // A tagVid of 0 still adds a tag, and the priority-tagged cases rely on this: a tag with
        // VID 0 matches, a tag with VID 3 does not.
        if (tagVid >= 0) made->setVlanTag(static_cast<uint16_t>(tagVid), 5);
        frames_.push_back(made);
        return *made;
    }

    FramePool pool_;
    std::vector<EthernetFrame*> frames_;
};

// Empty handle. By the cases below, the null method compares its address with the frame's
// destination, never its source.
std::unique_ptr<TsnStreamIdEntry> nullEntry(const MacAddress& address, int32_t mode, uint16_t vid) {
    return std::make_unique<TsnStreamIdEntry>(
        "", kNullStreamIdentification, std::make_unique<NullStreamIdentificationParameters>(address, mode, vid));
}
// By the cases below, this method compares its address with the frame's source address and its VID
// with the VID offered to identify().
std::unique_ptr<TsnStreamIdEntry> sourceEntry(const MacAddress& address, int32_t mode, uint16_t vid) {
    return std::make_unique<TsnStreamIdEntry>("", kSourceMacAndVlanStreamIdentification,
                                              std::make_unique<SourceMacAndVlanStreamIdentificationParameters>(
                                                  address, mode, vid));
}
// The handle names the flow to match; an empty handle matches frames of every flow.
std::unique_ptr<TsnStreamIdEntry> flowEntry(const std::string& handle) {
    return std::make_unique<TsnStreamIdEntry>(handle, kFlowIdentification,
                                              std::make_unique<OrvoFlowIdentificationParameters>());
}

// entry is a plain function pointer, and captureless lambdas convert to it, so each case builds a
// fresh entry. offeredVid is passed to identify() apart from the frame's own tag, which is why an
// entry with VID 0 still matches a frame offered with VID 7.
struct MatchCase {
    const char* label;
    std::unique_ptr<TsnStreamIdEntry> (*entry)();
    MacAddress source, target;
    int tagVid;
    uint16_t offeredVid;
    bool matches;
};

TEST_F(IdentificationTest, EachMethodMatchesAndMisses) {
    const MatchCase cases[] = {
        {"Null: address, any VLAN", [] { return nullEntry(kTarget, kAllFrames, 0); }, kSource, kTarget, -1, 7, true},
        {"Null: other address", [] { return nullEntry(kTarget, kAllFrames, 0); }, kSource, kOther, -1, 1, false},
        {"Null: source address does not count", [] { return nullEntry(kSource, kAllFrames, 0); }, kSource, kTarget,
         -1, 1, false},
        {"Null: its VLAN", [] { return nullEntry(kTarget, kAllFrames, 5); }, kSource, kTarget, 5, 5, true},
        {"Null: another VLAN", [] { return nullEntry(kTarget, kAllFrames, 5); }, kSource, kTarget, 5, 6, false},
        {"Null: tagged only, tagged", [] { return nullEntry(kTarget, kTaggedOnly, 0); }, kSource, kTarget, 3, 3, true},
        {"Null: tagged only, untagged", [] { return nullEntry(kTarget, kTaggedOnly, 0); }, kSource, kTarget, -1, 3,
         false},
        {"Null: priority, untagged", [] { return nullEntry(kTarget, kPriorityTagged, 0); }, kSource, kTarget, -1, 1,
         true},
        {"Null: priority, VID 0", [] { return nullEntry(kTarget, kPriorityTagged, 0); }, kSource, kTarget, 0, 1, true},
        {"Null: priority, VID 3", [] { return nullEntry(kTarget, kPriorityTagged, 0); }, kSource, kTarget, 3, 3, false},
        {"Null: no address given", [] { return nullEntry(MacAddress(), kAllFrames, 0); }, kSource, kTarget, -1, 1,
         false},
        {"Source: address and VLAN", [] { return sourceEntry(kSource, kAllFrames, 2); }, kSource, kTarget, 2, 2, true},
        {"Source: other address", [] { return sourceEntry(kSource, kAllFrames, 0); }, kOther, kTarget, -1, 1, false},
        {"Source: another VLAN", [] { return sourceEntry(kSource, kAllFrames, 2); }, kSource, kTarget, 3, 3, false},
        {"Source: tagged only", [] { return sourceEntry(kSource, kTaggedOnly, 0); }, kSource, kTarget, -1, 1, false},
        {"flow: its flow", [] { return flowEntry("F1"); }, kSource, kTarget, -1, 1, true},
        {"flow: another flow", [] { return flowEntry("F2"); }, kSource, kTarget, -1, 1, false},
        {"flow: no handle, every flow", [] { return flowEntry(""); }, kOther, kOther, 9, 9, true},
        {"IP: matches nothing",
         [] {
             // The handle "F1" matches the frame's flow, yet the IP method still identifies
             // nothing.
             return std::make_unique<TsnStreamIdEntry>("F1", kIpStreamIdentification,
                                                       std::make_unique<IpStreamIdentificationParameters>());
         },
         kSource, kTarget, -1, 1, false},
    };
    // Each case gets its own counters and list, so no count or kept answer carries from one case
    // to the next.
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.label);
        // entry is declared before the list, so it is destroyed after the list that refers to it.
        std::unique_ptr<TsnStreamIdEntry> entry = c.entry();
        FrerCounterSet counters("SW1.P1");
        StreamIdentificationList list(counters, StreamIdentificationList::Direction::Input);
        list.add(*entry);
        const FrameNames* stream = list.identify(1.0, frame("F1", c.source, c.target, c.tagVid), c.offeredVid);
        EXPECT_EQ(stream != nullptr, c.matches);
        if (stream != nullptr) {
            EXPECT_EQ(stream->name, "F1");  // the producing flow, whatever the entry's handle
        }
    }
}

// The first matching entry wins; both counters of the direction count each identified frame,
// named after the port, the counter and the stream.
TEST_F(IdentificationTest, FirstMatchCountsOnItsPortAndStream) {
    // The table owns the entries, and add() hands back references that stay valid for the list
    // below.
    StreamIdentityTable table;
    TsnStreamIdEntry& byFlow = table.add(flowEntry("F2"));
    TsnStreamIdEntry& byTarget = table.add(nullEntry(kTarget, kAllFrames, 0));
    FrerCounterSet counters("SW1.P2");
    StreamIdentificationList output(counters, StreamIdentificationList::Direction::Output);
    output.add(byFlow);
    output.add(byTarget);

    // Trace: at 0.5 byFlow ("F2") misses F1 and byTarget matches. At 0.75 byFlow matches F2 before
    // the address is checked. At 1.5 it is F1 through byTarget again. At 2.0 F3 to kOther matches
    // neither.
    EXPECT_NE(output.identify(0.5, frame("F1", kSource, kTarget, -1), 1), nullptr);
    EXPECT_NE(output.identify(0.75, frame("F2", kSource, kOther, -1), 1), nullptr);
    EXPECT_NE(output.identify(1.5, frame("F1", kSource, kTarget, -1), 1), nullptr);
    EXPECT_EQ(output.identify(2.0, frame("F3", kSource, kOther, -1), 1), nullptr);

    // Only the three identified frames count, so lastTime is 1.5: the unidentified frame at 2.0
    // leaves the counter alone.
    const FrerCounter* port = counters.find("tsnCpSidOutputPackets");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->name, "SW1.P2.tsnCpSidOutputPackets");
    EXPECT_EQ(port->count, 3u);
    EXPECT_DOUBLE_EQ(port->lastTime, 1.5);
    const FrerCounter* f1 = counters.find("tsnCpsSidOutputPackets", "F1");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->name, "SW1.P2.tsnCpsSidOutputPackets<F1>");
    EXPECT_EQ(f1->count, 2u);
    EXPECT_EQ(counters.find("tsnCpsSidOutputPackets", "F2")->count, 1u);
    EXPECT_EQ(counters.find("tsnCpsSidOutputPackets", "F3"), nullptr);
    // An Output list creates only output counters.
    EXPECT_EQ(counters.find("tsnCpSidInputPackets"), nullptr);
}

// What was worked out for a flow's first frame holds only for frames that look the same: a
// frame of that flow with other addresses or another tag is worked out again.
TEST_F(IdentificationTest, AnswerKeptPerFlowIsCheckedAgainstEachFrame) {
    std::unique_ptr<TsnStreamIdEntry> entry = nullEntry(kTarget, kTaggedOnly, 4);
    FrerCounterSet counters("H1.P1");
    StreamIdentificationList input(counters, StreamIdentificationList::Direction::Input);
    input.add(*entry);
    // The kept answer for F1 is checked against each frame. Untagged, another destination and
    // offered VID 5 each miss, and only the two frames that look like the first are counted.
    EXPECT_NE(input.identify(0.0, frame("F1", kSource, kTarget, 4), 4), nullptr);
    EXPECT_EQ(input.identify(0.0, frame("F1", kSource, kTarget, -1), 4), nullptr);
    EXPECT_EQ(input.identify(0.0, frame("F1", kSource, kOther, 4), 4), nullptr);
    EXPECT_EQ(input.identify(0.0, frame("F1", kSource, kTarget, 4), 5), nullptr);
    EXPECT_NE(input.identify(0.0, frame("F1", kSource, kTarget, 4), 4), nullptr);
    EXPECT_EQ(counters.find("tsnCpsSidInputPackets", "F1")->count, 2u);
}

// Automatic entries are filled from their flow only while their address is unset.
TEST(StreamIdentityTableTest, AutomaticEntriesAndLookups) {
    StreamIdentityTable table;
    table.add(flowEntry("F1"));
    // automaticEntry creates the entry on first use and returns that same one afterwards. The
    // table therefore holds two entries, and adding P1 twice leaves P1 listed once.
    TsnStreamIdEntry& automatic = table.automaticEntry("F2");
    automatic.addInFacingOutputPort("P1");
    table.automaticEntry("F2").addOutFacingInputPort("P2");
    table.automaticEntry("F2").addInFacingOutputPort("P1");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(automatic.inFacingOutputPorts(), std::vector<std::string>{"P1"});
    EXPECT_EQ(automatic.outFacingInputPorts(), std::vector<std::string>{"P2"});
    EXPECT_EQ(&table.findTsnStreamIdEntry("F2"), &automatic);
    // A handle holding "%s" appears in the message exactly as written.
    try {
        table.findTsnStreamIdEntry("F%s");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No entry found corresponding to stream_handle = 'F%s'");
    }

    // The second field is the one init() takes as the source address, and the mode and VID are
    // taken from the flow as well.
    FlowIdentity flow{kTarget, kSource, kTaggedOnly, 7};
    // The address is unset, so init() fills all three fields from the flow.
    SourceMacAndVlanStreamIdentificationParameters fresh(MacAddress(), kAllFrames, 0);
    fresh.init(flow);
    EXPECT_EQ(fresh.macAddress(), kSource);
    EXPECT_EQ(fresh.taggedMode(), kTaggedOnly);
    EXPECT_EQ(fresh.vid(), 7);
    // The address is already set, so init() leaves the address and the VID 0 as they were.
    NullStreamIdentificationParameters given(kOther, kAllFrames, 0);
    given.init(flow);
    EXPECT_EQ(given.macAddress(), kOther);
    EXPECT_EQ(given.vid(), 0);
}

}  // namespace
}  // namespace netsim::test
