#pragma once

#include <vector>

#include <pugixml.hpp>

namespace netsim {

// The child elements of a node in document order: no text, comments or instructions.
inline std::vector<pugi::xml_node> elementChildren(pugi::xml_node node) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) children.push_back(child);
    return children;
}

}  // namespace netsim
