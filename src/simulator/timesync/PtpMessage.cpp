/*
 * Turns PTP messages into octets and back, big-endian and in wire order: a 34-octet common header,
 * then a body chosen by the message class. decode reads the first octet's low nibble to pick the
 * class, then the header and body through a reader that checks bounds before each field, and
 * records how many trailing octets it left unread. encode writes the same fields in the same order
 * through a writer that does no checks of its own, so its up-front size check must stay first, and
 * pads the unread count with zeros. Beside these are the conversions between seconds and the
 * wire's timestamp, correction and scaled-rate units, and a text dump.
 */
#include "simulator/timesync/PtpMessage.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "common/Exception.h"

namespace netsim {
namespace {
// Every Exception thrown from this file names these as its place of origin.
constexpr const char* kFile = "simulator/PTP_MessageCreator";
constexpr const char* kFunction = "PTP_MessageCreator::createPTP_Message";
// One wire correction unit is 2^-16 ns, so one second is 1e9 x 65536 units.
constexpr double kUnitsPerSecond = 1e9 * 65536.0;
constexpr double kScale41 = 2199023255552.0;  // 2^41

// Reads big-endian fields one after another; each read first checks that the payload holds
// the field's octets, so no input can make it read past the end.
class OctetReader {
public:
    explicit OctetReader(std::span<const uint8_t> octets) : octets_(octets) {}

    // count must be at most 8 for the value to fit. For the octets 0x01 0x02, the loop gives (0x01
    // << 8) | 0x02 = 0x0102.
    uint64_t read(std::size_t count, const char* field) {
        require(count, field);
        uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value << 8 | octets_[offset_ + i];
        offset_ += count;
        return value;
    }
    // Two 4-bit fields in one octet: the high nibble first.
    std::pair<uint8_t, uint8_t> readNibbles(const char* field) {
        auto octet = static_cast<uint8_t>(read(1, field));
        return {static_cast<uint8_t>(octet >> 4), static_cast<uint8_t>(octet & 0x0F)};
    }
    // Seconds take 6 octets and nanoseconds 4, the 10 of kTimestampOctets.
    PtpTimestamp readTimestamp(const char* secondsField, const char* nanosecondsField) {
        PtpTimestamp timestamp;
        timestamp.seconds = read(6, secondsField);
        timestamp.nanoseconds = static_cast<uint32_t>(read(4, nanosecondsField));
        return timestamp;
    }
    PtpPortIdentity readPortIdentity(const char* field) {
        // Checking all 10 octets first makes a short payload report the whole identity's range in
        // its error, not just the missing half.
        require(PtpMessage::kPortIdentityOctets, field);
        PtpPortIdentity identity;
        identity.clockIdentity = read(8, field);
        identity.portNumber = static_cast<uint16_t>(read(2, field));
        return identity;
    }
    std::size_t remaining() const { return octets_.size() - offset_; }

private:
    void require(std::size_t count, const char* field) const {
        // offset_ never exceeds the size, because each read advances only after this check, so the
        // subtraction cannot wrap.
        if (octets_.size() - offset_ < count)
            throw Exception(kFile, kFunction, 0,
                            "A PTP message of %zu octets ends inside its field '%s' (octets %zu to %zu)",
                            octets_.size(), field, offset_, offset_ + count - 1);
    }

    std::span<const uint8_t> octets_;
    std::size_t offset_ = 0;
};

// Has no bounds check: encode checks the span against sizeInOctets before making one.
class OctetWriter {
public:
    explicit OctetWriter(std::span<uint8_t> out) : out_(out) {}
    void write(std::size_t count, uint64_t value) {
        // Fills from the last octet backwards, so the least significant byte lands at the end;
        // bits above count x 8 are dropped.
        for (std::size_t i = count; i > 0; --i) {
            out_[offset_ + i - 1] = static_cast<uint8_t>(value & 0xFF);
            value >>= 8;
        }
        offset_ += count;
    }
    void writeTimestamp(const PtpTimestamp& timestamp) {
        write(6, timestamp.seconds);
        write(4, timestamp.nanoseconds);
    }
    void writePortIdentity(const PtpPortIdentity& identity) {
        write(8, identity.clockIdentity);
        write(2, identity.portNumber);
    }
    void zeros(std::size_t count) {
        std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(offset_), count, uint8_t{0});
        offset_ += count;
    }

private:
    std::span<uint8_t> out_;
    std::size_t offset_ = 0;
};

// Each class but Announce carries a 10-octet timestamp body.
bool hasTimestamp(PtpMessageClass messageClass) { return messageClass != PtpMessageClass::Announce; }

// Gives the timestamp field its class-specific name for decode's error text.
const char* secondsName(PtpMessageClass messageClass) {
    switch (messageClass) {
    case PtpMessageClass::Follow_Up: return "preciseOriginTimestamp.seconds";
    case PtpMessageClass::Pdelay_Resp: return "receiveTimestamp.seconds";
    default: return "originTimestamp.seconds";
    }
}

const char* nanosecondsName(PtpMessageClass messageClass) {
    switch (messageClass) {
    case PtpMessageClass::Follow_Up: return "preciseOriginTimestamp.nanoseconds";
    case PtpMessageClass::Pdelay_Resp: return "receiveTimestamp.nanoseconds";
    default: return "originTimestamp.nanoseconds";
    }
}
}  // namespace

PtpTimestamp PtpTimestamp::fromSeconds(double time) {
    PtpTimestamp timestamp;
    // The negated test also catches NaN, so zero, negative and NaN times all give 0.0.
    if (!(time > 0.0)) return timestamp;
    // Times at or past kMaxSeconds + 1, infinity included, saturate to the largest representable
    // timestamp.
    if (time >= static_cast<double>(kMaxSeconds) + 1.0) {
        timestamp.seconds = kMaxSeconds;
        timestamp.nanoseconds = 999'999'999;
        return timestamp;
    }
    double whole = std::floor(time);
    // Rounding can reach a full second: 1.9999999996 gives 999999999.6, rounded to 1e9, which
    // carries to seconds 2, nanoseconds 0.
    double nanoseconds = std::round((time - whole) * 1e9);
    if (nanoseconds >= 1e9) {
        whole += 1.0;
        nanoseconds -= 1e9;
    }
    // The min keeps a carry that pushes whole past kMaxSeconds within 48 bits.
    timestamp.seconds = std::min(static_cast<uint64_t>(whole), kMaxSeconds);
    timestamp.nanoseconds = static_cast<uint32_t>(nanoseconds);
    return timestamp;
}

std::string PtpPortIdentity::text() const {
    char buffer[40];
    // Sixteen zero-padded hex digits, a slash and up to five decimal digits fit well inside 40
    // characters.
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64 "/%u", clockIdentity, static_cast<unsigned>(portNumber));
    return buffer;
}

int32_t PtpFollowUpInformation::scaleRate(double value) {
    // A rate offset of 1e-6 gives 1e-6 x 2^41 = 2199023.26, truncated to 2199023; offsets beyond
    // about +/-2^-10 saturate below.
    double scaled = std::trunc(value * kScale41);
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

// Inverse of scaleRate: 2199023 gives back a rateRatio of about 1.000001.
double PtpFollowUpInformation::rateRatio() const { return cumulativeScaledRateOffset / kScale41 + 1.0; }

int64_t ptpCorrectionToWire(double seconds) {
    // One nanosecond, 1e-9 s, becomes 65536 units.
    double units = std::round(seconds * kUnitsPerSecond);
    if (std::isnan(units)) return 0;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (units >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // -2^63 itself fits in int64_t, so only values below it saturate.
    if (units < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(units);
}

// 65536 units gives back 1e-9 s.
double ptpCorrectionFromWire(int64_t units) { return static_cast<double>(units) / kUnitsPerSecond; }

// Each PtpMessageType enumerator maps to a class in classOf, so the optional is engaged for those
// values.
PtpMessage::PtpMessage(PtpMessageType type) : class_(*classOf(static_cast<uint8_t>(type))) {
    header_.messageType = type;
}

// Wire types that share a body layout share a class: 0x1, 0x9 and 0xA fold into the classes of
// 0x2, 0x3 and 0x8.
std::optional<PtpMessageClass> PtpMessage::classOf(uint8_t messageType) {
    switch (messageType) {
    case 0x0: return PtpMessageClass::Sync;
    case 0x1:
    case 0x2: return PtpMessageClass::Pdelay_Req;
    case 0x3:
    case 0x9: return PtpMessageClass::Pdelay_Resp;
    case 0x8:
    case 0xA: return PtpMessageClass::Follow_Up;
    case 0xB: return PtpMessageClass::Announce;
    default: return std::nullopt;
    }
}

PtpMessage PtpMessage::decode(std::span<const uint8_t> octets) {
    OctetReader reader(octets);
    // Octet 0 holds majorSdoId in its high nibble and messageType in its low one; the type is
    // checked before any other field is read.
    auto [majorSdoId, type] = reader.readNibbles("majorSdoId");
    std::optional<PtpMessageClass> messageClass = classOf(type);
    if (!messageClass)
        throw Exception(kFile, kFunction, 0, "Encountered an unfamiliar PTP message with messageType = 0x%X\n",
                        static_cast<unsigned>(type));
    PtpMessage message(static_cast<PtpMessageType>(type));
    PtpHeader& header = message.header_;
    header.majorSdoId = majorSdoId;
    auto [minorVersion, version] = reader.readNibbles("minorVersionPTP");
    header.minorVersionPTP = minorVersion;
    header.versionPTP = version;
    header.messageLength = static_cast<uint16_t>(reader.read(2, "messageLength"));
    header.domainNumber = static_cast<uint8_t>(reader.read(1, "domainNumber"));
    header.minorSdoId = static_cast<uint8_t>(reader.read(1, "minorSdoId"));
    header.flags = static_cast<uint16_t>(reader.read(2, "flags"));
    // The cast reads the 8 octets as a two's-complement signed count of units.
    header.correctionField = ptpCorrectionFromWire(static_cast<int64_t>(reader.read(8, "correctionField")));
    header.messageTypeSpecific = static_cast<uint32_t>(reader.read(4, "messageTypeSpecific"));
    header.sourcePortIdentity = reader.readPortIdentity("sourcePortIdentity");
    header.sequenceId = static_cast<uint16_t>(reader.read(2, "sequenceId"));
    header.controlField = static_cast<uint8_t>(reader.read(1, "controlField"));
    // The int8_t cast makes 0xFF read as -1.
    header.logMessageInterval = static_cast<int8_t>(reader.read(1, "logMessageInterval"));
    if (hasTimestamp(*messageClass))
        message.timestamp_ = reader.readTimestamp(secondsName(*messageClass), nanosecondsName(*messageClass));
    if (*messageClass == PtpMessageClass::Pdelay_Resp)
        message.requestingPortIdentity_ = reader.readPortIdentity("requestingPortIdentity");
    // A 64-octet Announce, for example, reads only the 34-octet header and keeps 30 unread octets.
    message.unreadOctets_ = reader.remaining();
    return message;
}

// Sync, Pdelay_Req and Follow_Up bodies are 10 octets, Pdelay_Resp's 20, Announce's 0.
std::size_t PtpMessage::bodyOctets() const {
    switch (class_) {
    case PtpMessageClass::Announce: return 0;
    case PtpMessageClass::Pdelay_Resp: return kTimestampOctets + kPortIdentityOctets;
    default: return kTimestampOctets;
    }
}

void PtpMessage::encode(std::span<uint8_t> out) const {
    // Must come before any write, since the writer does not check the span itself.
    if (out.size() < sizeInOctets())
        throw Exception(kFile, "PTP_Message::encode", 0, "A PTP message of %zu octets does not fit into %zu octets",
                        sizeInOctets(), out.size());
    OctetWriter writer(out);
    // Masking each nibble to 4 bits keeps an out-of-range field from spilling into its neighbour.
    writer.write(1, static_cast<unsigned>(header_.majorSdoId & 0x0F) << 4 |
                        (static_cast<unsigned>(header_.messageType) & 0x0F));
    writer.write(1, static_cast<unsigned>(header_.minorVersionPTP & 0x0F) << 4 | (header_.versionPTP & 0x0F));
    writer.write(2, header_.messageLength);
    writer.write(1, header_.domainNumber);
    writer.write(1, header_.minorSdoId);
    writer.write(2, header_.flags);
    writer.write(8, static_cast<uint64_t>(ptpCorrectionToWire(header_.correctionField)));
    writer.write(4, header_.messageTypeSpecific);
    writer.writePortIdentity(header_.sourcePortIdentity);
    writer.write(2, header_.sequenceId);
    writer.write(1, header_.controlField);
    writer.write(1, static_cast<uint8_t>(header_.logMessageInterval));
    if (hasTimestamp(class_)) writer.writeTimestamp(timestamp_);
    if (class_ == PtpMessageClass::Pdelay_Resp) writer.writePortIdentity(requestingPortIdentity_);
    // Only the count of unread octets was kept, so their content goes out as zeros; the follow-up
    // information is never written.
    writer.zeros(unreadOctets_);
}

std::vector<uint8_t> PtpMessage::octets() const {
    // Sized exactly, so the check in encode always passes here.
    std::vector<uint8_t> out(sizeInOctets());
    encode(out);
    return out;
}

const char* PtpMessage::displayName() const { return class_ == PtpMessageClass::Sync ? "Sync" : "PTP Message"; }

const char* PtpMessage::bodyName() const {
    switch (class_) {
    case PtpMessageClass::Sync: return "PTP Sync Message";
    case PtpMessageClass::Follow_Up: return "PTP Follow_Up Message";
    case PtpMessageClass::Pdelay_Req: return "PTP Delay_Req Message";
    case PtpMessageClass::Pdelay_Resp: return "PTP Delay_Resp Message";
    case PtpMessageClass::Announce: return "PTP Announce Message";
    }
    return "";
}

std::string PtpMessage::dump() const {
    std::string text;
    auto line = [&text](const char* name, const std::string& value) {
        text += name;
        text += ": ";
        text += value;
        text += '\n';
    };
    auto number = [](auto value) { return std::to_string(value); };
    line("majorSdoId", number(unsigned{header_.majorSdoId}));
    line("messageType", number(static_cast<unsigned>(header_.messageType)));
    line("minorVersionPTP", number(unsigned{header_.minorVersionPTP}));
    line("versionPTP", number(unsigned{header_.versionPTP}));
    line("messageLength", number(unsigned{header_.messageLength}));
    line("domainNumber", number(unsigned{header_.domainNumber}));
    line("minorSdoId", number(unsigned{header_.minorSdoId}));
    line("flags", number(unsigned{header_.flags}));
    // In the wire's units, as a protocol analyser shows it.
    line("correctionField", number(ptpCorrectionToWire(header_.correctionField)));
    line("messageTypeSpecific", number(header_.messageTypeSpecific));
    line("sourcePortIdentity", header_.sourcePortIdentity.text());
    line("sequenceId", number(unsigned{header_.sequenceId}));
    line("controlField", number(unsigned{header_.controlField}));
    line("logMessageInterval", number(int{header_.logMessageInterval}));
    std::string body;
    // Gives "seconds | nanoseconds"; a Pdelay_Resp appends its requesting identity, and an
    // Announce gets an empty value.
    if (hasTimestamp(class_)) body = number(timestamp_.seconds) + " | " + number(timestamp_.nanoseconds);
    if (class_ == PtpMessageClass::Pdelay_Resp) body += " | " + requestingPortIdentity_.text();
    line(bodyName(), body);
    return text;
}

}  // namespace netsim
