#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/nr/NewRadioPort.h"
#include "simulator/nr/NewRadioTransportProtocol.h"

namespace netsim {

class CommunicationStack;
class EndDevice;

// The NR ports of one end device in element order, and the device's "NRTp" module, which
// sends through them and takes what they receive.
class NewRadioPortManager {
public:
    NewRadioPortManager(EndDevice& device, CommunicationStack& stack, uint16_t& identification);
    ~NewRadioPortManager();

    EndDevice& device() const { return device_; }
    NewRadioTransportProtocol& transportProtocol() { return transport_; }
    const std::vector<std::unique_ptr<NewRadioPort>>& ports() const { return ports_; }

    // A "NewRadioPorts" list: one NewRadioPort element per port, names unique in the device
    // (its Ethernet ports, read before, included).
    void createNewRadioPorts(pugi::xml_node list, const std::string& topologyFileName,
                             const NewRadioPort::FileResolver& resolveFile);
    // Fails with "No New Radio Port named '%s' defined".
    NewRadioPort& findNewRadioPort(const std::string& name) const;
    NewRadioPort* find(const std::string& name) const;

private:
    bool hasEthernetPortNamed(const std::string& name) const;

    EndDevice& device_;
    NewRadioTransportProtocol transport_;  // the ports deliver to it: it goes after them
    std::vector<std::unique_ptr<NewRadioPort>> ports_;
};

}  // namespace netsim
