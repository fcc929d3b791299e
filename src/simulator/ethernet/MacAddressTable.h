#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "simulator/ethernet/MacAddress.h"
#include "simulator/kernel/IntegerMap.h"

namespace netsim {

class Device;

// Where a switch sends frames addressed to one station. Records keep their insertion order
// for whoever lists them; forwarding looks addresses up in a hash map (O(1) per frame instead
// of a scan of every record), which holds the first record of an address, the one a scan in
// insertion order would find.
class MacUnicastAddressTable {
public:
    struct Record {
        MacAddress address;
        std::size_t slotId;
    };

    explicit MacUnicastAddressTable(const Device& owner) : owner_(owner) {}

    // Nothing happens for a record already there; a second port for one address keeps the
    // first when conflicts are tolerated and fails otherwise.
    void appendMacUnicastAddressTableRecord(const MacAddress& address, std::size_t slotId);
    // Fails with "No MAC address matching '%s' found in MAC address table".
    std::size_t findPortIdMatching(const MacAddress& address) const;
    const std::vector<Record>& records() const { return records_; }

private:
    const Device& owner_;
    std::vector<Record> records_;
    IntegerMap<std::size_t> slotByAddress_;  // looked up per frame
};

// Where a switch sends frames addressed to a group: per address, the output ports without
// repetition, in the order they were added.
class MacMulticastAddressTable {
public:
    // Creates the address's record on first use.
    void addPort(const MacAddress& address, std::size_t slotId);
    // None for an address without a record.
    const std::vector<std::size_t>* findPorts(const MacAddress& address) const {
        auto found = portsByAddress_.find(address.value());
        return found == portsByAddress_.end() ? nullptr : &found->second;
    }
    std::size_t size() const { return portsByAddress_.size(); }

private:
    std::unordered_map<uint64_t, std::vector<std::size_t>> portsByAddress_;
};

}  // namespace netsim
