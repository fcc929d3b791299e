/*
 * Implements the list-based attribute reading. The base attribute stores raw text, and every typed
 * getter throws until a subclass overrides it. The boolean subclass parses its text on
 * construction and on every set. The list finds entries by name, and the reader hands each node
 * attribute to its entry, wrapping any failure with the element's name.
 */
#include "simulator/xml/DeclaredAttribute.h"

#include <utility>

#include "common/Exception.h"

namespace netsim {
namespace {
// The reader's messages name the file the reader classes once shared.
constexpr const char* kFile = "simulator/ZAVURIV";

// Being noreturn lets the getters below end without a return statement.
[[noreturn]] void failInSubclass(const char* function, int32_t line) {
    throw Exception(kFile, function, line, "Reimplement function in subclass");
}
}  // namespace

DeclaredAttribute::DeclaredAttribute(std::string name, std::string value)
    : name_(std::move(name)), value_(std::move(value)) {}

bool DeclaredAttribute::getValueAsBoolean() const {
    failInSubclass("ZAVURIV_Attribute::getValueAsBoolean", 29);
}

uint64_t DeclaredAttribute::getValueAsSizeT() const {
    failInSubclass("ZAVURIV_Attribute::getValueAsSizeT", 37);
}

uint32_t DeclaredAttribute::getValueAsPriorityT() const {
    failInSubclass("ZAVURIV_Attribute::getValueAsPriorityT", 33);
}

uint16_t DeclaredAttribute::getValueAsUint16() const {
    failInSubclass("ZAVURIV_Attribute::getValueAsUint16", 41);
}

uint32_t DeclaredAttribute::getValueAsUint32() const {
    failInSubclass("ZAVURIV_Attribute::getValueAsUint32", 45);
}

// The base class stores the text unchecked; parsing is left to the getter a subclass provides.
void DeclaredAttribute::setValue(const std::string& value) { value_ = value; }

DeclaredBooleanAttribute::DeclaredBooleanAttribute(std::string name, const std::string& defaultText)
    : DeclaredAttribute(std::move(name), defaultText) {
    // A default text other than "true" or "false" makes the constructor itself throw.
    flag_.setValue(defaultText);
}

bool DeclaredBooleanAttribute::getValueAsBoolean() const { return flag_.value(); }

void DeclaredBooleanAttribute::setValue(const std::string& text) {
    try {
        // On refusal the flag keeps its previous value, and the message gains the attribute's name
        // and the refused text.
        flag_.setValue(text);
    } catch (const Exception& e) {
        throw Exception(kFile, "ZAVURIV_BooleanAttribute::setAttributeValue", 71,
                        "attribute '%s': value is '%s': %s", name_.c_str(), text.c_str(),
                        e.message().c_str());
    }
}

DeclaredAttributeList::DeclaredAttributeList(
    std::initializer_list<std::reference_wrapper<DeclaredAttribute>> attributes) {
    // Entries keep the order given, so for duplicate names findAttribute returns the earliest one.
    for (DeclaredAttribute& attribute : attributes) add(attribute);
}

DeclaredAttribute& DeclaredAttributeList::findAttribute(const std::string& name) const {
    for (DeclaredAttribute* attribute : attributes_) {
        if (attribute->name() == name) return *attribute;
    }
    throw Exception(kFile, "ZAVURIV_AttributeList::findAttribute", 97, "invalid attribute: '%s'",
                    name.c_str());
}

void DeclaredAttributeReader::read(DeclaredAttributeList& list, pugi::xml_node node) {
    try {
        for (pugi::xml_attribute attribute : node.attributes()) {
            // The first unknown or refused attribute stops the loop, and the attributes before it
            // stay set on their entries.
            list.findAttribute(attribute.name()).setValue(attribute.value());
        }
    } catch (const Exception& e) {
        // Element and attribute names come from the file and may hold '%'.
        throw Exception::withText(kFile, "OldZAVURIV_Element::init", 153,
                                  std::string("ZAVURIV element '") + node.name() + "': " + e.message());
    }
}

}  // namespace netsim
