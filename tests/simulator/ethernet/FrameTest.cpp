/*
 * Checks EthernetFrame as FramePool builds it: length with padding, the field list in wire order,
 * VLAN and redundancy tag insertion and removal, copying, and reuse of released frames. The
 * fixture's make creates frames with fixed addresses, EtherType 0x0800 and a payload given in
 * bits. kinds flattens the field display names so a whole layout can be compared as one string.
 * Each test releases every frame it creates back to the pool.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"

namespace netsim::test {
namespace {

class FrameTest : public ::testing::Test {
protected:
    EthernetFrame* make(uint64_t payloadBits) {
        return pool_.create(pool_.names("F1"), 6, MacAddress({0, 1, 2, 3, 4, 5}), MacAddress::broadcast(), 0x0800,
                            payloadBits);
    }
    std::string kinds(const EthernetFrame& frame) {
        std::string text;
        // Each name ends in ';', the last one included, and the expected strings mirror that.
        for (std::size_t i = 0; i < frame.fieldCount(); ++i) text += std::string(frame.field(i).displayName()) + ";";
        return text;
    }
    FramePool pool_;
};

struct LengthCase {
    const char* label;
    uint64_t payloadBits;
    uint32_t untagged;
    uint32_t tagged;
    uint32_t untaggedAgain;
};

// Minimum size is kept by padding, which a tag eats into and gives back.
TEST_F(FrameTest, LengthsWithAndWithoutVlanTag) {
    // Header and FCS add 18 bytes, and a frame is padded to at least 64: 10 bytes gives 64, 45
    // gives 63 padded to 64, and 100 gives 118. A 4-byte tag uses up padding first: 45 + 22 = 67
    // needs none, while 10 + 22 = 32 is still padded to 64. 81 bits round up to 11 bytes.
    const LengthCase cases[] = {
        {"10-byte payload", 80, 64, 64, 64},     {"45-byte payload", 360, 64, 67, 64},
        {"46-byte payload", 368, 64, 68, 64},    {"100-byte payload", 800, 118, 122, 118},
        {"81-bit payload rounds up", 81, 64, 64, 64}, {"1500-byte payload", 12000, 1518, 1522, 1518},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.label);
        EthernetFrame* frame = make(c.payloadBits);
        EXPECT_EQ(frame->length(), c.untagged);
        frame->setVlanTag(5, 3);
        EXPECT_EQ(frame->length(), c.tagged);
        EXPECT_TRUE(frame->isTagged());
        // Removing the tag gives its 4 bytes back to padding wherever the frame would drop below
        // 64.
        frame->removeVlanTag();
        EXPECT_EQ(frame->length(), c.untaggedAgain);
        EXPECT_FALSE(frame->isTagged());
        frame->release();
    }
}

TEST_F(FrameTest, FieldsInWireOrderAndPaddingOnlyForShortPayloads) {
    EthernetFrame* small = make(8 * 10);
    EXPECT_EQ(kinds(*small), "Target MAC Address;Source MAC Address;EtherType / Length;Unknown Frame;Padding;FCS;");
    // Padding fills the 10-byte payload up to 46 bytes, which is 36.
    EXPECT_EQ(small->field(4).value, 36u);
    EthernetFrame* exact = make(8 * 46);
    EXPECT_EQ(kinds(*exact), "Target MAC Address;Source MAC Address;EtherType / Length;Unknown Frame;FCS;");
    EXPECT_EQ(exact->etherType(), 0x0800);
    EXPECT_EQ(exact->sourceMacAddress().toString(), "00:01:02:03:04:05");
    EXPECT_EQ(exact->targetMacAddress().toString(), "ff:ff:ff:ff:ff:ff");
    // Frame numbers rise by one for each frame the pool creates.
    EXPECT_EQ(small->frameNumber() + 1, exact->frameNumber());
    small->release();
    exact->release();
}

TEST_F(FrameTest, RetaggingChangesPriorityAndVidButNotLength) {
    EthernetFrame* frame = make(8 * 100);
    frame->setVlanTag(10, 2);
    // The second setVlanTag replaces the first tag, so the length is 118 + 4, counted once.
    frame->setVlanTag(20, 7);
    EXPECT_EQ(frame->length(), 122u);
    EXPECT_EQ(frame->vid(), 20);
    EXPECT_EQ(frame->pcp(), 7);
    EXPECT_EQ(frame->etherType(), 0x0800);  // read past the tag
    frame->removeVlanTag();
    // vid on an untagged frame throws Exception; reaching the next line means it did not throw.
    try {
        frame->vid();
        ADD_FAILURE() << "an untagged frame has no VID";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "No vlan identifier found in Ethernet frame");
    }
    frame->release();
}

// A redundancy tag stands ahead of the VLAN tag; the VLAN tag operations must find the tag
// where it is rather than at the third position.
TEST_F(FrameTest, RedundancyTagAheadOfVlanTag) {
    EthernetFrame* frame = make(8 * 100);
    frame->setVlanTag(10, 2);
    frame->setRedundancyTag(76);
    frame->setRedundancyTag(77);  // rewrites the number, does not add a second tag
    // 122 with the VLAN tag plus 6 for the redundancy tag, whose three fields follow the source
    // MAC in the list below.
    EXPECT_EQ(frame->length(), 128u);
    EXPECT_EQ(kinds(*frame), "Target MAC Address;Source MAC Address;EtherType / Length;Reserved;Sequence Number;"
                             "Q-Tag;EtherType / Length;Unknown Frame;FCS;");
    frame->setVlanTag(11, 3);  // overwrites, does not add a second tag
    EXPECT_EQ(frame->length(), 128u);
    EXPECT_EQ(frame->vid(), 11);
    frame->removeVlanTag();
    EXPECT_FALSE(frame->isTagged());
    // Without the VLAN tag the frame is 124 bytes, and the redundancy tag is still in place.
    EXPECT_EQ(frame->length(), 124u);
    // Removal returns the tag's sequence number, here the later value 77.
    EXPECT_EQ(frame->removeRedundancyTag(), std::optional<uint16_t>(77));
    EXPECT_EQ(frame->length(), 118u);
    EXPECT_FALSE(frame->hasRedundancyTag());
    frame->release();
}

TEST_F(FrameTest, RedundancyTagOnAMinimumFrameUsesThePadding) {
    EthernetFrame* frame = make(8 * 10);
    // 10 + 18 = 28 bytes leaves 36 of padding, which absorbs the 6 tag bytes, so the length stays
    // 64.
    frame->setRedundancyTag(0);
    EXPECT_EQ(frame->length(), 64u);
    // A sequence number of 0 still comes back as a value, distinct from nullopt for no tag.
    EXPECT_EQ(frame->removeRedundancyTag(), std::optional<uint16_t>(0));
    EXPECT_EQ(frame->length(), 64u);
    frame->release();
}

// Only the whole three-field group is a redundancy tag: an EtherType of 0xF1C1 alone is not.
TEST_F(FrameTest, LoneRedundancyEtherTypeIsNoTag) {
    EthernetFrame* frame = pool_.create(pool_.names("F1"), 6, MacAddress(), MacAddress(), 0xF1C1, 8 * 50);
    EXPECT_FALSE(frame->hasRedundancyTag());
    EXPECT_EQ(frame->removeRedundancyTag(), std::nullopt);
    // 50 + 18 = 68 bytes needs no padding, and nothing was removed.
    EXPECT_EQ(frame->length(), 68u);
    frame->release();
}

TEST_F(FrameTest, CopyKeepsNumberNameAndFieldsButNotPreemptionMarks) {
    EthernetFrame* frame = make(8 * 100);
    frame->setVlanTag(3, 1);
    frame->markExpress();
    // The copy is a separate frame from the same pool.
    EthernetFrame* copy = pool_.copy(*frame);
    EXPECT_EQ(copy->frameNumber(), frame->frameNumber());
    EXPECT_EQ(copy->name(), "F1");
    EXPECT_EQ(copy->length(), 122u);
    EXPECT_EQ(copy->vid(), 3);
    // Only the original was marked express; the copy starts unmarked.
    EXPECT_FALSE(copy->isExpress());
    copy->removeVlanTag();
    EXPECT_TRUE(frame->isTagged());  // fields are the copy's own
    frame->release();
    copy->release();
}

TEST_F(FrameTest, ReleasedFramesAreReused) {
    EthernetFrame* first = make(80);
    first->release();
    EthernetFrame* second = make(80);
    // The released frame's object is handed out again, and the pool has allocated only one.
    EXPECT_EQ(first, second);
    EXPECT_EQ(pool_.createdCount(), 1u);
    EXPECT_FALSE(second->isTagged());
    second->release();
}

}  // namespace
}  // namespace netsim::test
