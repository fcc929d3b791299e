/*
 * Fills and queries a switch's MAC tables. Unicast records map an address to one port slot through
 * slotByAddress_, while records_ keeps them in insertion order; multicast records collect port
 * slots per address.
 */
#include "simulator/ethernet/MacAddressTable.h"

#include <algorithm>

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/kernel/EngineServices.h"

namespace netsim {

void MacUnicastAddressTable::appendMacUnicastAddressTableRecord(const MacAddress& address, std::size_t slotId) {
    bool inserted;
    // When the address is known, known is the slot already stored, so the first record stays and
    // records_ gets no duplicate.
    const std::size_t known = slotByAddress_.tryEmplace(address.value(), slotId, inserted);
    if (inserted) {
        records_.push_back({address, slotId});
        return;
    }
    // The same address and port again changes nothing; with conflicts tolerated the later port is
    // dropped without notice.
    if (known == slotId || tolerateMacConflicts()) return;
    // Ports are named lower slot first, so the message reads the same whichever record arrived
    // first.
    std::size_t lower = std::min(known, slotId);
    std::size_t higher = std::max(known, slotId);
    throw Exception("simulator/MacUnicastAddressTable", "MacUnicastAddressTable::appendMacUnicastAddressTableRecord", 0,
                    "Conflicting MAC unicast address records encountered: both '%s' and '%s' route unicast flows ",
                    owner_.port(lower).name().c_str(), owner_.port(higher).name().c_str());
}

std::size_t MacUnicastAddressTable::findPortIdMatching(const MacAddress& address) const {
    if (const std::size_t* slot = slotByAddress_.find(address.value())) return *slot;
    throw Exception("simulator/MacUnicastAddressTable", "MacUnicastAddressTable::findPortIdMatching", 0,
                    "No MAC address matching '%s' found in MAC address table", address.toString().c_str());
}

void MacMulticastAddressTable::addPort(const MacAddress& address, std::size_t slotId) {
    std::vector<std::size_t>& ports = portsByAddress_[address.value()];
    // A repeated slot is skipped, so each port appears once per address, in the order first added.
    if (std::find(ports.begin(), ports.end(), slotId) == ports.end()) ports.push_back(slotId);
}

}  // namespace netsim
