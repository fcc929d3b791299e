#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulator/ethernet/MacAddress.h"
#include "simulator/kernel/Counted.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class EthernetPort;
class FramePool;
class SwitchEthernetPortFrameBuffer;

// The kinds of typed payload, so that whoever looks into a frame (the stack, the transport
// protocol, a frame counter) learns its kind with one call and casts to the class named here.
enum class PayloadKind : uint8_t {
    Other,
    Ipdu,          // PduPayload
    IPv4Datagram,  // IPv4Datagram
    PtpMessage,    // PtpMessagePayload
    ProfinetRT,    // ProfinetRTMessage
    CameraVideo,   // CameraVideoFrame
};

// The content of a frame beyond its Ethernet header: an IPDU, an IPv4 datagram, a PTP
// message. Payloads are shared by the copies of a frame (multicast, replication) and counted,
// so copying a frame never copies its payload.
class EthernetFramePayload : public Counted<EthernetFramePayload> {
public:
    virtual ~EthernetFramePayload() = default;
    virtual uint64_t sizeInBits() const = 0;
    virtual const char* displayName() const = 0;
    virtual PayloadKind kind() const { return PayloadKind::Other; }
    bool isIpdu() const { return kind() == PayloadKind::Ipdu; }
    bool isIPv4Datagram() const { return kind() == PayloadKind::IPv4Datagram; }
    // What timers sample where the payload starts and ends its way, when that is not the frame
    // itself (a replayed PROFINET message, timed by its own number); none by default.
    virtual const SampledObject* sampledObject() const { return nullptr; }

protected:
    // Pooled payloads override this to go back to their pool.
    virtual void destroy() { delete this; }

private:
    friend class Counted<EthernetFramePayload>;
    void lastReleased() { destroy(); }
};

// The header fields an Ethernet frame can hold, in the kinds the frame operations look for.
enum class FieldKind : uint8_t {
    TargetMacAddress,
    SourceMacAddress,
    VlanTag,          // TPID 0x8100 and a TCI of PCP, DEI and VID
    EtherTypeLength,
    EthReserved,      // reserved word of the redundancy tag
    SequenceNumber,   // redundancy sequence number
    Payload,
    Padding,
    Fcs,
};

// One header field in wire order. Fields are plain values held inside the frame, so building,
// tagging and copying a frame allocate nothing.
struct EthernetFrameField {
    FieldKind kind = FieldKind::Fcs;
    // MAC address (48 bits); VLAN tag as PCP << 13 | DEI << 12 | VID; EtherType; reserved
    // word; sequence number; padding byte count; bit size of an opaque payload.
    uint64_t value = 0;
    // A typed payload; none for an opaque one.
    EthernetFramePayload* payload = nullptr;

    uint64_t sizeInBits() const;
    const char* displayName() const;
    // Decimal for numbers, MAC addresses as "%02x:..", "-" for payloads, padding and tags.
    std::string valueText() const;
};

// The texts the frames of one flow need on their way, built once when the flow is built: the
// frame name and the names of the jobs its frames leave in the trace. The id indexes per-port
// statistics without a lookup by name.
struct FrameNames {
    FrameNames(std::string frameName, uint32_t index);

    uint32_t id;  // each frame keeps a copy (EthernetFrame::nameId)
    std::string name;
    std::string transmitJob;  // "EthHwTx " + name
    std::string receiveJob;   // "EthHwRx " + name
    std::string guideJob;     // "Guide " + name
    std::string ingressJob;   // "EthIiRx " + name
    std::string dropJob;      // "Drop " + name
    std::string cpuReceiveJob;  // "EthSwRx " + name
    std::string forwardJob;   // "SfFwd " + name
};

// A frame on the simulated Ethernet: its fields in wire order and what the network needs to
// know of it on the way (flow, passed ports, preemption marks). Frames come from a FramePool
// and go back to it when released.
class EthernetFrame final : public SampledObject {
public:
    static constexpr std::size_t kMaxFields = 12;
    static constexpr uint16_t kVlanTpid = 0x8100;
    static constexpr uint16_t kRedundancyTagEtherType = 0xF1C1;
    static constexpr uint32_t kMinimumLength = 64;

    EthernetFrame() = default;
    EthernetFrame(const EthernetFrame&) = delete;
    EthernetFrame& operator=(const EthernetFrame&) = delete;
    ~EthernetFrame() override;

    // Back to the pool the frame came from (or deleted when it has none).
    void release();
    // Where copies of this frame come from; none for a frame made without a pool.
    FramePool* pool() const { return pool_; }

    const std::string& name() const { return names_->name; }
    const FrameNames& names() const { return *names_; }
    // The names' id, kept in the frame: every port counts its transmissions by it, and the
    // names themselves are seldom in cache on a network of many flows.
    uint32_t nameId() const { return nameId_; }
    int32_t colourCode() const { return colourCode_; }
    uint64_t frameNumber() const { return frameNumber_; }

    // Length in bytes without preamble, delimiter and gap; kept up to date by every change.
    uint32_t length() const { return length_; }
    uint64_t sizeInBits() const { return 8ULL * length_; }

    std::size_t fieldCount() const { return fieldCount_; }
    const EthernetFrameField& field(std::size_t i) const { return fields_[i]; }

    uint16_t etherType() const;
    MacAddress sourceMacAddress() const;
    MacAddress targetMacAddress() const;
    // The payload field; fails with "No payload found in Ethernet frame" when there is none.
    const EthernetFrameField& payload() const;

    bool isTagged() const { return findKind(FieldKind::VlanTag) >= 0; }
    // Fail with "No vlan identifier found in Ethernet frame" on an untagged frame.
    uint8_t pcp() const;
    uint16_t vid() const;
    void setVlanTag(uint16_t vid, uint8_t priority);
    void removeVlanTag();

    bool hasRedundancyTag() const { return findRedundancyTag() >= 0; }
    // Inserts a redundancy tag, or rewrites the number of the one the frame carries: a frame
    // never carries two.
    void setRedundancyTag(uint16_t sequenceNumber);
    // The sequence number of the tag it removed; none (and the frame unchanged) when the frame
    // has no complete redundancy tag.
    std::optional<uint16_t> removeRedundancyTag();

    bool isExpress() const { return express_; }
    bool isPreemptable() const { return preemptable_; }
    void markExpress() { express_ = true; preemptable_ = false; }
    void markPreemptable() { preemptable_ = true; express_ = false; }
    void clearPreemptionMarks() { express_ = preemptable_ = false; }

    // Ports the frame left or entered, in order.
    void addPassedPort(const EthernetPort* port) { passedPorts_.push_back(port); }
    const std::vector<const EthernetPort*>& passedPorts() const { return passedPorts_; }

    // Sampling: a point text is a full port name ("SW1.P1") or an end device's name, which
    // every port of that device matches.
    const std::string& flowName() const override { return names_->name; }
    uint64_t instanceIdentity() const override { return frameNumber_; }
    bool hasPassed(const std::string& samplingPoint) const override;

    // The switch port buffer that admitted this frame and the blocks it took there, so the
    // release gives back exactly what admission counted; none outside a switch port.
    SwitchEthernetPortFrameBuffer* admittedBuffer() const { return admittedBuffer_; }
    uint32_t admittedBlocks() const { return admittedBlocks_; }
    void setAdmission(SwitchEthernetPortFrameBuffer* buffer, uint32_t blocks) {
        admittedBuffer_ = buffer;
        admittedBlocks_ = blocks;
    }

private:
    friend class FramePool;

    void reset();
    int findKind(FieldKind kind) const;
    int findRedundancyTag() const;
    void insertField(std::size_t index, const EthernetFrameField& field);
    void removeFields(std::size_t index, std::size_t count);
    void updateLength();
    void reducePadding();
    void restoreMinimumSize();

    const FrameNames* names_ = nullptr;
    uint32_t nameId_ = 0;
    int32_t colourCode_ = -1;
    uint64_t frameNumber_ = 0;
    std::array<EthernetFrameField, kMaxFields> fields_{};
    uint8_t fieldCount_ = 0;
    uint32_t length_ = 0;
    bool express_ = false;
    bool preemptable_ = false;
    std::vector<const EthernetPort*> passedPorts_;
    SwitchEthernetPortFrameBuffer* admittedBuffer_ = nullptr;
    uint32_t admittedBlocks_ = 0;
    FramePool* pool_ = nullptr;
};

// Makes and recycles frames, and numbers them. A released frame keeps its storage (name,
// passed-port list) for the next one, so a run in steady state allocates no frames.
class FramePool {
public:
    FramePool() = default;
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;
    ~FramePool();

    // Fields in order: target MAC, source MAC, EtherType, payload, padding up to a 46-byte
    // payload, FCS. The frame number is the next value of the counter.
    EthernetFrame* create(const FrameNames& names, int32_t colourCode, const MacAddress& source,
                          const MacAddress& target, uint16_t etherType, uint64_t payloadBits);
    EthernetFrame* create(const FrameNames& names, int32_t colourCode, const MacAddress& source,
                          const MacAddress& target, uint16_t etherType, EthernetFramePayload* payload);
    // Same name, colour code, number, flow and passed ports; fields cloned; marks cleared.
    EthernetFrame* copy(const EthernetFrame& frame);

    void giveBack(EthernetFrame* frame);

    // The names of a flow's frames, made once per name while the model is built.
    const FrameNames& names(const std::string& frameName);
    std::size_t nameCount() const { return names_.size(); }

    uint64_t frameCounter() const { return frameCounter_; }
    std::size_t createdCount() const { return frames_.createdCount(); }
    std::size_t freeCount() const { return frames_.waitingCount(); }

private:
    EthernetFrame* take();
    EthernetFrame* build(const FrameNames& names, int32_t colourCode, const MacAddress& source,
                         const MacAddress& target, uint16_t etherType, const EthernetFrameField& payload);

    Recycler<EthernetFrame> frames_;
    std::vector<std::unique_ptr<FrameNames>> names_;
    std::unordered_map<std::string, FrameNames*> namesByText_;
    uint64_t frameCounter_ = 0;
};

}  // namespace netsim
