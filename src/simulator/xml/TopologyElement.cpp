/*
 * Implements the topology element reader. A taken attribute is copied and then removed from its
 * node, while a taken child is only recorded by its internal pointer, and the children views skip
 * recorded ones. Every constructor reports its node to ReadingPosition, so a later failure can be
 * placed in the file. optionalChild continues after the last child taken under that name. finish()
 * refuses leftover attributes on strict elements and then frees the adopted helpers; the
 * destructor only frees them.
 */
#include "simulator/xml/TopologyElement.h"

#include <utility>

#include "common/Exception.h"
#include "simulator/xml/ReadingPosition.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/ZAVURIV";

// Only elements count as children: text, comments and processing instructions carry no
// topology, and an instruction may share an element's name.
bool isElementNamed(pugi::xml_node child, const std::string& name) {
    return child.type() == pugi::node_element && name == child.name();
}

// An empty node yields an empty attribute, so an absent node fails here, and its name appears as
// empty text in the message.
pugi::xml_attribute findRequiredAttribute(pugi::xml_node node, const std::string& name) {
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) {
        throw Exception(kFile, "ZAVURIV_AttributeExtractor::ZAVURIV_AttributeExtractor", 256,
                        "ZAVURIV element '%s': missing required attribute '%s'", node.name(), name.c_str());
    }
    return attribute;
}

}  // namespace

TakenAttribute::TakenAttribute(pugi::xml_node node, const std::string& name)
    : TakenAttribute(node, findRequiredAttribute(node, name)) {}

// Name and value are copied into strings by the initializers, before the body removes the
// attribute whose storage they point into.
TakenAttribute::TakenAttribute(pugi::xml_node node, pugi::xml_attribute attribute)
    : name_(attribute.name()), value_(attribute.value()) {
    // Once removed, the attribute is invisible to later readers of the node and to finish().
    node.remove_attribute(attribute);
}

std::optional<TakenAttribute> TakenAttribute::extractOptional(
    pugi::xml_node node, const std::string& name) {
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) return std::nullopt;
    return TakenAttribute(node, attribute);
}

TopologyElement::TopologyElement(pugi::xml_node node, bool strict) : node_(node), strict_(strict) {
    // The position is recorded before the name check, so a failure of that check is placed at this
    // node.
    ReadingPosition::reach(node);
}

TopologyElement::TopologyElement(pugi::xml_node node, const std::string& expectedName, bool strict)
    : node_(node), strict_(strict) {
    ReadingPosition::reach(node);
    // The name check is exact and case-sensitive.
    if (expectedName != node.name()) {
        throw Exception(kFile, "ZAVURIV_Element::ZAVURIV_Element", 171,
                        "Expected element named '%s', encountered: '%s'", expectedName.c_str(), node.name());
    }
}

TopologyElement::TopologyElement(pugi::xml_node node, const char* expectedName, bool strict)
    : TopologyElement(node, std::string(expectedName != nullptr ? expectedName : ""), strict) {}

TopologyElement::~TopologyElement() { releaseAuxiliaries(); }

TakenAttribute TopologyElement::requiredAttribute(const std::string& name) {
    return TakenAttribute(node_, name);
}

std::optional<TakenAttribute> TopologyElement::optionalAttribute(const std::string& name) {
    return TakenAttribute::extractOptional(node_, name);
}

pugi::xml_node TopologyElement::requiredChild(const std::string& name) {
    return RequiredChild(*this, name).node();
}

pugi::xml_node TopologyElement::optionalChild(const std::string& name) {
    auto last = lastTakenChild_.find(name);
    pugi::xml_node child =
        last != lastTakenChild_.end() ? last->second.next_sibling(name.c_str()) : node_.child(name.c_str());
    while (child && !isElementNamed(child, name)) child = child.next_sibling(name.c_str());
    if (!child) return child;
    // Marking the child hides it from children() and countChildren(); recording it as the last
    // taken lets the next call continue after it.
    takenChildren_.insert(child.internal_object());
    lastTakenChild_[name] = child;
    return child;
}

// The count is taken by building the filtered vector, so it costs as much as children().
std::size_t TopologyElement::countChildren() const { return children().size(); }

std::size_t TopologyElement::countChildren(const std::string& name) const { return children(name).size(); }

std::vector<pugi::xml_node> TopologyElement::children() const {
    std::vector<pugi::xml_node> result;
    for (pugi::xml_node child : node_.children()) {
        if (child.type() == pugi::node_element && !isTaken(child)) result.push_back(child);
    }
    return result;
}

std::vector<pugi::xml_node> TopologyElement::children(const std::string& name) const {
    std::vector<pugi::xml_node> result;
    for (pugi::xml_node child : node_.children(name.c_str())) {
        if (isElementNamed(child, name) && !isTaken(child)) result.push_back(child);
    }
    return result;
}

void TopologyElement::finish() {
    if (strict_) {
        // Because taken attributes are removed, the node's first attribute is the first untaken
        // one in document order.
        if (pugi::xml_attribute left = node_.first_attribute()) {
            // Named after the destructor: the function is part of the error the desktop
            // application shows, and users know this check under that name.
            throw Exception(kFile, "ZAVURIV_Element::~ZAVURIV_Element", 181,
                            "ZAVURIV element '%s': invalid attribute: '%s'", node_.name(), left.name());
        }
    }
    // The helpers are freed only once the check has passed; if it throws, the destructor frees
    // them instead.
    releaseAuxiliaries();
}

bool TopologyElement::isTaken(pugi::xml_node child) const {
    // The internal pointer identifies a child across different xml_node handles to it.
    return takenChildren_.count(child.internal_object()) != 0;
}

void TopologyElement::releaseAuxiliaries() noexcept {
    while (!auxiliaries_.empty()) auxiliaries_.pop_back();
}

RequiredChild::RequiredChild(TopologyElement& parent,
                                                                             const std::string& name)
    : node_(parent.optionalChild(name)) {
    if (!node_) {
        // The message names the parent, since the missing child has no node to name.
        throw Exception(kFile, "ZAVURIV_RequiredChildElementExtractor::ZAVURIV_RequiredChildElementExtractor",
                        245, "ZAVURIV element '%s': missing required child element '%s'",
                        parent.node().name(), name.c_str());
    }
}

}  // namespace netsim
