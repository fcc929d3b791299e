#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "common/Exception.h"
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

// Bytes and fragments that matter to XML, to printf and to UTF-8 decoding.
const char kBytes[] = {'<', '>', '/', '=', '"', '\'', ' ', '%', '&', ';', '!', '?', '-', ':', 'a', 'Z', '0',
                       '\t', '\n', '\0', '\x80', '\xc3', '\xff'};

const char* const kChunks[] = {
    "%s", "%n%n%n", "%999999999s", "\xc3\xa9", " name=\"dup\"", " colour=\"red\"", " enabled=\"True\"", "Name",
    "<Entry/>", "<Gate/>", "<Gate state=\"x\">", "</Timer>", "<Timer>", "<!--c-->", "<?pi x?>", "<![CDATA[x]]>",
    "&amp;", "&#0;", "&#xFFFF;", "&bogus;",
};

// Every run and every platform sees the same cases: raw outputs of a fixed-seed mt19937,
// whose sequence the standard fixes, reduced by modulo (the distributions are not fixed).
class Mutator {
public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : random_() % bound; }

    void mutate(std::string& text) {
        for (std::size_t n = 1 + below(4); n > 0; --n) {
            switch (below(7)) {
                case 0:
                    if (!text.empty()) text[below(text.size())] ^= static_cast<char>(1u << below(8));
                    break;
                case 1:
                    text.insert(below(text.size() + 1), 1, kBytes[below(std::size(kBytes))]);
                    break;
                case 2:
                    if (!text.empty()) text.erase(below(text.size()), 1);
                    break;
                case 3:
                    duplicateAttribute(text);
                    break;
                case 4:
                    text.insert(below(text.size() + 1), kChunks[below(std::size(kChunks))]);
                    break;
                case 5:
                    insertHugeValue(text);
                    break;
                default:
                    text.resize(below(text.size() + 1));
                    break;
            }
        }
    }

private:
    void duplicateAttribute(std::string& text) {
        std::size_t equals = text.find("=\"", below(text.size()));
        if (equals == std::string::npos) equals = text.find("=\"");
        if (equals == std::string::npos) return;
        std::size_t begin = text.rfind(' ', equals);
        std::size_t end = text.find('"', equals + 2);
        if (begin == std::string::npos || end == std::string::npos) return;
        text.insert(end + 1, text.substr(begin, end + 1 - begin));
    }

    void insertHugeValue(std::string& text) {
        const char fills[] = {'9', '%', 'a', ' '};
        std::size_t at = text.find("=\"", below(text.size()));
        at = at == std::string::npos ? below(text.size() + 1) : at + 2;
        text.insert(at, 1000 + below(70000), fills[below(std::size(fills))]);
    }

    std::mt19937 random_;
};

std::string printable(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < 400; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += static_cast<char>(byte);
        } else {
            out += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
        }
    }
    return text.size() > 400 ? out + "... (" + std::to_string(text.size()) + " bytes)" : out;
}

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
    Mutator mutator(0x5eed);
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
        ASSERT_FALSE(HasFailure()) << "case " << i << ": " << printable(text);
    }
    // The cases must reach the refusals, not just stop at broken markup.
    for (const char* function :
         {"ZAVURIV_Element::ZAVURIV_Element", "ZAVURIV_Element::~ZAVURIV_Element",
          "ZAVURIV_AttributeExtractor::ZAVURIV_AttributeExtractor",
          "ZAVURIV_RequiredChildElementExtractor::ZAVURIV_RequiredChildElementExtractor",
          "OldZAVURIV_Element::init", "Spec::initAttribute", "Boolean::setValue"}) {
        EXPECT_TRUE(raisedBy.contains(function)) << function;
    }
}

}  // namespace
}  // namespace netsim
