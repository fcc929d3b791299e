#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/Priority.h"

namespace netsim {

class EthernetPort;

// A configured VLAN: its identifier, the priority it imposes (unset by default) and its
// member ports as written ("Device.Port") with their tagged flags.
class Vlan {
public:
    struct Member {
        std::string portName;
        bool tagged = false;
        EthernetPort* port = nullptr;  // resolved when the VLAN is registered with the devices
    };

    Vlan(std::string name, uint16_t vid, Priority<3> priority) : name_(std::move(name)), vid_(vid), priority_(priority) {}

    const std::string& name() const { return name_; }
    uint16_t vid() const { return vid_; }
    const Priority<3>& priority() const { return priority_; }
    const std::vector<Member>& members() const { return members_; }

    // Whether the VLAN reaches the end device of that name: one of its member ports belongs
    // to it, or is a connected switch port whose link partner belongs to it. Needs the
    // members resolved.
    bool reaches(const std::string& deviceName) const;

private:
    friend class VlanManager;

    std::string name_;
    uint16_t vid_;
    Priority<3> priority_;
    std::vector<Member> members_;
};

// The VLANs of the model, built from the "Vlans" section. There is no default VLAN: a frame
// classified into a VLAN that no record names ends the run.
class VlanManager {
public:
    // Finds a port by its "Device.Port" text, failing with the device's or the port's
    // lookup message.
    using PortLookup = std::function<EthernetPort&(const std::string& text)>;

    VlanManager();
    ~VlanManager();

    // Reads and checks every Vlan element, then registers each VLAN with its member ports'
    // devices and ports.
    void createVlans(pugi::xml_node section, const std::string& topologyFileName, const PortLookup& findPort);

    // Fails with "No VLAN with VID %u defined".
    const Vlan& findVlanWithVid(uint16_t vid) const;
    const std::vector<std::unique_ptr<Vlan>>& vlans() const { return vlans_; }

private:
    void readVlan(pugi::xml_node element, const std::string& topologyFileName);
    void registerVlan(Vlan& vlan, const PortLookup& findPort);

    std::vector<std::unique_ptr<Vlan>> vlans_;
};

}  // namespace netsim
