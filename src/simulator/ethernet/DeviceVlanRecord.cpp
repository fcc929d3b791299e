/*
 * Keeps one device's VLAN memberships. A DeviceVlanRecord holds its ports twice: as lists in
 * joining order, and as a per-slot association table that answers membership and tagging checks by
 * index. DeviceVlanRecordManager owns the records and finds them by VLAN identifier through a
 * 4096-entry pointer table that is filled on the first createRecord. findRecord throws where
 * record returns null.
 */
#include "simulator/ethernet/DeviceVlanRecord.h"

#include "common/Exception.h"

namespace netsim {

void DeviceVlanRecord::addPort(std::size_t slotId, bool tagged) {
    if (hasPort(slotId)) return;
    // New slots between the old size and slotId start as kNone. For example, slot 5 on an empty
    // record grows the table to six entries, and slots 0 to 4 stay unassociated.
    if (slotId >= associations_.size()) associations_.resize(slotId + 1, kNone);
    associations_[slotId] = tagged ? kTagged : kUntagged;
    (tagged ? tagged_ : untagged_).push_back(slotId);
}

bool DeviceVlanRecord::portAssociatedTagged(std::size_t slotId) const {
    switch (association(slotId)) {
        case kUntagged: return false;
        case kTagged: return true;
        default:
            // Covers kNone, which includes slots past the end of the table.
            throw Exception("simulator/DeviceVlanRecord", "DeviceVlanRecord::portAssociatedTagged", 0,
                            "Port %zu is not associated with the calling VLAN!\n", slotId);
    }
}

DeviceVlanRecordManager::DeviceVlanRecordManager() = default;

DeviceVlanRecordManager::~DeviceVlanRecordManager() = default;

DeviceVlanRecord& DeviceVlanRecordManager::findRecord(uint16_t vid) const {
    if (DeviceVlanRecord* found = record(vid)) return *found;
    throw Exception("simulator/DeviceVlanRecordManager", "DeviceVlanRecordManager::findRecord", 0,
                    "No DeviceVlanRecord associated with VID %u found", static_cast<unsigned>(vid));
}

DeviceVlanRecord& DeviceVlanRecordManager::createRecord(uint16_t vid) {
    // A repeated identifier returns the existing record, so each VID has at most one record.
    if (DeviceVlanRecord* found = record(vid)) return *found;
    if (byVid_.empty()) byVid_.assign(kVidCount, nullptr);
    // Records are held through unique_ptr, so the pointers stored in byVid_ stay valid when
    // records_ reallocates.
    records_.push_back(std::make_unique<DeviceVlanRecord>(vid));
    byVid_[vid] = records_.back().get();
    return *records_.back();
}

}  // namespace netsim
