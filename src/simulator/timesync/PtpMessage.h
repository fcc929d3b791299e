#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "simulator/ethernet/PtpFrameHandler.h"

namespace netsim {

// The messageType values of the common header (low nibble of octet 0).
enum class PtpMessageType : uint8_t {
    Sync = 0x0,
    Delay_Req = 0x1,
    Pdelay_Req = 0x2,
    Pdelay_Resp = 0x3,
    Follow_Up = 0x8,
    Delay_Resp = 0x9,
    Pdelay_Resp_Follow_Up = 0xA,
    Announce = 0xB,
};

// The message classes the model tells apart. Wire types that share a body layout share a
// class and differ only in their messageType: Delay_Req decodes as Pdelay_Req, Delay_Resp as
// Pdelay_Resp, Pdelay_Resp_Follow_Up as Follow_Up.
enum class PtpMessageClass : uint8_t { Sync, Pdelay_Req, Pdelay_Resp, Follow_Up, Announce };

// A timestamp of the wire: 48-bit seconds and 32-bit nanoseconds.
struct PtpTimestamp {
    static constexpr uint64_t kMaxSeconds = (uint64_t{1} << 48) - 1;

    uint64_t seconds = 0;
    uint32_t nanoseconds = 0;

    // A time in seconds to the nearest nanosecond. Negative or non-finite times give 0, times
    // beyond the 48-bit seconds saturate.
    static PtpTimestamp fromSeconds(double time);
    double toSeconds() const { return static_cast<double>(seconds) + nanoseconds * 1e-9; }
    bool operator==(const PtpTimestamp&) const = default;
};

// clockIdentity (64 bits) and portNumber (16 bits).
struct PtpPortIdentity {
    uint64_t clockIdentity = 0;
    uint16_t portNumber = 0;

    // "0011223344556677/1": the clock identity in hexadecimal, the port number in decimal.
    std::string text() const;
    bool operator==(const PtpPortIdentity&) const = default;
};

// The 34-octet common header, in wire order. The correctionField is held in seconds and
// becomes the wire's signed 2^-16 ns units only when the message is encoded.
struct PtpHeader {
    static constexpr std::size_t kOctets = 34;

    uint8_t majorSdoId = 1;  // 4 bits
    PtpMessageType messageType = PtpMessageType::Sync;
    uint8_t minorVersionPTP = 1;  // 4 bits
    uint8_t versionPTP = 2;       // 4 bits
    uint16_t messageLength = 0;
    uint8_t domainNumber = 0;
    uint8_t minorSdoId = 0;
    uint16_t flags = 0;
    double correctionField = 0.0;  // seconds
    uint32_t messageTypeSpecific = 0;
    PtpPortIdentity sourcePortIdentity;
    uint16_t sequenceId = 0;
    uint8_t controlField = 0;
    int8_t logMessageInterval = 0;

    bool operator==(const PtpHeader&) const = default;
};

// What a Sync made by the engine carries beside its fields, as the Follow_Up information TLV
// of a one-step gPTP Sync would: it adds nothing to the message's size and is never encoded.
struct PtpFollowUpInformation {
    static constexpr uint16_t kTlvType = 3;     // organization extension
    static constexpr uint16_t kTlvLength = 28;  // octets after the TLV's type and length

    int32_t cumulativeScaledRateOffset = 0;  // (rateRatio - 1) x 2^41
    uint16_t gmTimeBaseIndicator = 0;
    double lastGmPhaseChange = 0.0;
    int32_t scaledLastGmFreqChange = 0;  // lastGmFreqChange x 2^41
    double preciseOriginTimestamp = 0.0;  // seconds, with its sub-nanosecond part

    static int32_t scaleRate(double value);  // value x 2^41, saturated to 32 bits
    double rateRatio() const;                // cumulativeScaledRateOffset / 2^41 + 1
    bool operator==(const PtpFollowUpInformation&) const = default;
};

// One PTP message: the common header and the body of its class. A message is a plain value
// (no allocation), so it can be decoded into, copied and pooled freely.
class PtpMessage {
public:
    static constexpr uint16_t kEtherType = kPtpEtherType;
    // Body octets of the timestamped classes: 48-bit seconds and 32-bit nanoseconds.
    static constexpr std::size_t kTimestampOctets = 10;
    static constexpr std::size_t kPortIdentityOctets = 10;

    // A message made for sending: the header's created values (majorSdoId 1, minorVersionPTP 1,
    // versionPTP 2, everything else 0) and the given type, with an empty body.
    explicit PtpMessage(PtpMessageType type = PtpMessageType::Sync);

    // Decodes a received or captured payload. The low nibble of octet 0 chooses the class;
    // every field is read only after the octets it needs are known to be there. Trailing
    // octets the class does not read (TLVs, an Announce body, Ethernet padding) stay part of
    // the message's size, so a replayed message is as long on the wire as it was captured.
    // Fails with the engine's Exception for an unfamiliar messageType or too few octets.
    static PtpMessage decode(std::span<const uint8_t> octets);
    // The class a messageType decodes to; none for a type the model does not know.
    static std::optional<PtpMessageClass> classOf(uint8_t messageType);

    // Header, body fields, then the unread octets as zeros: octets().size() == sizeInOctets().
    void encode(std::span<uint8_t> out) const;
    std::vector<uint8_t> octets() const;

    PtpMessageClass messageClass() const { return class_; }
    PtpMessageType messageType() const { return header_.messageType; }
    PtpHeader& header() { return header_; }
    const PtpHeader& header() const { return header_; }

    // originTimestamp (Sync, Pdelay_Req), preciseOriginTimestamp (Follow_Up) or
    // receiveTimestamp (Pdelay_Resp); Announce has none.
    const PtpTimestamp& timestamp() const { return timestamp_; }
    void setTimestamp(const PtpTimestamp& timestamp) { timestamp_ = timestamp; }
    // The requesting port identity of a Pdelay_Resp.
    const PtpPortIdentity& requestingPortIdentity() const { return requestingPortIdentity_; }
    void setRequestingPortIdentity(const PtpPortIdentity& identity) { requestingPortIdentity_ = identity; }

    // Only a Sync the engine made carries it; a decoded one never does.
    const std::optional<PtpFollowUpInformation>& followUpInformation() const { return followUp_; }
    void setFollowUpInformation(const PtpFollowUpInformation& information) { followUp_ = information; }

    // Octets after the fields the class reads, kept by count only.
    std::size_t unreadOctets() const { return unreadOctets_; }

    std::size_t bodyOctets() const;
    std::size_t sizeInOctets() const { return PtpHeader::kOctets + bodyOctets() + unreadOctets_; }
    uint64_t sizeInBits() const { return 8ULL * sizeInOctets(); }

    // "Sync" for a Sync, "PTP Message" for every other class.
    const char* displayName() const;
    // "PTP Sync Message", "PTP Follow_Up Message", "PTP Delay_Req Message",
    // "PTP Delay_Resp Message" or "PTP Announce Message".
    const char* bodyName() const;
    // One line per field, "name: value"; the body's line joins its values with " | ".
    std::string dump() const;

    bool operator==(const PtpMessage&) const = default;

private:
    PtpMessageClass class_ = PtpMessageClass::Sync;
    PtpHeader header_;
    PtpTimestamp timestamp_;
    PtpPortIdentity requestingPortIdentity_;
    std::optional<PtpFollowUpInformation> followUp_;
    std::size_t unreadOctets_ = 0;
};

// The correctionField on the wire: signed 64-bit, in units of 2^-16 ns. Values beyond its range
// saturate, as IEEE 1588 prescribes for a correction too large to represent; NaN gives 0.
int64_t ptpCorrectionToWire(double seconds);
double ptpCorrectionFromWire(int64_t units);

}  // namespace netsim
