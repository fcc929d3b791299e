/*
 * Tests the declared-attribute types. The base DeclaredAttribute stores a name and raw text, and
 * its typed getters throw to ask for a subclass. Boolean accepts only the exact words "true" and
 * "false" and keeps its previous value when it refuses. DeclaredBooleanAttribute wraps that
 * refusal with the attribute's name and text. DeclaredAttributeList::findAttribute matches names
 * exactly. DeclaredAttributeReader::read hands each XML attribute, in document order, to the list
 * entry of that name; it wraps engine Exceptions in a message naming the element and lets other
 * exception types pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/xml/Boolean.h"
#include "simulator/xml/TopologyTestSupport.h"
#include "simulator/xml/DeclaredAttribute.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {
namespace {

using test::expectRaised;
using test::Raised;

// The module expected in every exception raised by the declared-attribute code.
constexpr const char* kReader = "simulator/ZAVURIV";
constexpr const char* kBooleanRefusal = "A parameter of type boolean must have the value 'true' or 'false'";

// Expected wrapping from read: the element's name and the inner message, joined by ": ".
Raised refusedByInit(const std::string& element, const std::string& inner) {
    return {kReader, "OldZAVURIV_Element::init", 153, "ZAVURIV element '" + element + "': " + inner};
}

// Stands in for the stream filters' priority attribute: a number kept as text until asked.
class PriorityTextAttribute : public DeclaredAttribute {
public:
    PriorityTextAttribute() : DeclaredAttribute("priority") {}

    // Parses the stored text only when asked. Reading the XML therefore accepts any text, such as
    // "high", and the failure surfaces here.
    uint32_t getValueAsPriorityT() const override {
        uint32_t priority = 0;
        if (!Convert::toUInt32(value_, priority)) {
            throw Exception("test", "PriorityTextAttribute::getValueAsPriorityT", 1,
                            "priority '%s' is not a number", value_.c_str());
        }
        return priority;
    }
};

TEST(DeclaredAttributeTest, BaseGettersAskForASubclass) {
    // The base type has no conversion of its own, so each typed getter throws "Reimplement
    // function in subclass", and each expects its own number.
    DeclaredAttribute attribute("priority", "3");
    struct Case {
        std::function<void()> get;
        const char* function;
        int32_t line;
    } cases[] = {
        {[&] { (void)attribute.getValueAsBoolean(); }, "ZAVURIV_Attribute::getValueAsBoolean", 29},
        {[&] { (void)attribute.getValueAsSizeT(); }, "ZAVURIV_Attribute::getValueAsSizeT", 37},
        {[&] { (void)attribute.getValueAsPriorityT(); }, "ZAVURIV_Attribute::getValueAsPriorityT", 33},
        {[&] { (void)attribute.getValueAsUint16(); }, "ZAVURIV_Attribute::getValueAsUint16", 41},
        {[&] { (void)attribute.getValueAsUint32(); }, "ZAVURIV_Attribute::getValueAsUint32", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        expectRaised(c.get, {kReader, c.function, c.line, "Reimplement function in subclass"});
    }
    // The base setValue stores the text verbatim, format signs included.
    attribute.setValue("%s 7");
    EXPECT_EQ(attribute.value(), "%s 7");
    EXPECT_EQ(attribute.name(), "priority");
}

TEST(DeclaredAttributeTest, BooleanAcceptsOnlyTheExactWords) {
    struct Case {
        const char* text;
        bool accepted;
        bool value;
    } cases[] = {
        {"true", true, true},      {"false", true, false},  {"True", false, false},
        {" true", false, false},   {"true ", false, false}, {"TRUE", false, false},
        {"1", false, false},       {"", false, false},      {"yes", false, false},
        {"false\n", false, false}, {"tru", false, false},   {"truefalse", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        // Each text is tried from both starting values. This shows that a refused text leaves the
        // flag as it was: "True" applied to true leaves it true.
        for (bool before : {false, true}) {
            Boolean flag(before);
            if (c.accepted) {
                flag.setValue(c.text);
                EXPECT_EQ(flag.value(), c.value);
            } else {
                expectRaised([&] { flag.setValue(c.text); },
                             {"simulator/Boolean", "Boolean::setValue", 18, kBooleanRefusal});
                EXPECT_EQ(flag.value(), before);
            }
        }
    }
}

TEST(DeclaredAttributeTest, BooleanAttributeWrapsTheRefusal) {
    struct Case {
        const char* defaultText;
        const char* text;
        bool value;  // after setValue, or the default's when it is refused
        bool refused;
    } cases[] = {
        {"false", "true", true, false}, {"true", "false", false, false}, {"false", "True", false, true},
        {"true", " true", true, true},  {"false", "%s%n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.defaultText) + " then '" + c.text + "'");
        // The default text is parsed at construction. For example, with default "false" and text
        // "True", the refusal leaves getValueAsBoolean false.
        DeclaredBooleanAttribute attribute("doy", c.defaultText);
        if (c.refused) {
            expectRaised([&] { attribute.setValue(c.text); },
                         {kReader, "ZAVURIV_BooleanAttribute::setAttributeValue", 71,
                          std::string("attribute 'doy': value is '") + c.text + "': " + kBooleanRefusal});
        } else {
            attribute.setValue(c.text);
        }
        EXPECT_EQ(attribute.getValueAsBoolean(), c.value);
        // value() still returns the default text after a successful setValue: default "false" then
        // "true" gives a boolean of true but value() "false".
        EXPECT_EQ(attribute.value(), c.defaultText);
    }
    // An invalid default is refused during construction with the bare Boolean message, not the
    // wrapped one.
    expectRaised([] { DeclaredBooleanAttribute attribute("doy", "no"); },
                 {"simulator/Boolean", "Boolean::setValue", 18, kBooleanRefusal});
}

TEST(DeclaredAttributeTest, FindAttributeMatchesTheExactName) {
    DeclaredAttribute first("priority", "1");
    DeclaredAttribute other("sduSize");
    DeclaredAttribute repeated("priority", "2");
    // The address checks below show that the list returns the very objects given to it, not
    // copies.
    DeclaredAttributeList list{first, other, repeated};
    // Of the two "priority" entries, the first one given is returned.
    EXPECT_EQ(&list.findAttribute("priority"), &first);
    EXPECT_EQ(&list.findAttribute("sduSize"), &other);
    // A case change, a trailing space, an empty name and format signs are all refused, and the
    // message quotes the name verbatim.
    for (const char* name : {"Priority", "priority ", "", "%s%n"}) {
        SCOPED_TRACE(name);
        expectRaised([&] { list.findAttribute(name); }, {kReader, "ZAVURIV_AttributeList::findAttribute", 97,
                                                         std::string("invalid attribute: '") + name + "'"});
    }
    // An empty list refuses every name with the same message.
    DeclaredAttributeList empty;
    expectRaised([&] { empty.findAttribute("priority"); },
                 {kReader, "ZAVURIV_AttributeList::findAttribute", 97, "invalid attribute: 'priority'"});
}

TEST(DeclaredAttributeTest, InitHandsEveryAttributeToItsEntry) {
    struct Case {
        const char* xml;
        std::optional<Raised> raised;
        const char* name;
        const char* priority;
        bool blocked;
    } cases[] = {
        {R"(<StreamFilter name="sf1" priority="5" blocked="true"/>)", std::nullopt, "sf1", "5", true},
        // Document order: a repeated attribute overwrites the earlier value.
        {R"(<StreamFilter priority="3" name="a" name="b"/>)", std::nullopt, "b", "3", false},
        {"<StreamFilter/>", std::nullopt, "", "", false},
        {R"(<StreamFilter name="sf1" prio="3"/>)", refusedByInit("StreamFilter", "invalid attribute: 'prio'"),
         "", "", false},
        {R"(<StreamFilter Name="sf1"/>)", refusedByInit("StreamFilter", "invalid attribute: 'Name'"), "", "",
         false},
        {R"(<StreamFilter blocked="True"/>)",
         refusedByInit("StreamFilter",
                       std::string("attribute 'blocked': value is 'True': ") + kBooleanRefusal),
         "", "", false},
        {R"(<StreamFilter blocked="%s%n%d"/>)",
         refusedByInit("StreamFilter",
                       std::string("attribute 'blocked': value is '%s%n%d': ") + kBooleanRefusal),
         "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml));
        // Fresh attributes for each case, so values from one case never reach the next.
        DeclaredAttribute name("name");
        PriorityTextAttribute priority;
        DeclaredBooleanAttribute blocked("blocked", "false");
        DeclaredAttributeList list{name, priority, blocked};
        if (c.raised) {
            expectRaised([&] { DeclaredAttributeReader::read(list, document.document_element()); }, *c.raised);
            continue;
        }
        // Attributes missing from the node leave their entries as they were: "" for name and
        // priority, and the default false for blocked.
        DeclaredAttributeReader::read(list, document.document_element());
        EXPECT_EQ(name.value(), c.name);
        EXPECT_EQ(priority.value(), c.priority);
        EXPECT_EQ(blocked.getValueAsBoolean(), c.blocked);
    }
}

TEST(DeclaredAttributeTest, PriorityTextIsAcceptedUntilItIsRead) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<StreamFilter priority="high"/>)"));
    PriorityTextAttribute priority;
    DeclaredAttributeList list{priority};
    DeclaredAttributeReader::read(list, document.document_element());
    EXPECT_EQ(priority.value(), "high");
    expectRaised(
        [&] { (void)priority.getValueAsPriorityT(); },
        {"test", "PriorityTextAttribute::getValueAsPriorityT", 1, "priority 'high' is not a number"});
}

TEST(DeclaredAttributeTest, InitComposesItsMessageAsText) {
    pugi::xml_document document;
    // The node is built through the API because these names could not come from a parsed document.
    // The test shows that both the element and attribute names reach the message verbatim.
    pugi::xml_node node = document.append_child("SF%s%n");
    node.append_attribute("%d%s") = "1";
    DeclaredAttributeList list;
    expectRaised([&] { DeclaredAttributeReader::read(list, node); },
                 refusedByInit("SF%s%n", "invalid attribute: '%d%s'"));
    // An absent node has no attributes to refuse.
    EXPECT_NO_THROW(DeclaredAttributeReader::read(list, pugi::xml_node()));
}

TEST(DeclaredAttributeTest, InitLeavesOtherErrorsAlone) {
    class Exploding : public DeclaredAttribute {
    public:
        Exploding() : DeclaredAttribute("size") {}
        // Throws a standard exception rather than the engine's, and read lets it pass unwrapped.
        void setValue(const std::string&) override { throw std::length_error("too long"); }
    };
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<FlowMeter size="1"/>)"));
    Exploding size;
    DeclaredAttributeList list{size};
    EXPECT_THROW(DeclaredAttributeReader::read(list, document.document_element()), std::length_error);
}

}  // namespace
}  // namespace netsim
