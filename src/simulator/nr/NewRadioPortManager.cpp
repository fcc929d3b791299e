/*
 * Creates and looks up one device's NR ports. createNewRadioPorts builds each port against the
 * device and the manager's NRTp, then refuses a name already used by an NR port or by another port
 * of the device. find and findNewRadioPort search in element order. The NRTp uses the
 * identification counter passed in, which is shared with the caller.
 */
#include "simulator/nr/NewRadioPortManager.h"

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {

NewRadioPortManager::NewRadioPortManager(EndDevice& device, CommunicationStack& stack, uint16_t& identification)
    : device_(device), transport_(stack, identification) {}

NewRadioPortManager::~NewRadioPortManager() = default;

void NewRadioPortManager::createNewRadioPorts(pugi::xml_node list, const std::string& topologyFileName,
                                              const NewRadioPort::FileResolver& resolveFile) {
    TopologyElement reader(list);
    for (pugi::xml_node child : reader.children()) {
        TopologyElement element(child, "NewRadioPort", false);
        // The port is built before the name check, so a malformed element fails with its own
        // message first; a duplicate port is destroyed by its unique_ptr when the exception
        // leaves.
        auto port = std::make_unique<NewRadioPort>(device_, transport_, child, topologyFileName, resolveFile);
        if (find(port->ownName()) != nullptr || hasEthernetPortNamed(port->ownName()))
            throw Exception("simulator/5G", "NR::PortManager::createNewRadioPorts", 0,
                            "New Radio port name '%s' is not unique", port->ownName().c_str());
        // Names stay unique across several lists too, because find searches ports from earlier
        // calls.
        ports_.push_back(std::move(port));
    }
    reader.finish();
}

// A port name is unique within its device, whatever the kind of port: a flow or a timer that
// names a port must mean one port.
bool NewRadioPortManager::hasEthernetPortNamed(const std::string& name) const {
    // The search covers every port in the device's ports() list.
    for (const auto& port : device_.ports())
        if (port->ownName() == name) return true;
    return false;
}

// Returns the first match; since names are refused on duplicate, there is at most one.
NewRadioPort* NewRadioPortManager::find(const std::string& name) const {
    for (const auto& port : ports_)
        if (port->ownName() == name) return port.get();
    return nullptr;
}

NewRadioPort& NewRadioPortManager::findNewRadioPort(const std::string& name) const {
    if (NewRadioPort* port = find(name)) return *port;
    throw Exception("simulator/5G", "NR::PortManager::findNewRadioPort", 0, "No New Radio Port named '%s' defined",
                    name.c_str());
}

}  // namespace netsim
