/*
 * Turns each element child of an Actions section into a DisableLinkTask, in document order, and
 * later activates them all in that same order. Attributes are read through one shared table, and
 * any unknown attribute or any element other than DisableLink stops loading with an exception.
 * Missing attributes reach the task as empty strings, and the task checks them only when it is
 * activated.
 */
#include "simulator/actions/ActionsManager.h"

#include <optional>
#include <string>

#include "common/Exception.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/ActionsManager";

struct DisableLinkSpec {
    std::optional<std::string> name, time, randomTime;
};

// The function-local static builds the table on the first call, and every later call reuses it.
const AttributeTable<DisableLinkSpec>& disableLinkAttributes() {
    static const AttributeTable<DisableLinkSpec> table(
        "DisableLink", {{"name", &DisableLinkSpec::name},
                        {"time", &DisableLinkSpec::time},
                        {"randomTime", &DisableLinkSpec::randomTime}});
    return table;
}
}  // namespace

void ActionsManager::createActions(pugi::xml_node section, const std::string& topologyFileName,
                                   const EthernetLinkManager& links) {
    for (pugi::xml_node element : section.children()) {
        // Text and comment nodes between the elements are skipped, so only real elements are
        // checked.
        if (element.type() != pugi::node_element) continue;
        if (std::string(element.name()) != "DisableLink")
            throw Exception(kFile, "ActionsManager::createActions", 30,
                            "Encountered an Actions elmement with an invalid sub element: %s", element.name());
        // The callback runs for an attribute that is not in the table, and throwing from it aborts
        // the whole section.
        DisableLinkSpec spec = disableLinkAttributes().read(element, [](const char* name) {
            throw Exception(kFile, "ActionsManager::createDisableLinkAction", 52,
                            "Encountered a DisableLink elmement with an invalid attribute: %s", name);
        });
        // The arguments go in the constructor's order, with randomTime before time, so swapping
        // them here would silently swap their meaning.
        actions_.push_back(std::make_unique<DisableLinkTask>(links, topologyFileName, spec.name.value_or(""),
                                                             spec.randomTime.value_or(""), spec.time.value_or("")));
    }
}

void ActionsManager::activate(double endTime, RandomGenerator& random) {
    for (const auto& action : actions_) action->activate(endTime, random);
}

}  // namespace netsim
