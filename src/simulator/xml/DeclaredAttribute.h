#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/xml/Boolean.h"

namespace netsim {

// An attribute declared by a model object for the older, list-based reading. The value is
// kept as text and parsed only when a getter asks, so a bad number is reported by the
// subclass that knows what the number means.
class DeclaredAttribute {
public:
    explicit DeclaredAttribute(std::string name, std::string value = std::string());
    virtual ~DeclaredAttribute() = default;
    DeclaredAttribute(const DeclaredAttribute&) = delete;
    DeclaredAttribute& operator=(const DeclaredAttribute&) = delete;

    // A subclass overrides the one getter that fits its meaning; the others fail.
    virtual bool getValueAsBoolean() const;
    virtual uint64_t getValueAsSizeT() const;
    virtual uint32_t getValueAsPriorityT() const;
    virtual uint16_t getValueAsUint16() const;
    virtual uint32_t getValueAsUint32() const;
    virtual void setValue(const std::string& value);

    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }

protected:
    std::string name_;
    std::string value_;
};

class DeclaredBooleanAttribute : public DeclaredAttribute {
public:
    // The default text is parsed at once and remains the attribute's raw value text.
    DeclaredBooleanAttribute(std::string name, const std::string& defaultText);

    bool getValueAsBoolean() const override;
    void setValue(const std::string& text) override;

    const Boolean& flag() const { return flag_; }

private:
    Boolean flag_;
};

// The attributes a model object declares, in declaration order; the object owns them.
class DeclaredAttributeList {
public:
    DeclaredAttributeList() = default;
    DeclaredAttributeList(std::initializer_list<std::reference_wrapper<DeclaredAttribute>> attributes);

    void add(DeclaredAttribute& attribute) { attributes_.push_back(&attribute); }

    // The first entry of exactly that name.
    DeclaredAttribute& findAttribute(const std::string& name) const;

private:
    std::vector<DeclaredAttribute*> attributes_;
};

// The older, list-based reading of an element's attributes.
class DeclaredAttributeReader {
public:
    // Hands every attribute of the node, in document order, to the list entry of its name.
    // Leaves the node as it is.
    static void read(DeclaredAttributeList& list, pugi::xml_node node);
};

}  // namespace netsim
