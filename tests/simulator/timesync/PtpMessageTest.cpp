/*
 * Checks the PTP message model in both directions: decoding captured payloads field by field,
 * encoding them back, mapping each message type to a class and layout, and refusing unfamiliar
 * types or payloads that end inside a field. Most cases start from the captured Sync kSync, change
 * its type nibble with withType, and resize it. Refusals are compared by their exact text through
 * decodeError. Damaged payloads go through the same exercisePtpDecode check as the fuzz target.
 * The remaining tests cover messages built for sending, conversion of correction, timestamp and
 * rate values, the dump text, and how frames hold pooled message payloads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/timesync/PtpDecodeExercise.h"
#include "simulator/timesync/PtpMessage.h"
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim::test {
namespace {

// A gPTP Sync as a capture shows it: correction 1.5 ns, clock 001b19fffe000001 port 1,
// sequenceId 0x1234, log interval -3, origin 5.5 s.
const std::vector<uint8_t> kSync = {
    0x10, 0x12, 0x00, 0x2C, 0x00, 0x00, 0x02, 0x08,              // type, version, length, domain, flags
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80, 0x00,              // correctionField
    0x00, 0x00, 0x00, 0x00,                                      // messageTypeSpecific
    0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x01,  // sourcePortIdentity
    0x12, 0x34, 0x00, 0xFD,                                      // sequenceId, control, log interval
    0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x1D, 0xCD, 0x65, 0x00,  // originTimestamp
};

// Takes the octets by value so kSync stays untouched. Only the low nibble of octet 0 is replaced
// and the high nibble is kept, so 0x10 with type 0xB becomes 0x1B.
std::vector<uint8_t> withType(std::vector<uint8_t> octets, uint8_t type) {
    octets[0] = static_cast<uint8_t>((octets[0] & 0xF0) | type);
    return octets;
}

// An empty result means the payload was accepted. Exceptions of any type other than Exception are
// not caught and fail the test.
std::string decodeError(const std::vector<uint8_t>& octets) {
    try {
        PtpMessage::decode(octets);
    } catch (const Exception& e) {
        return e.message();
    }
    return "";
}

// The dump test below shows this correctionField as the wire value 98304, which is 1.5 × 65536.
// Reading it as 1.5e-9 s therefore checks the division by 65536 and by 1e9.
TEST(PtpMessageTest, DecodesEveryHeaderFieldAndEncodesBackTheSameOctets) {
    PtpMessage sync = PtpMessage::decode(kSync);
    const PtpHeader& header = sync.header();
    EXPECT_EQ(sync.messageClass(), PtpMessageClass::Sync);
    EXPECT_EQ(header.majorSdoId, 1);
    EXPECT_EQ(header.messageType, PtpMessageType::Sync);
    EXPECT_EQ(header.minorVersionPTP, 1);
    EXPECT_EQ(header.versionPTP, 2);
    EXPECT_EQ(header.messageLength, 44);
    EXPECT_EQ(header.domainNumber, 0);
    EXPECT_EQ(header.flags, 0x0208);
    EXPECT_DOUBLE_EQ(header.correctionField, 1.5e-9);
    EXPECT_EQ(header.sourcePortIdentity, (PtpPortIdentity{0x001B19FFFE000001, 1}));
    EXPECT_EQ(header.sequenceId, 0x1234);
    EXPECT_EQ(header.logMessageInterval, -3);
    EXPECT_EQ(sync.timestamp(), (PtpTimestamp{5, 500'000'000}));
    EXPECT_FALSE(sync.followUpInformation().has_value());
    EXPECT_EQ(sync.sizeInOctets(), 44u);
    EXPECT_EQ(sync.octets(), kSync);
}

// Every type the model knows, with the class it decodes to and that class's layout. Each
// payload is exactly as long as its class reads, so its octets come back unchanged.
TEST(PtpMessageTest, EachMessageTypeDecodesToItsClass) {
    // octets is the class's full length. The table lists types that share a class, such as 0x1 and
    // 0x2, so the class alone does not identify the type.
    struct Case {
        uint8_t type;
        PtpMessageClass messageClass;
        const char* name;
        const char* body;
        std::size_t octets;
    } const cases[] = {
        {0x0, PtpMessageClass::Sync, "Sync", "PTP Sync Message", 44},
        {0x1, PtpMessageClass::Pdelay_Req, "PTP Message", "PTP Delay_Req Message", 44},
        {0x2, PtpMessageClass::Pdelay_Req, "PTP Message", "PTP Delay_Req Message", 44},
        {0x3, PtpMessageClass::Pdelay_Resp, "PTP Message", "PTP Delay_Resp Message", 54},
        {0x9, PtpMessageClass::Pdelay_Resp, "PTP Message", "PTP Delay_Resp Message", 54},
        {0x8, PtpMessageClass::Follow_Up, "PTP Message", "PTP Follow_Up Message", 44},
        {0xA, PtpMessageClass::Follow_Up, "PTP Message", "PTP Follow_Up Message", 44},
        {0xB, PtpMessageClass::Announce, "PTP Message", "PTP Announce Message", 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::vector<uint8_t> octets = withType(kSync, c.type);
        // Pads or cuts kSync (44 octets) to the class length with 0x5A. Pdelay_Resp types gain 10
        // filler octets and Announce loses 10. Every remaining octet is read, so unreadOctets is 0
        // and the encoding matches the input.
        octets.resize(c.octets, 0x5A);
        PtpMessage message = PtpMessage::decode(octets);
        EXPECT_EQ(message.messageClass(), c.messageClass);
        // The exact type is kept even when two types decode to one class.
        EXPECT_EQ(static_cast<unsigned>(message.messageType()), c.type);
        EXPECT_STREQ(message.displayName(), c.name);
        EXPECT_STREQ(message.bodyName(), c.body);
        EXPECT_EQ(message.sizeInBits(), 8 * c.octets);
        EXPECT_EQ(message.unreadOctets(), 0u);
        EXPECT_EQ(message.octets(), octets);
    }
}

// Both decode to Pdelay_Req, but equality still tells them apart.
TEST(PtpMessageTest, ADelayReqAndAPdelayReqDifferOnlyInTheirType) {
    PtpMessage delayReq = PtpMessage::decode(withType(kSync, 0x1));
    PtpMessage pdelayReq = PtpMessage::decode(withType(kSync, 0x2));
    EXPECT_EQ(delayReq.messageClass(), pdelayReq.messageClass());
    EXPECT_NE(delayReq, pdelayReq);
    // header() gives write access on a non-const message. Once only messageType is aligned the two
    // compare equal, which proves the type is the only difference.
    delayReq.header().messageType = PtpMessageType::Pdelay_Req;
    EXPECT_EQ(delayReq, pdelayReq);
}

// Appending 10 octets to the 44-octet Sync gives the 54 octets a Pdelay_Resp reads.
TEST(PtpMessageTest, APdelayRespCarriesTheRequestingPortAfterItsTimestamp) {
    std::vector<uint8_t> octets = withType(kSync, 0x3);
    // The first eight octets form the clock identity and the last two the port number, both read
    // big-endian into 0xAABBCCDDEEFF1122 and 7.
    const uint8_t requester[] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x00, 0x07};
    octets.insert(octets.end(), std::begin(requester), std::end(requester));
    PtpMessage response = PtpMessage::decode(octets);
    EXPECT_EQ(response.timestamp(), (PtpTimestamp{5, 500'000'000}));
    EXPECT_EQ(response.requestingPortIdentity(), (PtpPortIdentity{0xAABBCCDDEEFF1122, 7}));
    EXPECT_EQ(response.octets(), octets);
}

// Octets the class does not read (an Announce body, a Follow_Up's TLV, Ethernet padding)
// count in the size, so a replayed message keeps its captured length; they encode as zeros.
TEST(PtpMessageTest, UnreadOctetsKeepTheCapturedSize) {
    // unread is the captured length minus what the class reads. For example, 64 − 34 = 30 for the
    // Announce, 76 − 44 = 32 for the Follow_Up and 46 − 44 = 2 for the padded Sync.
    struct Case {
        uint8_t type;
        std::size_t captured;
        std::size_t unread;
    } const cases[] = {
        {0xB, 64, 30},  // an Announce: 30 body octets
        {0x8, 76, 32},  // a gPTP Follow_Up with its information TLV
        {0x0, 46, 2},   // a Sync padded to the minimum Ethernet payload
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::vector<uint8_t> octets = withType(kSync, c.type);
        // The filler 0x77 is non-zero, so the zero tail checked below shows that unread octets are
        // not echoed back.
        octets.resize(c.captured, 0x77);
        PtpMessage message = PtpMessage::decode(octets);
        EXPECT_EQ(message.unreadOctets(), c.unread);
        EXPECT_EQ(message.sizeInOctets(), c.captured);
        std::vector<uint8_t> encoded = message.octets();
        ASSERT_EQ(encoded.size(), c.captured);
        // Every octet except the unread tail must come back as captured.
        EXPECT_EQ(std::vector<uint8_t>(encoded.begin(), encoded.end() - static_cast<long>(c.unread)),
                  std::vector<uint8_t>(octets.begin(), octets.end() - static_cast<long>(c.unread)));
        EXPECT_EQ(std::vector<uint8_t>(encoded.end() - static_cast<long>(c.unread), encoded.end()),
                  std::vector<uint8_t>(c.unread, 0));
    }
}

TEST(PtpMessageTest, UnfamiliarTypesAreRefused) {
    // These are the types not listed in the class table. The expected text uses the same uppercase
    // %X format and ends with a newline, so it must match exactly.
    for (uint8_t type : {0x4, 0x5, 0x6, 0x7, 0xC, 0xD, 0xE, 0xF}) {
        char expected[80];
        std::snprintf(expected, sizeof expected, "Encountered an unfamiliar PTP message with messageType = 0x%X\n",
                      static_cast<unsigned>(type));
        EXPECT_EQ(decodeError(withType(kSync, type)), expected);
    }
    // The type is known from the first octet alone; a one-octet Signaling message is unfamiliar,
    // not short.
    EXPECT_EQ(decodeError({0x1C}), "Encountered an unfamiliar PTP message with messageType = 0xC\n");
}

// A payload that ends inside a field is refused with the field's name, whichever field it is.
TEST(PtpMessageTest, APayloadEndingInsideAFieldIsRefused) {
    // The octet ranges in the messages are inclusive. For example, the 8-octet correctionField is
    // "8 to 15" and a 1-octet field is "33 to 33".
    struct Case {
        uint8_t type;
        std::size_t length;
        std::string message;
    } const cases[] = {
        {0x0, 0, "A PTP message of 0 octets ends inside its field 'majorSdoId' (octets 0 to 0)"},
        {0x0, 1, "A PTP message of 1 octets ends inside its field 'minorVersionPTP' (octets 1 to 1)"},
        {0x0, 15, "A PTP message of 15 octets ends inside its field 'correctionField' (octets 8 to 15)"},
        {0x0, 25, "A PTP message of 25 octets ends inside its field 'sourcePortIdentity' (octets 20 to 29)"},
        {0x0, 33, "A PTP message of 33 octets ends inside its field 'logMessageInterval' (octets 33 to 33)"},
        {0x0, 34, "A PTP message of 34 octets ends inside its field 'originTimestamp.seconds' (octets 34 to 39)"},
        {0x0, 43, "A PTP message of 43 octets ends inside its field 'originTimestamp.nanoseconds' (octets 40 to 43)"},
        {0x8, 39, "A PTP message of 39 octets ends inside its field 'preciseOriginTimestamp.seconds' (octets 34 to 39)"},
        {0x9, 40, "A PTP message of 40 octets ends inside its field 'receiveTimestamp.nanoseconds' (octets 40 to 43)"},
        {0x3, 53, "A PTP message of 53 octets ends inside its field 'requestingPortIdentity' (octets 44 to 53)"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> octets = withType(kSync, c.type);
        // Growing to 60 with zeros first gives the 0x3 case enough octets to cut at 53. Shorter
        // lengths are plain prefixes of kSync.
        octets.resize(60, 0);
        octets.resize(c.length);
        EXPECT_EQ(decodeError(octets), c.message);
    }
    // An Announce needs only its header.
    std::vector<uint8_t> announce = withType(kSync, 0xB);
    // The header is 34 octets (0 to 33), so the Sync's 34-octet case fails at its body instead,
    // while an Announce passes.
    announce.resize(34);
    EXPECT_EQ(decodeError(announce), "");
    announce.resize(33);
    EXPECT_EQ(decodeError(announce),
              "A PTP message of 33 octets ends inside its field 'logMessageInterval' (octets 33 to 33)");
}

// Damaged payloads as captures may hold them: cut, bit-flipped or grown copies of valid
// messages of every class, and random bytes. None may crash or read past its end (the
// sanitizer builds see that); each is refused or decoded consistently.
TEST(PtpMessageTest, DamagedPayloadsAreRefusedOrDecodedConsistently) {
    // The fixed seed makes all 20000 rounds repeat the same payloads on every run.
    std::mt19937 random(24);
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t type : {0x0, 0x3, 0x8, 0xB}) {
        std::vector<uint8_t> octets = withType(kSync, type);
        // Each seed is as long as its class reads, except the Announce, whose last 10 octets go
        // unread.
        octets.resize(type == 0x3 ? 54 : 44, 0x42);
        seeds.push_back(octets);
    }
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> octets = seeds[random() % seeds.size()];
        // The four mutations are: cut to any length from 0 to the full size, flip one bit, grow by
        // 0 to 39 copies of one random octet, or replace everything with 0 to 79 random octets.
        switch (random() % 4) {
        case 0: octets.resize(random() % (octets.size() + 1)); break;
        // The modulo cannot divide by zero here because every mutation starts from a fresh seed of
        // at least 44 octets.
        case 1: octets[random() % octets.size()] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 2: octets.resize(octets.size() + random() % 40, static_cast<uint8_t>(random())); break;
        default:
            octets.resize(random() % 80);
            for (uint8_t& octet : octets) octet = static_cast<uint8_t>(random());
            break;
        }
        // Any inconsistency aborts the whole test binary rather than failing an expectation.
        exercisePtpDecode(octets);
    }
}

// The constructor fills the version and SDO constants but leaves messageLength at 0, even though
// sizeInOctets reports the layout length.
TEST(PtpMessageTest, AMessageMadeForSendingHasTheCreatedHeaderValues) {
    PtpMessage sync(PtpMessageType::Sync);
    const PtpHeader& header = sync.header();
    EXPECT_EQ(header.majorSdoId, 1);
    EXPECT_EQ(header.minorVersionPTP, 1);
    EXPECT_EQ(header.versionPTP, 2);
    EXPECT_EQ(header.messageLength, 0);
    EXPECT_EQ(header.flags, 0);
    EXPECT_EQ(header.correctionField, 0.0);
    EXPECT_EQ(header.sequenceId, 0);
    EXPECT_EQ(header.logMessageInterval, 0);
    // The first two octets carry majorSdoId with the type, then minorVersionPTP with versionPTP,
    // matching the header values checked above.
    EXPECT_EQ(sync.octets()[0], 0x10);
    EXPECT_EQ(sync.octets()[1], 0x12);
    // The follow-up information travels beside the fields and adds nothing to the size.
    EXPECT_EQ(sync.sizeInOctets(), 44u);
    sync.setFollowUpInformation({PtpFollowUpInformation::scaleRate(1e-6), 0, 0.0, 0, 0.25});
    EXPECT_EQ(sync.sizeInOctets(), 44u);
    EXPECT_EQ(sync.octets().size(), 44u);
    // Delay_Resp decodes to the Pdelay_Resp class, so it has that class's 54-octet layout.
    EXPECT_EQ(PtpMessage(PtpMessageType::Announce).sizeInOctets(), 34u);
    EXPECT_EQ(PtpMessage(PtpMessageType::Delay_Resp).sizeInOctets(), 54u);
}

// The wire value is seconds × 1e9 × 65536. For example, 2.5e-6 s is 2500 ns, and 2500 × 65536 =
// 163,840,000. A value of 1e6 s would be about 6.6e19, beyond int64, so it saturates.
TEST(PtpMessageTest, CorrectionFieldIsSecondsInsideAndScaledNanosecondsOnTheWire) {
    struct Case {
        double seconds;
        int64_t wire;
    } const cases[] = {
        {0.0, 0},
        {1e-9, 65536},
        {-1e-9, -65536},
        {2.5e-6, 163'840'000},
        {1.0 / 65536e9, 1},  // the smallest step
        {1e6, std::numeric_limits<int64_t>::max()},  // beyond the field: saturates
        {-1e6, std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ptpCorrectionToWire(c.seconds), c.wire);
        // A default message is encoded and decoded again. The wire values are compared rather than
        // the doubles, because the double that comes back need not be bit-identical.
        PtpMessage sync;
        sync.header().correctionField = c.seconds;
        PtpMessage decoded = PtpMessage::decode(sync.octets());
        EXPECT_EQ(ptpCorrectionToWire(decoded.header().correctionField), c.wire);
    }
    EXPECT_DOUBLE_EQ(ptpCorrectionFromWire(163'840'000), 2.5e-6);
}

// fromSeconds rounds to the nearest nanosecond, so 2.9999999996 carries into {3, 0}. Negative and
// NaN inputs give zero, and very large inputs clamp to kMaxSeconds with 999999999 ns.
TEST(PtpMessageTest, TimestampsAndScaledRatesConvert) {
    EXPECT_EQ(PtpTimestamp::fromSeconds(0.13), (PtpTimestamp{0, 130'000'000}));
    EXPECT_EQ(PtpTimestamp::fromSeconds(5.5), (PtpTimestamp{5, 500'000'000}));
    EXPECT_EQ(PtpTimestamp::fromSeconds(2.0000000019), (PtpTimestamp{2, 2}));
    EXPECT_EQ(PtpTimestamp::fromSeconds(0.259999999), (PtpTimestamp{0, 259'999'999}));
    EXPECT_EQ(PtpTimestamp::fromSeconds(2.9999999996), (PtpTimestamp{3, 0}));
    EXPECT_EQ(PtpTimestamp::fromSeconds(-1.0), (PtpTimestamp{0, 0}));
    EXPECT_EQ(PtpTimestamp::fromSeconds(std::numeric_limits<double>::quiet_NaN()), (PtpTimestamp{0, 0}));
    EXPECT_EQ(PtpTimestamp::fromSeconds(1e300), (PtpTimestamp{PtpTimestamp::kMaxSeconds, 999'999'999}));
    EXPECT_EQ(PtpFollowUpInformation::scaleRate(0.0), 0);
    // 1e-6 × 2^41 is about 2199023.26, and the fraction is dropped. A rate of 1.0 is past the
    // int32 range and saturates.
    EXPECT_EQ(PtpFollowUpInformation::scaleRate(1e-6), 2199023);  // int(1e-6 x 2^41)
    EXPECT_EQ(PtpFollowUpInformation::scaleRate(-1e-6), -2199023);
    EXPECT_EQ(PtpFollowUpInformation::scaleRate(1.0), std::numeric_limits<int32_t>::max());
    PtpFollowUpInformation information;
    information.cumulativeScaledRateOffset = 2199023;
    // rateRatio reverses the scaling as 1 + 2199023 / 2^41, which is about 1.000001.
    EXPECT_NEAR(information.rateRatio(), 1.000001, 1e-12);
}

// The dump prints the correction as the wire integer (98304 = 1.5 ns × 65536) and the flags and
// sequenceId in decimal (0x0208 = 520, 0x1234 = 4660). The body line joins its fields with " | ".
TEST(PtpMessageTest, DumpListsEveryFieldAndJoinsTheBody) {
    EXPECT_EQ(PtpMessage::decode(kSync).dump(),
              "majorSdoId: 1\n"
              "messageType: 0\n"
              "minorVersionPTP: 1\n"
              "versionPTP: 2\n"
              "messageLength: 44\n"
              "domainNumber: 0\n"
              "minorSdoId: 0\n"
              "flags: 520\n"
              "correctionField: 98304\n"
              "messageTypeSpecific: 0\n"
              "sourcePortIdentity: 001b19fffe000001/1\n"
              "sequenceId: 4660\n"
              "controlField: 0\n"
              "logMessageInterval: -3\n"
              "PTP Sync Message: 5 | 500000000\n");
    // An Announce reads no body fields, so its body line has nothing after the colon. rfind picks
    // that last line.
    std::vector<uint8_t> announce = withType(kSync, 0xB);
    announce.resize(64);
    std::string dump = PtpMessage::decode(announce).dump();
    EXPECT_EQ(dump.substr(dump.rfind("PTP")), "PTP Announce Message: \n");
}

// A frame finds its message only through EtherType 0x88F7 and a message payload; the payload
// goes back to its pool when the last frame copy holding it is released.
TEST(PtpMessageTest, FramesCarryPooledMessages) {
    FramePool frames;
    PtpMessagePool messages;
    const FrameNames& names = frames.names("Sync");
    MacAddress source({0, 1, 2, 3, 4, 5});
    MacAddress target({0x01, 0x80, 0xC2, 0, 0, 0x0E});
    // The pool takes the decoded message, and the frame receives a pointer to the pooled payload.
    PtpMessagePayload* payload = messages.create(PtpMessage::decode(kSync));
    EthernetFrame* frame = frames.create(names, 6, source, target, PtpMessage::kEtherType, payload);
    EXPECT_EQ(frame->length(), 64u);  // 14 + 44 + 2 padding + 4
    EXPECT_EQ(ptpMessageOf(*frame), payload);
    EXPECT_STREQ(frame->payload().displayName(), "Sync");
    // The copy shares the payload, so releasing the original leaves it in use and freeCount stays
    // 0.
    EthernetFrame* copy = frames.copy(*frame);
    frame->release();
    EXPECT_EQ(messages.freeCount(), 0u);
    EXPECT_EQ(ptpMessageOf(*copy)->message().header().sequenceId, 0x1234);
    copy->release();
    EXPECT_EQ(messages.freeCount(), 1u);
    EXPECT_EQ(messages.create(PtpMessage()), payload);  // reused, not allocated again

    // A frame made with only a bit count has no message payload, so ptpMessageOf finds nothing
    // despite the PTP EtherType.
    EthernetFrame* opaque = frames.create(names, 6, source, target, PtpMessage::kEtherType, uint64_t{44 * 8});
    EXPECT_EQ(ptpMessageOf(*opaque), nullptr);
    opaque->release();
    // The EtherType is checked too: a real PTP payload under 0x0800 is not recognised.
    EthernetFrame* ipv4 = frames.create(names, 6, source, target, 0x0800, messages.create(PtpMessage()));
    EXPECT_EQ(ptpMessageOf(*ipv4), nullptr);
    ipv4->release();
}

}  // namespace
}  // namespace netsim::test
