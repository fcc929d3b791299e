#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/kernel/Name.h"

namespace netsim {

// A message of the topology reader with the place its error names.
struct LocatedText {
    const char* file;
    const char* function;
    const char* format;
};

// What one kind of bus says while its ports and buses are read: each kind keeps its own
// texts, odd wording included, because users and stored files rely on them.
struct BusKindTexts {
    const char* portElement;              // "CanPort": the children of a device's port list
    LocatedText expectedPort;             // a child of another name
    LocatedText invalidPortAttribute;     // an attribute other than name and portNumber
    LocatedText portNotUnique;            // a port name twice on one device
    LocatedText portNotDefined;           // a connection naming no port of its device
    LocatedText noPortConnecting;         // a device without a port on the named bus
    LocatedText invalidBusAttribute;      // an attribute the bus element does not have
    LocatedText connectionAttribute;      // a connection child's attribute other than name
    LocatedText alreadyConnected;         // new bus, port, old bus
    bool refuseSecondConnection;          // an error, rather than a line on standard output
};

// Raises the text's error with the value as its one argument.
[[noreturn]] void throwLocated(const LocatedText& text, const std::string& value);

extern const BusKindTexts kCanTexts;
extern const BusKindTexts kLinTexts;
extern const BusKindTexts kFlexRayTexts;

// The ports of one kind that a device has, in the order of its list.
template <typename Port>
class BusPortList {
public:
    explicit BusPortList(const BusKindTexts& texts) : texts_(&texts) {}

    Port& findPortWithName(const std::string& name) const;
    Port& findPortConnectingBus(const std::string& busName) const;
    // None when no port of the list is on that bus.
    Port* findPortConnecting(const std::string& busName) const;
    const std::vector<std::unique_ptr<Port>>& ports() const { return ports_; }

protected:
    const BusKindTexts* texts_;
    std::vector<std::unique_ptr<Port>> ports_;
};

// The ports a device's list element ("CanPorts") declares.
template <typename Port>
class BusPortManager final : public BusPortList<Port> {
public:
    BusPortManager(const Component& device, const BusKindTexts& texts) : BusPortList<Port>(texts), device_(&device) {}
    const Component& device() const { return *device_; }
    void createPorts(pugi::xml_node section);

private:
    const Component* device_;
};

// The buses of one kind and the ports of that kind on every device, which the buses connect.
// A bus element names its ports in children whose one attribute is "Device.Port"; the port
// is the text after its last '.', the device the piece before that ("A.H1.P1" is H1's P1).
template <typename BusType, typename Port>
class BusManager {
public:
    using DeviceLookup = std::function<Component&(const std::string& name)>;

    explicit BusManager(const BusKindTexts& texts) : texts_(&texts) {}

    BusPortManager<Port>& createPorts(const Component& device, pugi::xml_node section);
    // None for a device without ports of this kind.
    const BusPortList<Port>* portsOf(const Component& device) const;
    // A list without ports for a device that has none, so that its lookups fail with the
    // kind's own messages.
    const BusPortList<Port>& portListOf(const Component& device) const;

    BusType* find(const std::string& name) const;
    const std::vector<std::unique_ptr<BusType>>& buses() const { return buses_; }

protected:
    // Refuses an attribute the bus element does not have.
    [[noreturn]] void refuseBusAttribute(const char* name) const;
    // Connects the ports that the element's children name, at the bus's bit rate.
    void connectPorts(BusType& bus, pugi::xml_node element, uint64_t bitRate, const DeviceLookup& findDevice) const;

    const BusKindTexts* texts_;
    // Ports before buses: the frames waiting in the ports belong to the buses' pools and go
    // with them.
    std::vector<std::unique_ptr<BusPortManager<Port>>> portLists_;
    std::vector<std::unique_ptr<BusType>> buses_;

private:
    Port& extractPortInformation(pugi::xml_node element, const DeviceLookup& findDevice) const;

    BusPortList<Port> none_{*texts_};
};

// The buses of CAN and LIN: a name and a bit rate ("speed"), which becomes every connected
// port's.
template <typename BusType, typename Port>
class EventTriggeredBusManager : public BusManager<BusType, Port> {
public:
    using typename BusManager<BusType, Port>::DeviceLookup;
    using BusManager<BusType, Port>::BusManager;

    void createBuses(pugi::xml_node section, const DeviceLookup& findDevice);
};

}  // namespace netsim
