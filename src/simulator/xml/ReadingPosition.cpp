#include "simulator/xml/ReadingPosition.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace netsim {
namespace {

thread_local pugi::xml_node tReached;
thread_local std::string tFailure;

// The names of the element and the named elements around it, outermost first.
std::vector<std::string> namesAround(pugi::xml_node element) {
    std::vector<std::string> names;
    for (pugi::xml_node node = element; node; node = node.parent())
        if (pugi::xml_attribute name = node.attribute("name"); name && *name.value() != 0)
            names.insert(names.begin(), name.value());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ".") + name;
    return text;
}

// Line numbers count from 1; the offset is the element's byte in the file as read.
long lineAt(const std::string& path, std::ptrdiff_t offset) {
    std::ifstream file(path, std::ios::binary);
    long line = 1;
    char c = 0;
    for (std::ptrdiff_t at = 0; at < offset && file.get(c); ++at)
        if (c == '\n') ++line;
    return file ? line : 0;
}

}  // namespace

void ReadingPosition::reach(pugi::xml_node element) noexcept { tReached = element; }

void ReadingPosition::forget() noexcept { tReached = pugi::xml_node(); }

void ReadingPosition::keepFailure(const std::string& path, const std::string& message) {
    tFailure.clear();
    if (!tReached) return;
    const std::ptrdiff_t offset = tReached.offset_debug();
    if (offset < 0) return;
    // The readers take attributes off the nodes they finish, names included, so the names
    // around the element are read from the file as it stands.
    pugi::xml_document file;
    if (!file.load_file(path.c_str())) return;
    const pugi::xml_node element =
        file.find_node([offset](pugi::xml_node node) { return node.offset_debug() == offset; });
    if (!element || std::strcmp(element.name(), tReached.name()) != 0) return;

    const std::vector<std::string> names = namesAround(element);
    // The message is about the element when it quotes the element's type, a run of the names
    // of its full name (a port by its device, or by both; a table entry by its device) or an
    // attribute value or a dotted part of one (a link by the port it cannot find).
    std::vector<std::string> quoted{element.name()};
    for (std::size_t first = 0; first < names.size(); ++first)
        for (std::size_t end = first + 1; end <= names.size(); ++end)
            quoted.push_back(joined({names.begin() + first, names.begin() + end}));
    for (pugi::xml_attribute attribute : element.attributes()) {
        const std::string value = attribute.value();
        quoted.push_back(value);
        for (std::size_t start = 0, dot = 0; dot != std::string::npos; start = dot + 1) {
            dot = value.find('.', start);
            quoted.push_back(value.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        }
    }
    bool named = false;
    for (const std::string& text : quoted)
        named = named || (!text.empty() && message.find("'" + text + "'") != std::string::npos);
    if (!named) return;
    const long line = lineAt(path, offset);
    if (line == 0) return;
    tFailure = path + ":" + std::to_string(line) + ", " + describe(element);
}

const std::string& ReadingPosition::failure() noexcept { return tFailure; }

void ReadingPosition::clearFailure() noexcept { tFailure.clear(); }

std::string ReadingPosition::describe(pugi::xml_node element) {
    std::vector<std::string> names = namesAround(element);
    const pugi::xml_attribute own = element.attribute("name");
    if (own && *own.value() != 0) return std::string(element.name()) + " '" + joined(names) + "'";
    if (names.empty()) return element.name();
    return std::string(element.name()) + " in '" + joined(names) + "'";
}

}  // namespace netsim
