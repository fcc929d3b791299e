#pragma once

#include <functional>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "common/Exception.h"
#include "simulator/xml/Boolean.h"
#include "simulator/xml/AttributeSpec.h"
#include "simulator/xml/TopologyElement.h"

// Readings of one node the way model builders read elements, shared by the mutation test and
// the libFuzzer target. Whatever the node is, each reading must either succeed or raise the
// engine's Exception; anything else, or a crash, is a fault of the reader.
namespace netsim::test {

struct TimerText {
    std::optional<std::string> name, object, start, stop;
};
struct GatedTimerText : TimerText {
    std::optional<std::string> enabled;
};

// A shared part and a kind's own names.
inline const AttributeTable<GatedTimerText>& gatedTimerTable() {
    static const AttributeTable<TimerText> kTimer(
        "Timer", {{"name", &TimerText::name}, {"object", &TimerText::object}, {"start", &TimerText::start}, {"stop", &TimerText::stop}});
    static const AttributeTable<GatedTimerText> kGatedTimer(kTimer, "Timer", {{"enabled", &GatedTimerText::enabled}, {"jw"}});
    return kGatedTimer;
}

inline void readWithTable(pugi::xml_node node) {
    const GatedTimerText text = gatedTimerTable().read(node, "mutated.orvo");
    if (nonEmpty(text.enabled)) {
        Boolean flag;
        flag.setValue(*text.enabled);
    }
}

// With the first unknown name kept for a message that names the element.
inline void readWithTableNamingTheElement(pugi::xml_node node) {
    std::optional<std::string> stranger;
    const GatedTimerText text = gatedTimerTable().read(node, stranger);
    if (stranger)
        throw Exception("simulator/Timer", "Timer::Timer", 0, "Timer '%s': attribute '%s' not valid",
                        text.name.value_or("").c_str(), stranger->c_str());
}

// A strict reader with a few known attributes and children.
inline void readAsTimer(pugi::xml_node node) {
    TopologyElement timer(node, "Timer");
    timer.requiredAttribute("name");
    timer.requiredAttribute("object");
    timer.optionalAttribute("start");
    timer.optionalAttribute("stop");
    if (std::optional<TakenAttribute> enabled = timer.optionalAttribute("enabled")) {
        Boolean flag;
        flag.setValue(enabled->value());
    }
    timer.requiredChild("Entry");
    for (pugi::xml_node entry : timer.children("Entry")) {
        TopologyElement reader(entry, "Entry", false);
        reader.optionalAttribute("t");
        reader.finish();
    }
    if (pugi::xml_node gate = timer.optionalChild("Gate")) {
        TopologyElement reader(gate, "Gate");
        reader.requiredAttribute("state");
        reader.finish();
    }
    timer.finish();
}

// A lenient walk over whatever is left, taking each element's first attribute.
inline void readAnyElement(pugi::xml_node node, int depth = 0) {
    TopologyElement element(node, false);
    if (pugi::xml_attribute first = node.first_attribute()) element.requiredAttribute(first.name());
    if (depth < 16) {
        for (pugi::xml_node child : element.children()) readAnyElement(child, depth + 1);
    }
    element.finish();
}

// Runs every reading on the node, in an order that keeps the non-destructive ones first.
// Engine exceptions go to onRaised; any other exception leaves this function.
inline void exerciseReaders(pugi::xml_node node, const std::function<void(const Exception&)>& onRaised) {
    const std::function<void(pugi::xml_node)> readings[] = {
        readWithTable,
        readWithTableNamingTheElement,
        readAsTimer,
        [](pugi::xml_node n) { readAnyElement(n); },
    };
    for (const auto& reading : readings) {
        try {
            reading(node);
        } catch (const Exception& e) {
            onRaised(e);
        }
    }
}

}  // namespace netsim::test
