/*
 * Reads a flow's explicit paths from XML and finds Ethernet ports along them. Path::read turns
 * each Node child into the named component and, when that component is a Device, the same object
 * as a Device; readPaths gathers one Path per Path child. Names are resolved through
 * NetworkDirectory, which fails on unknown ones. targetPort and passesThrough then ask devices for
 * ports with portToward and step around buses, which have no device.
 */
#include "simulator/flows/Path.h"

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/flows/NetworkDirectory.h"

namespace netsim {

EthernetPort& Path::targetPort() const {
    // A one-node path has no previous node to face, and a path ending at a bus has no port.
    if (nodes_.size() < 2 || nodes_.back().device == nullptr)
        throw Exception("simulator/Path", "Path::getTargetPort", 0, "Path of %zu node(s) has no target port",
                        nodes_.size());
    // For the path A, S1, B this is B's port toward S1.
    return nodes_.back().device->portToward(nodes_[nodes_.size() - 2].node->ownName());
}

bool Path::passesThrough(const EthernetPort& port) const {
    for (std::size_t i = 0; i + 1 < nodes_.size(); ++i) {
        const Node& from = nodes_[i];
        const Node& to = nodes_[i + 1];
        // Only hops that touch a switch count. A hop with a bus at either end is skipped because a
        // bus has no port.
        bool forwarding = (from.device != nullptr && from.device->isSwitch()) || (to.device != nullptr && to.device->isSwitch());
        if (!forwarding || from.device == nullptr || to.device == nullptr) continue;
        // Matches by object identity on the sending side of the hop: for A, S1, B with S1 a
        // switch, these are A's port toward S1 and S1's port toward B.
        if (&from.device->portToward(to.node->ownName()) == &port) return true;
    }
    return false;
}

Path Path::read(pugi::xml_node element, const NetworkDirectory& model) {
    if (element.first_attribute())
        throw Exception("simulator/PathSpec", "PathSpec::initAttribute", 8, "Function not implemented");
    Path path;
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        // Only Node children are allowed; any other element ends the read with an error.
        if (std::string(child.name()) != "Node")
            throw Exception("simulator/PathList", "PathList::readPathFromNodes", 0, "No node element found for unknown path!");
        pugi::xml_attribute name = child.attribute("name");
        if (!name)
            throw Exception("simulator/PathList", "PathList::readPathFromNodes", 0, "Missing attribute 'name' for unknown node!");
        Component& node = model.findNodeWithName(name.value());
        // dynamic_cast gives null for components that are not devices, such as buses.
        path.nodes_.push_back({&node, dynamic_cast<Device*>(&node)});
    }
    // This keeps every Path non-empty, which targetDevice relies on when it reads the last node.
    if (path.nodes_.empty())
        throw Exception("simulator/PathList", "PathList::readPathFromNodes", 0, "No nodes found in path!");
    return path;
}

std::vector<Path> readPaths(pugi::xml_node flowElement, const NetworkDirectory& model) {
    std::vector<Path> paths;
    // A flow element without Path children yields no paths and no error.
    for (pugi::xml_node child : flowElement.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::string(child.name()) != "Path")
            throw Exception("simulator/PathList", "PathList::createEthernetNetworkPath", 0,
                            "While parsing RERURU-file, encountered an unexpected element:  %s.", child.name());
        paths.push_back(Path::read(child, model));
    }
    return paths;
}

}  // namespace netsim
