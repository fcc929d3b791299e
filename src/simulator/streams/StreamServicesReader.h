#pragma once

#include <string>

#include <pugixml.hpp>

namespace netsim {

class Device;
class DeviceStreamServices;

// Reads the stream-service children of a device element: "StreamIdentities", "FlowMeters",
// "StreamFilters" and, for end devices, the three redundancy tables.
class StreamServicesReader {
public:
    // Whether the child is one of them; for a switch only the first three are.
    static bool isStreamServicesElement(const std::string& name, bool endDevice);

    StreamServicesReader(DeviceStreamServices& services, std::string topologyFileName);

    void read(pugi::xml_node child);

    // Each child one entry, in file order.
    void addEntries(pugi::xml_node list);
    void addFlowMeters(pugi::xml_node list);
    void addStreamFilters(pugi::xml_node list);
    void addSequenceIdentificationEntries(pugi::xml_node table);
    void addSequenceGenerationEntries(pugi::xml_node table);
    void addSequenceRecoveryEntries(pugi::xml_node table);

private:
    void addEntry(pugi::xml_node element);
    void addFlowMeter(pugi::xml_node element);
    void addStreamFilter(pugi::xml_node element);
    // The name of the device's port with that number; fails naming the device.
    std::string portNameWithNumber(const std::string& number) const;

    DeviceStreamServices& services_;
    Device& device_;
    std::string topologyFileName_;
};

}  // namespace netsim
