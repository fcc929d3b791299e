#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Mutations of topology text for the tests that feed readers damaged input: byte flips,
// inserted bytes that matter to XML, printf and UTF-8, dropped bytes, duplicated attributes,
// fragments of the elements under test, huge values and cut-off text.
namespace netsim::test {

// Every run and every platform sees the same cases: raw outputs of a fixed-seed mt19937,
// whose sequence the standard fixes, reduced by modulo (the distributions are not fixed).
class Mutator {
public:
    // The fragments are inserted whole; they are the markup of the elements being read.
    template <std::size_t N>
    Mutator(uint32_t seed, const char* const (&chunks)[N]) : random_(seed), chunks_(std::begin(chunks), std::end(chunks)) {}

    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : random_() % bound; }

    void mutate(std::string& text) {
        static const char kBytes[] = {'<', '>', '/', '=', '"', '\'', ' ', '%', '&', ';', '!', '?', '-', ':', 'a', 'Z', '0',
                                      '\t', '\n', '\0', '\x80', '\xc3', '\xff'};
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
                    text.insert(below(text.size() + 1), chunks_[below(chunks_.size())]);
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
    std::vector<std::string> chunks_;
};

// The text with unprintable bytes escaped, cut at 400 characters, for a failure message.
inline std::string printable(const std::string& text) {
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

}  // namespace netsim::test
