#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "common/Exception.h"
#include "simulator/xml/Mutator.h"
#include "simulator/xml/ReaderExercise.h"

namespace netsim {
namespace {

const char* const kSeeds[] = {
    (R"(<Timer name="t1" object="flow1" start="ECU1.P1" stop="SW1.P2" enabled="true">)"
     R"(<Entry t="1"/><Entry t="2" x="y"/><Gate state="open"/></Timer>)"),
    R"(<Timer name="%s%n" object="%d" jw="1" lw="2"><Entry/></Timer>)",
    (R"(<Timer name="a" object="b"><Entry t="1"><Gate state="open"/></Entry>)"
     R"(<Gate state="shut" x="1"/></Timer>)"),
    R"(<?xml version="1.0"?><!-- c --><Timer name="x" object="y"><![CDATA[z]]>text<?pi q?></Timer>)",
};

// Fragments of the elements read here.
const char* const kChunks[] = {
    "%s", "%n%n%n", "%999999999s", "\xc3\xa9", " name=\"dup\"", " colour=\"red\"", " enabled=\"True\"", "Name",
    "<Entry/>", "<Gate/>", "<Gate state=\"x\">", "</Timer>", "<Timer>", "<!--c-->", "<?pi x?>", "<![CDATA[x]]>",
    "&amp;", "&#0;", "&#xFFFF;", "&bogus;",
};

TEST(TopologyElementMutationTest, TheFirstSeedReadsCleanly) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(kSeeds[0]));
    test::exerciseReaders(document.document_element(),
                          [](const Exception& e) { ADD_FAILURE() << e.function() << ": " << e.message(); });
}

TEST(TopologyElementMutationTest, MutatedElementsEndInSuccessOrAnEngineError) {
    // Bounded by count, not time, so the sanitizer builds run the same cases.
    constexpr int kCases = 4000;
    const unsigned options[] = {pugi::parse_default, pugi::parse_full,
                                pugi::parse_default | pugi::parse_fragment};
    test::Mutator mutator(0x5eed, kChunks);
    std::set<std::string> raisedBy;
    for (int i = 0; i < kCases; ++i) {
        std::string text = kSeeds[mutator.below(std::size(kSeeds))];
        mutator.mutate(text);
        pugi::xml_document document;
        // A failed parse keeps what it read so far; the reader must cope with that too.
        document.load_buffer(text.data(), text.size(), options[i % std::size(options)]);
        // Mostly the root element; now and then the odd nodes a reader may be handed.
        const pugi::xml_node nodes[] = {document.first_child(), document.root(),
                                        document.document_element().first_child()};
        const std::size_t pick = mutator.below(8);
        const pugi::xml_node node = pick < std::size(nodes) ? nodes[pick] : document.document_element();
        try {
            test::exerciseReaders(node, [&](const Exception& e) {
                raisedBy.insert(e.function());
                EXPECT_FALSE(e.message().empty() || e.function().empty() || e.file().empty())
                    << "'" << e.message() << "' from '" << e.function() << "'";
            });
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not an engine error: " << e.what();
        }
        ASSERT_FALSE(HasFailure()) << "case " << i << ": " << test::printable(text);
    }
    // The cases must reach the refusals, not just stop at broken markup.
    for (const char* function :
         {"ZAVURIV_Element::ZAVURIV_Element", "ZAVURIV_Element::~ZAVURIV_Element",
          "ZAVURIV_AttributeExtractor::ZAVURIV_AttributeExtractor",
          "ZAVURIV_RequiredChildElementExtractor::ZAVURIV_RequiredChildElementExtractor",
          "Spec::initAttribute", "Boolean::setValue"}) {
        EXPECT_TRUE(raisedBy.contains(function)) << function;
    }
}

}  // namespace
}  // namespace netsim
