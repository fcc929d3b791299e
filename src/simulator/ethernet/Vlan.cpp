/*
 * Reads the Vlan elements of a section into Vlan objects and wires them into devices and ports.
 * createVlans runs readVlan on each element, which checks attributes, member ports and the rules
 * across VLANs before storing the VLAN. Only after all have passed does registerVlan resolve each
 * member's port name through the caller's lookup, add the slot to the device's record for the VID
 * and set the switch port's VLAN data. reaches and findVlanWithVid query the stored VLANs, and
 * reaches finds nothing until members are resolved.
 */
#include "simulator/ethernet/Vlan.h"

#include <cstring>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/SwitchEthernetPort.h"
#include "simulator/xml/AttributeSpec.h"
#include "simulator/xml/ReadingPosition.h"

namespace netsim {
namespace {
// Module name given to every Exception raised here.
constexpr const char* kFile = "simulator/VlanManager";

// Each attribute stays an optional string until its own check converts it.
struct VlanSpec {
    std::optional<std::string> name, vid, priority;
};
// An attribute not in this table comes back through read's second argument, and the caller rejects
// it.
const AttributeTable<VlanSpec> kVlanAttributes("Vlan", {{"name", &VlanSpec::name},
                                                        {"vid", &VlanSpec::vid},
                                                        {"priority", &VlanSpec::priority}});

struct MemberSpec {
    std::optional<std::string> name, tagged;
};
const AttributeTable<MemberSpec> kMemberAttributes("EthernetPort", {{"name", &MemberSpec::name},
                                                                    {"tagged", &MemberSpec::tagged}});

}  // namespace

bool Vlan::reaches(const std::string& deviceName) const {
    for (const Member& member : members_) {
        // Unresolved members have a null port and are skipped, so before registration no device is
        // reached.
        if (member.port == nullptr) continue;
        const Device& owner = member.port->device();
        // A member port on the end device itself reaches it directly.
        if (owner.isEndDevice() && owner.ownName() == deviceName) return true;
        if (!member.port->isSwitchPort()) continue;
        // Only the device at the other end of the switch port's link is compared, so an end device
        // behind a further switch does not count.
        const EthernetPort* partner = member.port->partnerPort();
        if (partner != nullptr && partner->device().ownName() == deviceName) return true;
    }
    return false;
}

VlanManager::VlanManager() = default;

VlanManager::~VlanManager() = default;

void VlanManager::createVlans(pugi::xml_node section, const std::string& topologyFileName,
                              const PortLookup& findPort) {
    for (pugi::xml_node element : section.children()) {
        // Text and comment nodes are skipped; any element not named Vlan ends the run.
        if (element.type() != pugi::node_element) continue;
        if (std::strcmp(element.name(), "Vlan") != 0)
            throw Exception(kFile, "VlanManager::createVlans", 0, "In orvo-file '%s', element '%s': element not valid",
                            topologyFileName.c_str(), element.name());
        readVlan(element, topologyFileName);
    }
    // Only once every VLAN has passed its checks do devices and ports learn of them. The members'
    // elements are behind, and a port that cannot be found would be blamed on the last one read.
    ReadingPosition::forget();
    // Registration follows document order, so records and port settings are made in the order the
    // VLANs were written.
    for (auto& vlan : vlans_) registerVlan(*vlan, findPort);
}

void VlanManager::readVlan(pugi::xml_node element, const std::string& topologyFileName) {
    const char* file = topologyFileName.c_str();
    std::optional<std::string> stranger;
    const VlanSpec spec = kVlanAttributes.read(element, stranger);
    // A missing name becomes empty and is still used in messages and in the uniqueness check, so
    // two unnamed VLANs clash in step 4.
    const std::string name = spec.name.value_or("");
    if (stranger)
        throw Exception(kFile, "Vlan::Vlan", 0, "In orvo-file '%s', Vlan-element '%s', attribute '%s': attribute not valid",
                        file, name.c_str(), stranger->c_str());

    // 1. identifier
    uint16_t vid = 0;
    // A missing attribute, text that does not convert, 0 or 4095 all fail here; 1-4094 pass.
    if (!spec.vid || !Convert::toUInt16(*spec.vid, vid) || vid < 1 || vid > 4094)
        throw Exception(kFile, "Vlan::Vlan", 0, "In orvo-file '%s', Vlan-element, attribute 'vlanId': attribute missing or invalid",
                        file);

    // 2. priority
    Priority<3> priority;
    // Without the attribute the priority stays unset, and registerVlan then leaves the records'
    // priority alone.
    if (spec.priority) {
        uint32_t value = 0;
        if (!Convert::toUInt32(*spec.priority, value))
            throw Exception(kFile, "Vlan::Vlan", 0,
                            "In orvo-file '%s', Vlan-element '%s', attribute 'priority': must be a number", file,
                            name.c_str());
        // Read as 32 bits so that an out-of-range number such as 9 is reported with its value.
        if (value > 7)
            throw Exception(kFile, "Vlan::Vlan", 0,
                            "In orvo-file '%s', Vlan-element '%s', attribute 'priority': set to %u, valid range is 0-7",
                            file, name.c_str(), value);
        priority.set(value);
    }

    auto vlan = std::make_unique<Vlan>(name, vid, priority);

    // 3. member ports
    for (pugi::xml_node child : element.children()) {
        // Text and comment nodes among the members are skipped like those between VLANs.
        if (child.type() != pugi::node_element) continue;
        const MemberSpec member = kMemberAttributes.read(child, stranger);
        const std::string portName = member.name.value_or("");
        if (stranger)
            throw Exception(kFile, "Vlan::Vlan", 0,
                            "In orvo-file '%s', Vlan-element '%s', EthernetPort-element '%s', attribute '%s': "
                            "attribute not valid",
                            file, name.c_str(), portName.c_str(), stranger->c_str());
        if (portName.empty())
            throw Exception(kFile, "Vlan::Vlan", 0,
                            "In orvo-file '%s', Vlan-element '%s', EthernetPort-element, attribute 'name': attribute "
                            "missing or not defined",
                            file, name.c_str());
        const std::string tagged = member.tagged.value_or("");
        if (tagged.empty())
            throw Exception(kFile, "Vlan::Vlan", 0,
                            "In orvo-file '%s', Vlan-element '%s', EthernetPort-element '%s', attribute 'tagged': "
                            "attribute missing or not defined",
                            file, name.c_str(), portName.c_str());
        // Only the exact lowercase words pass; "True" or "1" fail.
        if (tagged != "true" && tagged != "false")
            throw Exception(kFile, "Vlan::Vlan", 0,
                            "In orvo-file '%s', Vlan-element '%s', EthernetPort-element '%s', attribute 'tagged': must "
                            "be 'true' or 'false'",
                            file, name.c_str(), portName.c_str());
        bool isTagged = tagged == "true";
        // A port named twice in one VLAN always fails; the message depends on the flags: tagged
        // twice gives "Duplicate", tagged then untagged gives "both untagged and tagged".
        for (const Vlan::Member& earlier : vlan->members_) {
            if (earlier.portName != portName) continue;
            if (earlier.tagged == isTagged)
                throw Exception(kFile, "Vlan::Vlan", 0,
                                "'%s': Vlan-element '%s': EthernetPort-element '%s': Duplicate specification of port's "
                                "association with VLAN",
                                file, name.c_str(), portName.c_str());
            throw Exception(kFile, "Vlan::Vlan", 0,
                            "'%s': Vlan-element '%s': EthernetPort-element '%s': A port cannot be associated both "
                            "untagged and tagged with the same VLAN",
                            file, name.c_str(), portName.c_str());
        }
        // The port pointer stays null until registerVlan resolves the name.
        vlan->members_.push_back({portName, isTagged, nullptr});
    }
    // What follows is about the VLAN as a whole.
    ReadingPosition::reach(element);

    // 4. unique name
    for (const auto& other : vlans_)
        if (other->name() == name)
            throw Exception(kFile, "VlanManager::createVlans", 0,
                            "In orvo-file '%s', Vlan-element, attribute 'name': Vlan name is not unique", file);

    // 5. a port has at most one port VLAN
    for (const Vlan::Member& member : vlan->members_) {
        // Tagged membership is not limited; only untagged membership is, to one VLAN per port
        // name.
        if (member.tagged) continue;
        for (const auto& other : vlans_)
            for (const Vlan::Member& earlier : other->members_)
                if (!earlier.tagged && earlier.portName == member.portName)
                    throw Exception(kFile, "VlanManager::createVlans", 0,
                                    "Ethernet port '%s' associated untagged with more than one VLAN",
                                    member.portName.c_str());
    }
    // Stored only after every check passed.
    vlans_.push_back(std::move(vlan));
}

void VlanManager::registerVlan(Vlan& vlan, const PortLookup& findPort) {
    for (Vlan::Member& member : vlan.members_) {
        // The lookup raises its own error for an unknown device or port name.
        EthernetPort& port = findPort(member.portName);
        member.port = &port;
        Device& device = port.device();
        // Each member adds its slot and tagged flag to its device's record for this VID.
        DeviceVlanRecord& record = device.createRecord(vlan.vid());
        record.addPort(device.findPortSlotId(port), member.tagged);
        if (port.isSwitchPort()) {
            // The cast relies on isSwitchPort meaning the port is a SwitchEthernetPort.
            auto& switchPort = static_cast<SwitchEthernetPort&>(port);
            if (member.tagged)
                switchPort.addTaggedVlan(vlan.vid());
            else
                switchPort.setPortVlanId(vlan.vid());
        }
        // A record that already has a priority keeps it; an unset VLAN priority changes nothing.
        if (vlan.priority().isSet() && !record.priority().isSet()) record.setPriority(vlan.priority());
    }
}

const Vlan& VlanManager::findVlanWithVid(uint16_t vid) const {
    // Returns the first stored VLAN with that VID, in document order.
    for (const auto& vlan : vlans_)
        if (vlan->vid() == vid) return *vlan;
    // The VID is widened to unsigned to match %u.
    throw Exception(kFile, "VlanManager::findVlanWithVid", 0, "No VLAN with VID %u defined", static_cast<unsigned>(vid));
}

}  // namespace netsim
