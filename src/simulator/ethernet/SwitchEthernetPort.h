#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/ethernet/SwitchEthernetPortFrameBuffer.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/stats/FrameStatisticsManager.h"

namespace netsim {

class Switch;

// How a switch port derives the priority of a frame it receives.
enum class PortPriorityMode : uint8_t { TAG = 0, IP = 1, PORT = 2 };

// A port of a switch: its ingress delay, how it classifies received frames, its VLAN
// membership, the frames it has waiting for the fabric and its two frame buffers.
class SwitchEthernetPort final : public EthernetPort {
public:
    // Reads the port from its element: the shared attributes, the interfaces, then the switch
    // attributes.
    static std::unique_ptr<SwitchEthernetPort> build(Switch& owner, std::size_t slotId, pugi::xml_node element,
                                                     const std::string& topologyFileName,
                                                     const EgressInterfaceFactory& egressInterfaces);
    ~SwitchEthernetPort() override;

    bool isSwitchPort() const override { return true; }
    Switch& switchDevice() const { return switch_; }
    std::size_t slotId() const { return slotId_; }
    const EthernetPortSpec& attributes() const { return spec_; }

    double ingressDelay() const { return ingressDelay_; }
    // The default ingress delay for a configured speed: 3 us up to 100 Mbit/s, scaled down by
    // whole multiples of 100 Mbit/s above.
    static double defaultIngressDelay(uint64_t bitsPerSecond);
    // The largest ingress delay a port of that speed accepts; fails for a speed outside the
    // table.
    static double maximumIngressDelay(uint64_t bitsPerSecond);

    uint32_t defaultPriority() const { return defaultPriority_; }
    PortPriorityMode priorityMode() const { return priorityMode_; }
    unsigned trafficClassLimit() const { return trafficClassLimit_; }

    // VLAN membership: one port VLAN (0 when the port is an untagged member of none) and any
    // number of tagged VLANs, kept as a bitset so the membership test is one bit.
    uint16_t portVlanId() const { return portVlanId_; }
    void setPortVlanId(uint16_t vid) { portVlanId_ = vid; }
    void addTaggedVlan(uint16_t vid) { taggedVlans_.set(vid); }
    bool isTaggedMember(uint16_t vid) const { return taggedVlans_.test(vid); }
    bool isMemberOf(uint16_t vid) const { return portVlanId_ == vid || taggedVlans_.test(vid); }

    SwitchEthernetPortFrameBufferStack& frameBuffers() { return *buffers_; }
    const SwitchEthernetPortFrameBufferStack& frameBuffers() const { return *buffers_; }
    // Classes below the limit use the low-priority buffer, the others the high-priority one.
    SwitchEthernetPortFrameBuffer& bufferForTrafficClass(unsigned trafficClass) const {
        return *bufferByTrafficClass_[trafficClass];
    }

    // Frames classified at this port that wait for the fabric, oldest first.
    RingBuffer<FrameDescriptor>& waitingFrames() { return waiting_; }
    // Frames refused at ingress are counted here, under the ingress interface's name.
    FrameStatistics& ingressStatistics() { return *ingressStatistics_; }

    // A copy admitted into one of this port's buffers gives its blocks back as it leaves.
    void frameTransmitted(EthernetFrame& frame) override;

private:
    SwitchEthernetPort(Switch& owner, std::size_t slotId, const EthernetPortSettings& settings, EthernetPortSpec spec);
    void readSwitchAttributes(const std::string& topologyFileName);
    // The ingress interface and the frame buffers, once the traffic class limit is known.
    void buildIngress();

    Switch& switch_;
    std::size_t slotId_;
    EthernetPortSpec spec_;
    double ingressDelay_ = 0.0;
    uint32_t defaultPriority_ = 0;
    PortPriorityMode priorityMode_ = PortPriorityMode::TAG;
    unsigned trafficClassLimit_ = 0;
    uint16_t portVlanId_ = 0;
    std::bitset<4096> taggedVlans_;
    std::unique_ptr<SwitchEthernetPortFrameBufferStack> buffers_;
    std::array<SwitchEthernetPortFrameBuffer*, 8> bufferByTrafficClass_{};
    RingBuffer<FrameDescriptor> waiting_;
    // Made with the ingress interface, after the egress interface.
    std::optional<FrameStatistics> ingressStatistics_;
};

}  // namespace netsim
