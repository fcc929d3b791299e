#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

namespace netsim {

// One attribute taken off its node. Name and value are copied before the attribute is
// removed, so they stay readable after the element is finished and after the document is
// gone.
class TakenAttribute {
public:
    // Takes the first attribute of exactly that name; fails when there is none. An absent
    // node has no attributes.
    TakenAttribute(pugi::xml_node node, const std::string& name);

    // Takes the attribute when the node has one of that name.
    static std::optional<TakenAttribute> extractOptional(pugi::xml_node node,
                                                                     const std::string& name);

    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }

private:
    TakenAttribute(pugi::xml_node node, pugi::xml_attribute attribute);

    std::string name_;
    std::string value_;
};

// The reader through which model code reads one element of the topology file. Model code
// takes the attributes and children it understands; finish() then refuses, for a strict
// element, any attribute that nobody took. That is how a misspelt or unsupported attribute
// ends in an error naming it instead of being ignored.
//
// Taking an attribute removes it from the node once its text is copied, so every reader of
// the same node (a base class and its subclass, an attribute list, a Spec) sees only what is
// still unread, and the first untaken attribute in document order is simply the node's first
// attribute. Taking a child only marks it here: pugixml frees a removed node, while the
// caller goes on reading the child it took. A taken child therefore stays readable for as
// long as the document lives; pugixml's own node().children() still lists it, the views
// below do not.
//
// finish() must be called once reading has succeeded. The destructor never checks: it also
// runs while an earlier error unwinds, and a second error would end the process.
class TopologyElement {
public:
    // Reads an absent (empty) node as one without a name and without attributes.
    explicit TopologyElement(pugi::xml_node node, bool strict = true);
    TopologyElement(pugi::xml_node node, const std::string& expectedName, bool strict = true);
    // A string literal would otherwise convert to bool and silently pick the first form.
    TopologyElement(pugi::xml_node node, const char* expectedName, bool strict = true);
    ~TopologyElement();

    TopologyElement(const TopologyElement&) = delete;
    TopologyElement& operator=(const TopologyElement&) = delete;
    TopologyElement(TopologyElement&&) = delete;
    TopologyElement& operator=(TopologyElement&&) = delete;

    pugi::xml_node node() const { return node_; }
    std::string name() const { return node_.name(); }
    bool strict() const { return strict_; }

    TakenAttribute requiredAttribute(const std::string& name);
    std::optional<TakenAttribute> optionalAttribute(const std::string& name);

    // The first untaken child element of exactly that name; fails when there is none.
    pugi::xml_node requiredChild(const std::string& name);
    // As requiredChild, but an empty node when there is none.
    pugi::xml_node optionalChild(const std::string& name);

    // Untaken child elements only (no text, comments or instructions), in document order.
    std::size_t countChildren() const;
    std::size_t countChildren(const std::string& name) const;
    std::vector<pugi::xml_node> children() const;
    std::vector<pugi::xml_node> children(const std::string& name) const;

    // Ties a helper's lifetime to this reading: adopted objects are destroyed, last first, by
    // finish() or, when finish() is never reached, by the destructor. The object must not be
    // null.
    template <typename T>
    T& adopt(std::unique_ptr<T> object);

    // Fails a strict element that still carries an attribute, naming the first one left.
    void finish();

private:
    using Auxiliary = std::unique_ptr<void, void (*)(void*)>;

    bool isTaken(pugi::xml_node child) const;
    void releaseAuxiliaries() noexcept;

    pugi::xml_node node_;
    bool strict_;
    std::unordered_set<pugi::xml_node_struct*> takenChildren_;
    // Takes always remove the first untaken child of a name, so the taken ones of each name
    // are a prefix of that name's children; continuing after the last one keeps taking n
    // same-named children O(n) instead of O(n^2).
    std::unordered_map<std::string, pugi::xml_node> lastTakenChild_;
    std::vector<Auxiliary> auxiliaries_;
};

template <typename T>
T& TopologyElement::adopt(std::unique_ptr<T> object) {
    T& adopted = *object;
    // Owned by the holder before it is stored, so a failing push_back still deletes it.
    Auxiliary holder(object.release(), [](void* p) { delete static_cast<T*>(p); });
    auxiliaries_.push_back(std::move(holder));
    return adopted;
}

// Takes the first untaken child element of exactly that name from the parent; fails when
// there is none.
class RequiredChild {
public:
    RequiredChild(TopologyElement& parent, const std::string& name);

    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_node node_;
};

// Mixed into model classes that read their own element: the name they expect it to have.
class ElementReader {
public:
    virtual ~ElementReader() = default;
    virtual const char* expectedElementName() const = 0;
};

}  // namespace netsim
