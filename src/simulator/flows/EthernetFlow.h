#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/ethernet/MacAddress.h"
#include "simulator/flows/Path.h"
#include "simulator/kernel/Name.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

class Device;
class DeviceVlanRecord;
class EndDevice;
class EthernetFramePayload;
class EthernetPort;
class FramePool;
struct FrameNames;
class NetworkDirectory;
class Vlan;

enum class Delivery : int32_t { Unicast = 1, Multicast = 2, Broadcast = 3 };

// The attributes every Ethernet flow element has (the flow and Ethernet flow parts), as text.
struct EthernetFlowSpec {
    std::optional<std::string> name, delivery, sourcePort, vid, macAddress, frer, identFunc, tagged;

    // The entries every kind of Ethernet flow element starts its own table with.
    static const AttributeTable<EthernetFlowSpec>& sharedAttributes();
};

// A named flow of Ethernet frames from a source port along explicit paths: the part every kind
// of Ethernet flow shares (frames made from IPDUs, UDP datagrams, captured streams).
// Everything a send needs is resolved once at load.
class EthernetFlow : public Name {
public:
    // The element type names the element in messages.
    EthernetFlow(const EthernetFlowSpec& spec, const std::string& topologyFileName, const std::string& elementTypeName,
                 uint32_t flowId, std::vector<Path> paths);

    const std::string& name() const { return name_; }
    uint32_t flowId() const { return flowId_; }
    Delivery delivery() const { return delivery_; }
    int32_t priority() const { return priority_; }
    const std::string& sourceDeviceName() const { return sourceDeviceName_; }
    const std::string& sourcePortName() const { return sourcePortName_; }
    const std::vector<Path>& paths() const { return paths_; }
    bool hasVid() const { return vid_.has_value(); }
    uint16_t vlanId() const { return vlanId_; }
    const MacAddress& destination() const { return destination_; }
    bool frer() const { return frer_; }
    // Which frames identify the stream: 0 tagged, 1 priority tagged, 2 all. Only a redundant
    // flow reads its tagged mode; every other flow has 2.
    int32_t taggedMode() const { return taggedMode_; }

    // Resolution at load, in the model's order of passes.
    void resolveSource(const NetworkDirectory& model);
    // The source device alone, for a flow that leaves through a port of another kind (a radio
    // port): it has no Ethernet source port, and none of the Ethernet passes apply to it.
    void resolveSourceDevice(const NetworkDirectory& model);
    bool hasSourcePort() const { return sourcePort_ != nullptr; }
    void resolveDestination(const NetworkDirectory& model, const std::string& topologyFileName);
    void updateSwitchMacUnicastAddressTables();
    void resolveVlan(const NetworkDirectory& model);
    // The devices that receive the flow's frames.
    std::vector<Device*> collectTargetDevices() const;

    EndDevice& sourceDevice() const { return *sourceDevice_; }
    EthernetPort& sourcePort() const { return *sourcePort_; }
    // The source device's record of the flow's VLAN, when it has one; none before resolution.
    const DeviceVlanRecord* sourceRecord() const { return sourceRecord_; }
    std::size_t sourceSlot() const { return sourceSlot_; }

    // The names its frames carry, made once when the flow's route is set up.
    void setFrameNames(const FrameNames& names) { frameNames_ = &names; }
    const FrameNames& frameNames() const { return *frameNames_; }
    // Builds a frame of this flow carrying the payload and hands it to the source port.
    void send(double time, FramePool& pool, EthernetFramePayload* payload, uint16_t etherType) const;

protected:
    void setPriority(int32_t priority) { priority_ = priority; }
    // For a kind that reads its paths after its own checks.
    void setPaths(std::vector<Path> paths) { paths_ = std::move(paths); }
    // A destination MAC derived from elsewhere (an IPv4 group address) where none was given.
    bool hasMacAddressText() const { return !macAddressText_.empty(); }
    void setMacAddressText(std::string text) { macAddressText_ = std::move(text); }

private:
    std::string name_;
    uint32_t flowId_;
    Delivery delivery_ = Delivery::Unicast;
    int32_t priority_ = 0;
    std::string sourceDeviceName_;
    std::string sourcePortName_;
    std::vector<Path> paths_;
    std::optional<uint16_t> vid_;
    std::string macAddressText_;
    bool frer_ = false;
    int32_t taggedMode_ = 2;

    // Resolved.
    EndDevice* sourceDevice_ = nullptr;
    EthernetPort* sourcePort_ = nullptr;
    const Vlan* vlan_ = nullptr;
    uint16_t vlanId_ = 1;
    MacAddress destination_;
    const DeviceVlanRecord* sourceRecord_ = nullptr;  // tags frames when the port is a tagged member
    std::size_t sourceSlot_ = 0;
    const FrameNames* frameNames_ = nullptr;
};

}  // namespace netsim
