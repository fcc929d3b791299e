#pragma once

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "simulator/ethernet/Device.h"

namespace netsim {

// An Ethernet bridge. Its ports are SwitchEthernetPorts in element order.
class Switch final : public Device {
public:
    explicit Switch(std::string name) : Device(std::move(name)) {}
    ~Switch() override;

    // Reads the Switch element's attributes and ports.
    void read(pugi::xml_node element, const std::string& topologyFileName);

    bool isSwitch() const override { return true; }
    double getCost() const override { return 1.0; }
    EthernetPort& findEthernetPortWithName(const std::string& name) const override;

    uint32_t blockByteSize() const { return blockByteSize_; }
    uint32_t highBufferBlocks() const { return highBufferBlocks_; }
    uint32_t lowBufferBlocks() const { return lowBufferBlocks_; }

    void receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) override;

private:
    uint32_t blockByteSize_ = 128;
    uint32_t highBufferBlocks_ = 25;
    uint32_t lowBufferBlocks_ = 145;
};

}  // namespace netsim
