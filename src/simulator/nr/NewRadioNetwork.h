#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/nr/BaseStation.h"
#include "simulator/nr/NewRadioLink.h"
#include "simulator/nr/NewRadioPortManager.h"

namespace netsim {

class CommunicationStack;
class Component;
class EgressInterfaceFactory;
class EndDevice;
class Ipdu;
class UdpFlow;

// Everything 5G NR of one model: the radio ports of every end device that has some (hosts
// and base stations), the radio links between them, and the Identification counter of the
// datagrams sent over them. The system model owns it and hands it what it needs from
// elsewhere: how a device joins the model, how names are looked up, how delay files are found.
class NewRadioNetwork {
public:
    using FileResolver = NewRadioPort::FileResolver;
    // Takes a new device into the model and returns its communication stack.
    using AddDevice = std::function<CommunicationStack&(std::unique_ptr<EndDevice> device)>;
    using NodeLookup = std::function<Component&(const std::string& name)>;
    using NameTaken = std::function<bool(const std::string& name)>;

    explicit NewRadioNetwork(FileResolver resolveFile);
    ~NewRadioNetwork();
    NewRadioNetwork(const NewRadioNetwork&) = delete;
    NewRadioNetwork& operator=(const NewRadioNetwork&) = delete;
    // Releases the links and ports (with their tasks) ahead of the devices they belong to.
    void clear();

    // The "BaseStations" section: one device per BaseStation element, in element order.
    void createBaseStations(pugi::xml_node section, const std::string& topologyFileName,
                            const EgressInterfaceFactory& egressInterfaces, const AddDevice& addDevice);
    const std::vector<BaseStation*>& baseStations() const { return baseStations_; }

    // A device's "NewRadioPorts" list.
    NewRadioPortManager& createNewRadioPorts(EndDevice& device, CommunicationStack& stack, pugi::xml_node list,
                                             const std::string& topologyFileName);
    // The radio ports of the device; none when it has none.
    NewRadioPortManager* portsOf(const Component& device) const;

    // The "NewRadioLinks" section: links by the rules of every link, between radio ports. A
    // link name must be unique among these links and those nameTaken knows.
    void createLinks(pugi::xml_node section, const std::string& topologyFileName, const NodeLookup& findNode,
                     const NameTaken& nameTaken);
    const std::vector<std::unique_ptr<NewRadioLink>>& links() const { return links_; }

    // Load: the flow leaves from that radio port of its source device's stack; the device's
    // "NRTp" carries the IPDU over it.
    void addRoute(CommunicationStack& source, Ipdu& ipdu, const UdpFlow& flow, NewRadioPort& port);

private:
    FileResolver resolveFile_;
    uint16_t identification_ = 0;  // of NR datagrams only; wraps
    std::vector<BaseStation*> baseStations_;
    std::vector<std::unique_ptr<NewRadioPortManager>> portManagers_;
    std::vector<std::unique_ptr<NewRadioLink>> links_;  // refer to ports: they go first
};

}  // namespace netsim
