#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "simulator/xml/ReadingPosition.h"

namespace netsim {

// "<file>: element '<type>': attribute '<name>' not valid": the rejection an attribute table
// ends in unless its element type states its own message. The topology file name starts it
// like the other configuration errors.
[[noreturn]] void rejectAttribute(const std::string& topologyFileName, const std::string& elementTypeName,
                                  const std::string& name);

// The attributes an element type accepts, stated as data: each name with the field of a plain
// struct that keeps its text. This is the one way new code reads an element's attributes:
//
//     struct GateSpec { std::optional<std::string> name, period; };
//     const AttributeTable<GateSpec> kGate("Gate", {{"name", &GateSpec::name}, {"period", &GateSpec::period}});
//     GateSpec spec = kGate.read(element, topologyFileName);   // unknown names are refused
//     if (!spec.name) throw Exception(...);                     // the builder's own checks and messages
//
// Reading offers every attribute in document order; a later one of the same name wins. A name
// the table lacks ends in rejectAttribute's shared message, or in the element type's own
// message when the caller passes one. An entry without a field accepts its attribute and drops it (an
// attribute the desktop application writes that has no effect here). The table converts
// nothing: a missing attribute is an empty optional, and the builder converts and checks the
// text with the messages of its element, in the order its checks must run. Tables are built
// once (static const) and looked up only while the model is loaded.
// An attribute given with empty text counts as not given where an element says so.
inline const std::optional<std::string>& nonEmpty(const std::optional<std::string>& text) {
    static const std::optional<std::string> kNone;
    return text && !text->empty() ? text : kNone;
}

template <typename Values>
class AttributeTable {
public:
    using Field = std::optional<std::string> Values::*;
    struct Entry {
        const char* name;
        Field field = nullptr;
    };
    // Receives the name of an attribute the table lacks and throws the element type's error;
    // if it returns, the attribute is dropped.
    using Rejection = std::function<void(const char* name)>;

    AttributeTable(std::string elementTypeName, std::initializer_list<Entry> entries)
        : elementTypeName_(std::move(elementTypeName)), entries_(entries) {}

    // The entries of a table for a shared part (say, every Ethernet port), then the kind's
    // own: a field of the shared part is a field of the kind's struct that derives from it.
    template <typename Base>
    AttributeTable(const AttributeTable<Base>& base, std::string elementTypeName, std::initializer_list<Entry> more)
        : elementTypeName_(std::move(elementTypeName)) {
        for (const typename AttributeTable<Base>::Entry& entry : base.entries())
            entries_.push_back({entry.name, static_cast<Field>(entry.field)});
        entries_.insert(entries_.end(), more);
    }

    const std::string& elementTypeName() const { return elementTypeName_; }
    const std::vector<Entry>& entries() const { return entries_; }

    Values read(pugi::xml_node element, const std::string& topologyFileName) const {
        return read(element, [&](const char* name) { rejectAttribute(topologyFileName, elementTypeName_, name); });
    }

    // For a message that names the element, known only once its attributes are read: keeps
    // the first attribute the table lacks in `stranger` and leaves the throwing to the caller.
    Values read(pugi::xml_node element, std::optional<std::string>& stranger) const {
        return read(element, [&stranger](const char* name) {
            if (!stranger) stranger = name;
        });
    }

    Values read(pugi::xml_node element, const Rejection& reject) const {
        ReadingPosition::reach(element);
        Values values{};
        for (pugi::xml_attribute attribute : element.attributes()) {
            const Entry* entry = find(attribute.name());
            if (entry == nullptr)
                reject(attribute.name());
            else if (entry->field != nullptr)
                values.*(entry->field) = attribute.value();
        }
        return values;
    }

private:
    const Entry* find(const char* name) const {
        for (const Entry& entry : entries_)
            if (std::strcmp(entry.name, name) == 0) return &entry;
        return nullptr;
    }

    std::string elementTypeName_;
    std::vector<Entry> entries_;
};

}  // namespace netsim
