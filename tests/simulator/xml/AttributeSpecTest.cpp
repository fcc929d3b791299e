/*
 * Tests AttributeTable, which reads an XML element's attributes into the optional string members
 * of a struct. A table built from another table accepts the shared names as well as its own, and
 * uses the type name it was given in its messages. The cases check several rules: known names keep
 * their raw text, a repeated attribute keeps its later value, absent stays nullopt while empty
 * stays "", and the first unknown name raises. Two more read overloads are covered: one that
 * reports the unknown name through an out-parameter, and one that hands it to a callback.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "common/Exception.h"
#include "simulator/xml/AttributeSpec.h"
#include "simulator/xml/TopologyTestSupport.h"

namespace netsim {
namespace {

using test::expectRaised;
using test::Raised;

// The exception expected from the file-taking read. The file text is placed in the message
// verbatim, so a name like "t%s%n.orvo" shows that the message is not built through a format
// string.
Raised notValid(const std::string& file, const std::string& element, const std::string& attribute) {
    return {"simulator/Spec", "Spec::initAttribute", 27,
            file + ": element '" + element + "': attribute '" + attribute + "' not valid"};
}

// A two-level table like those of the flows: a shared part and a kind's own names.
struct FrameText {
    std::optional<std::string> name;
};
struct CanFrameText : FrameText {
    std::optional<std::string> identifier;
};
// The table maps the attribute "name" to FrameText::name, and "LinBusFrame" is the type named in
// its messages whatever tag the node has.
const AttributeTable<FrameText> kFrame("LinBusFrame", {{"name", &FrameText::name}});
// Built on kFrame, so a CanBusFrame accepts both "name" and "identifier", and its refusals name
// "CanBusFrame".
const AttributeTable<CanFrameText> kCanFrame(kFrame, "CanBusFrame", {{"identifier", &CanFrameText::identifier}});

TEST(AttributeTableTest, UnknownNamesEndInTheSharedRejection) {
    struct Case {
        const char* xml;
        std::string file;
        std::optional<std::string> name, identifier;
        std::optional<Raised> raised;
    } cases[] = {
        {R"(<CanBusFrame identifier="0x10" name="f1"/>)", "net.orvo", "f1", "0x10", std::nullopt},
        {"<CanBusFrame/>", "net.orvo", std::nullopt, std::nullopt, std::nullopt},
        // A later attribute of the same name wins.
        {R"(<CanBusFrame name="f1" name="f2"/>)", "net.orvo", "f2", std::nullopt, std::nullopt},
        {R"(<CanBusFrame name="f1" colour="red" identifier="1"/>)", "net.orvo", {}, {},
         notValid("net.orvo", "CanBusFrame", "colour")},
        {R"(<CanBusFrame Name="f1"/>)", "net.orvo", {}, {}, notValid("net.orvo", "CanBusFrame", "Name")},
        {R"(<CanBusFrame name="%s%n"/>)", "t%s.orvo", "%s%n", std::nullopt, std::nullopt},
        {R"(<CanBusFrame x="1"/>)", "t%s%n.orvo", {}, {}, notValid("t%s%n.orvo", "CanBusFrame", "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml));
        // When a refusal is expected, only the exception is checked, so the name and identifier of
        // those cases are left empty.
        if (c.raised) {
            expectRaised([&] { kCanFrame.read(document.document_element(), c.file); }, *c.raised);
            continue;
        }
        CanFrameText text = kCanFrame.read(document.document_element(), c.file);
        EXPECT_EQ(text.name, c.name);
        EXPECT_EQ(text.identifier, c.identifier);
    }
}

TEST(AttributeTableTest, TheRejectionNamesTheElementTypeNotTheNode) {
    pugi::xml_document document;
    // The tag "Frame" differs from the table's type name, yet the message below names
    // "LinBusFrame".
    ASSERT_TRUE(document.load_string(R"(<Frame id="1"/>)"));
    expectRaised([&] { kFrame.read(document.document_element(), "net.orvo"); },
                 notValid("net.orvo", "LinBusFrame", "id"));
    EXPECT_EQ(kFrame.elementTypeName(), "LinBusFrame");
    // An absent node offers nothing.
    EXPECT_EQ(kFrame.read(pugi::xml_node(), "net.orvo").name, std::nullopt);
}

// A message that names the element by its name gets the first unknown attribute after reading.
TEST(AttributeTableTest, KeepsTheFirstUnknownNameForAMessageThatNamesTheElement) {
    struct Case {
        const char* xml;
        std::optional<std::string> name, stranger;
    } cases[] = {
        {R"(<LinBusFrame name="f1"/>)", "f1", std::nullopt},
        {R"(<LinBusFrame colour="red" name="f1" x="1"/>)", "f1", "colour"},
        {R"(<LinBusFrame x="1"/>)", std::nullopt, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml));
        // Starts empty. Read fills it with the first unknown name in document order ("colour"
        // before "x") instead of throwing, and still stores the known values.
        std::optional<std::string> stranger;
        FrameText text = kFrame.read(document.document_element(), stranger);
        EXPECT_EQ(text.name, c.name);
        EXPECT_EQ(stranger, c.stranger);
    }
}

// The table form of the same rules: a shared part and a kind's own attributes, one attribute
// the desktop application writes that has no effect.
struct PortText {
    std::optional<std::string> name, speed;
};
struct SwitchPortText : PortText {
    std::optional<std::string> priority;
};

// The entry "hbuw" has no member, so the name is accepted and its value dropped; the third case
// below gets every field nullopt.
const AttributeTable<PortText> kPort("EthernetPort", {{"hbuw"}, {"name", &PortText::name}, {"speed", &PortText::speed}});
// Uses the same type name as kPort, so a refusal reads the same from either table.
const AttributeTable<SwitchPortText> kSwitchPort(kPort, "EthernetPort", {{"priority", &SwitchPortText::priority}});

TEST(AttributeTableTest, StoresTheTextOfKnownNamesAndRefusesTheRest) {
    struct Case {
        const char* xml;
        std::optional<std::string> name, speed, priority;
        std::optional<Raised> raised;
    } cases[] = {
        {R"(<EthernetPort name="P1" priority="3" speed="1000000000"/>)", "P1", "1000000000", "3", std::nullopt},
        // Absent and empty differ: the builder decides what an empty text means.
        {R"(<EthernetPort name=""/>)", "", std::nullopt, std::nullopt, std::nullopt},
        {R"(<EthernetPort hbuw="7"/>)", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        // Names are exact, and the first unknown one in document order is named.
        {R"(<EthernetPort name="P1" Speed="1" colour="red"/>)", {}, {}, {}, notValid("net.orvo", "EthernetPort", "Speed")},
        {R"(<EthernetPort speed="%s%n" x="1"/>)", {}, {}, {}, notValid("net.orvo", "EthernetPort", "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.xml));
        // A refusal ends the case before any field is compared, and the next case gets a fresh
        // document.
        if (c.raised) {
            expectRaised([&] { kSwitchPort.read(document.document_element(), "net.orvo"); }, *c.raised);
            continue;
        }
        SwitchPortText text = kSwitchPort.read(document.document_element(), "net.orvo");
        EXPECT_EQ(text.name, c.name);
        EXPECT_EQ(text.speed, c.speed);
        EXPECT_EQ(text.priority, c.priority);
    }
    // The shared part alone does not know the kind's names, and the document is left as it was.
    pugi::xml_document document;
    // kPort alone does not know "priority", so reading through the shared part refuses what
    // kSwitchPort accepts.
    ASSERT_TRUE(document.load_string(R"(<EthernetPort name="P1" priority="3"/>)"));
    expectRaised([&] { kPort.read(document.document_element(), "net.orvo"); },
                 notValid("net.orvo", "EthernetPort", "priority"));
    // The refused read leaves the node's attributes in place and unchanged.
    EXPECT_EQ(std::string(document.document_element().attribute("name").value()), "P1");
}

TEST(AttributeTableTest, AnElementTypeMayRefuseWithItsOwnMessage) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<Switch name="S1" colour="red"/>)"));
    const AttributeTable<PortText> kSwitch("Switch", {{"name", &PortText::name}});
    expectRaised(
        [&] {
            // The callback receives each unknown name. An Exception thrown from it leaves read
            // unchanged, and the message keeps its own module and text.
            kSwitch.read(document.document_element(), [](const char* name) {
                throw Exception("simulator/Switch", "Switch::Switch", 0,
                                "Encountered a Switch elmement with an invalid attribute: %s", name);
            });
        },
        {"simulator/Switch", "Switch::Switch", 0, "Encountered a Switch elmement with an invalid attribute: colour"});
    // A rejection that returns accepts the attribute and drops it.
    PortText text = kSwitch.read(document.document_element(), [](const char*) {});
    // Because the callback returned, read went on and still stored "name".
    EXPECT_EQ(text.name, "S1");
    // nonEmpty turns both an absent value and an empty text into nullopt, and passes any other
    // text through as it is.
    EXPECT_EQ(nonEmpty(text.speed), std::nullopt);
    EXPECT_EQ(nonEmpty(std::optional<std::string>("")), std::nullopt);
    EXPECT_EQ(nonEmpty(std::optional<std::string>("x")), "x");
}

}  // namespace
}  // namespace netsim
