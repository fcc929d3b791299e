#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace netsim {

class Component;
class Device;
class EthernetPort;
class NetworkDirectory;

// The explicit way of a flow through the network: the source device, the forwarding nodes,
// the target device. Nodes that are not devices (buses) have no Ethernet ports.
class Path {
public:
    struct Node {
        Component* node;
        Device* device;  // none for buses
    };

    const std::vector<Node>& nodes() const { return nodes_; }
    Device* targetDevice() const { return nodes_.back().device; }
    // The port of the last node that faces the next-to-last node.
    EthernetPort& targetPort() const;
    // Whether the flow leaves through the port on its way (at a node next to a switch).
    bool passesThrough(const EthernetPort& port) const;

    // Reads the Node children of a Path element.
    static Path read(pugi::xml_node element, const NetworkDirectory& model);

private:
    std::vector<Node> nodes_;
};

// A flow's paths in element order, read from its Path children.
std::vector<Path> readPaths(pugi::xml_node flowElement, const NetworkDirectory& model);

}  // namespace netsim
