#pragma once

#include <cstdint>
#include <string>

#include "simulator/ethernet/MacAddress.h"

namespace netsim {

// What stream identification looks at in a frame, read from its fields once per frame.
struct IdentifiedFrame {
    uint64_t destination = 0;  // 48-bit MAC address values
    uint64_t source = 0;
    bool tagged = false;
    uint16_t tagVid = 0;           // the VLAN tag's identifier; 0 when untagged
    const std::string* flowName = nullptr;  // the flow that produced the frame

    friend bool operator==(const IdentifiedFrame& a, const IdentifiedFrame& b) {
        return a.destination == b.destination && a.source == b.source && a.tagged == b.tagged &&
               a.tagVid == b.tagVid;
    }
};

// tsnStreamIdIdentificationType values.
enum StreamIdentificationType : uint16_t {
    kAutomaticIdentification = 0,  // generated for the redundancy tables; chosen at boot
    kNullStreamIdentification = 1,
    kSourceMacAndVlanStreamIdentification = 2,
    kIpStreamIdentification = 4,
    kFlowIdentification = 256,
};

// Which frames a VLAN-based identification accepts: 0 tagged only, 1 untagged or priority
// tagged (VID 0), 2 all.
enum TaggedMode : int32_t { kTaggedOnly = 0, kPriorityTagged = 1, kAllFrames = 2 };

// What an automatic entry takes from the flow it names.
struct FlowIdentity {
    MacAddress destination;
    MacAddress source;  // the MAC address of the flow's source port
    int32_t taggedMode = kAllFrames;
    uint16_t vid = 0;
};

// The parameters of one identification function. match runs only when a flow's frame first
// passes a port (the list caches the answer), so it may compare texts.
class TsnStreamIdParameters {
public:
    virtual ~TsnStreamIdParameters() = default;
    // Fills the parameters of an automatic entry from its flow.
    virtual void init(const FlowIdentity&) {}
    virtual bool match(const IdentifiedFrame& frame, uint16_t vid, const std::string& streamHandle) const = 0;
};

// The VLAN part shared by the Null and the Source MAC and VLAN functions.
class VlanStreamIdentificationParameters : public TsnStreamIdParameters {
public:
    VlanStreamIdentificationParameters(const MacAddress& address, int32_t taggedMode, uint16_t vid)
        : address_(address), taggedMode_(taggedMode), vid_(vid) {}

    const MacAddress& macAddress() const { return address_; }
    int32_t taggedMode() const { return taggedMode_; }
    uint16_t vid() const { return vid_; }
    // Only while the address is still all zero, as automatic entries start out.
    void init(const FlowIdentity& flow) override;

protected:
    // The entry's VLAN (0 = any) and tagged mode against the frame; illegalModeMessage names
    // the function's own variable.
    bool matchVlan(const IdentifiedFrame& frame, uint16_t vid, const char* illegalModeMessage) const;
    virtual const MacAddress& addressOf(const FlowIdentity& flow) const = 0;

    MacAddress address_;
    int32_t taggedMode_;
    uint16_t vid_;
};

// Type 1: the destination MAC address and the VLAN.
class NullStreamIdentificationParameters final : public VlanStreamIdentificationParameters {
public:
    using VlanStreamIdentificationParameters::VlanStreamIdentificationParameters;
    bool match(const IdentifiedFrame& frame, uint16_t vid, const std::string& streamHandle) const override;

private:
    const MacAddress& addressOf(const FlowIdentity& flow) const override { return flow.destination; }
};

// Type 2: the source MAC address and the VLAN.
class SourceMacAndVlanStreamIdentificationParameters final : public VlanStreamIdentificationParameters {
public:
    using VlanStreamIdentificationParameters::VlanStreamIdentificationParameters;
    bool match(const IdentifiedFrame& frame, uint16_t vid, const std::string& streamHandle) const override;

private:
    const MacAddress& addressOf(const FlowIdentity& flow) const override { return flow.source; }
};

// Type 4: read, never registered on a port (booting its device fails), so it matches nothing.
class IpStreamIdentificationParameters final : public TsnStreamIdParameters {
public:
    bool match(const IdentifiedFrame&, uint16_t, const std::string&) const override { return false; }
};

// Type 256: the frames of the flow the handle names; every frame when the handle is empty.
class OrvoFlowIdentificationParameters final : public TsnStreamIdParameters {
public:
    bool match(const IdentifiedFrame& frame, uint16_t vid, const std::string& streamHandle) const override;
};

}  // namespace netsim
