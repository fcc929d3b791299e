#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/MacAddressTable.h"
#include "simulator/ethernet/SwitchFabric.h"

namespace netsim {

class EgressInterfaceFactory;
class ISimulationPersistence;
class SwitchEthernetPort;
struct FrameDescriptor;

// An Ethernet bridge: classifies received frames into a VLAN and a priority, serves them one
// at a time through its fabric and copies each to the output ports its destination and VLAN
// select, by static tables (no learning, no flooding).
class Switch final : public Device {
public:
    explicit Switch(std::string name);
    ~Switch() override;

    // Reads the Switch element's attributes and ports; the factory makes the ports' egress
    // interfaces.
    void read(pugi::xml_node element, const std::string& topologyFileName,
              const EgressInterfaceFactory& egressInterfaces);

    bool isSwitch() const override { return true; }
    EthernetPort& findEthernetPortWithName(const std::string& name) const override;
    SwitchEthernetPort& switchPort(std::size_t slotId) const;

    uint32_t blockByteSize() const { return blockByteSize_; }
    uint32_t highBufferBlocks() const { return highBufferBlocks_; }
    uint32_t lowBufferBlocks() const { return lowBufferBlocks_; }

    MacUnicastAddressTable& unicastTable() { return unicastTable_; }
    MacMulticastAddressTable& multicastTable() { return multicastTable_; }
    SwitchFabric& fabric() { return fabric_; }

    // Ingress processing once the ingress delay is over: classification, the VLAN check and
    // the wait for the fabric.
    void receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) override;
    // The fabric's delivery of one frame to the output ports; the received frame is used up.
    void deliver(double time, SwitchEthernetPort& ingress, FrameDescriptor& descriptor);

    // Each port's high-priority buffer, then its low-priority buffer, in slot order.
    void writeFrameBufferUtilization(ISimulationPersistence& sink) const;

private:
    struct Target {
        std::size_t slotId;
        bool tagged;
    };

    uint32_t classifyPriority(const SwitchEthernetPort& port, const EthernetFrame& frame) const;
    void collectTargets(const FrameDescriptor& descriptor);

    uint32_t blockByteSize_ = 128;
    uint32_t highBufferBlocks_ = 25;
    uint32_t lowBufferBlocks_ = 145;
    MacUnicastAddressTable unicastTable_;
    MacMulticastAddressTable multicastTable_;
    SwitchFabric fabric_;
    // The output ports of the frame being delivered; kept to reuse its storage.
    std::vector<Target> targets_;
};

}  // namespace netsim
