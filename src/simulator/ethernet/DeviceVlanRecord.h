#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/ethernet/Priority.h"

namespace netsim {

// What one device knows of one VLAN: which of its ports are untagged and tagged members, and
// the priority the VLAN imposes, if any.
class DeviceVlanRecord {
public:
    explicit DeviceVlanRecord(uint16_t vid) : vid_(vid) {}

    uint16_t vid() const { return vid_; }
    // Slot ids in the order the ports joined; broadcast delivery follows this order.
    const std::vector<std::size_t>& untaggedPorts() const { return untagged_; }
    const std::vector<std::size_t>& taggedPorts() const { return tagged_; }
    const Priority<3>& priority() const { return priority_; }
    void setPriority(const Priority<3>& priority) { priority_ = priority; }

    // A port already associated either way keeps its first association.
    void addPort(std::size_t slotId, bool tagged);
    bool hasPort(std::size_t slotId) const { return association(slotId) != kNone; }
    // False for an untagged member, true for a tagged one; fails for any other port.
    bool portAssociatedTagged(std::size_t slotId) const;

private:
    enum Association : uint8_t { kNone, kUntagged, kTagged };
    Association association(std::size_t slotId) const {
        return slotId < associations_.size() ? static_cast<Association>(associations_[slotId]) : kNone;
    }

    uint16_t vid_;
    std::vector<std::size_t> untagged_;
    std::vector<std::size_t> tagged_;
    // Indexed by slot id, so the per-frame question "tagged or not" is one load.
    std::vector<uint8_t> associations_;
    Priority<3> priority_;
};

// The VLAN records of one device. Records are found through a table indexed by the VLAN
// identifier (4096 pointers, made with the first record), so classification and delivery
// find a record in constant time; devices in no VLAN pay nothing.
class DeviceVlanRecordManager {
public:
    static constexpr std::size_t kVidCount = 4096;

    DeviceVlanRecordManager();
    ~DeviceVlanRecordManager();

    // None when the device has no record for the identifier.
    DeviceVlanRecord* record(uint16_t vid) const { return vid < byVid_.size() ? byVid_[vid] : nullptr; }
    // Fails with "No DeviceVlanRecord associated with VID %u found".
    DeviceVlanRecord& findRecord(uint16_t vid) const;
    // The record for the identifier, made when there is none yet.
    DeviceVlanRecord& createRecord(uint16_t vid);
    // In the order they were made.
    const std::vector<std::unique_ptr<DeviceVlanRecord>>& records() const { return records_; }

private:
    std::vector<std::unique_ptr<DeviceVlanRecord>> records_;
    std::vector<DeviceVlanRecord*> byVid_;
};

}  // namespace netsim
