/*
 * Reads the Task elements of an end device's task list into DeclaredTask records, keeping every
 * attribute as text. Each element is read through an attribute table of six known attributes. An
 * unknown attribute, or a period that does not parse to a finite positive number, throws and names
 * the topology file and the task. Missing attributes become empty strings, children that are not
 * elements are skipped, and records come out in document order.
 */
#include "simulator/os/DeclaredTask.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "common/Exception.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

namespace {
struct DeclaredTaskSpec {
    std::optional<std::string> name, dataFrame, period, offset, executionTime, chainedTask;
};

// Maps each accepted attribute name to its field in the spec.
const AttributeTable<DeclaredTaskSpec> kTask("Task", {{"name", &DeclaredTaskSpec::name},
                                                       {"dataFrame", &DeclaredTaskSpec::dataFrame},
                                                       {"period", &DeclaredTaskSpec::period},
                                                       {"offset", &DeclaredTaskSpec::offset},
                                                       {"executionTime", &DeclaredTaskSpec::executionTime},
                                                       {"chainedTask", &DeclaredTaskSpec::chainedTask}});
}  // namespace

std::vector<DeclaredTask> readDeclaredTasks(pugi::xml_node list, const std::string& topologyFileName) {
    std::vector<DeclaredTask> tasks;
    const char* file = topologyFileName.c_str();
    for (pugi::xml_node element : list.children()) {
        if (element.type() != pugi::node_element) continue;
        std::optional<std::string> stranger;
        // An attribute that is not in the table is reported through stranger.
        DeclaredTaskSpec spec = kTask.read(element, stranger);
        if (stranger)
            throw Exception("simulator/IpduProducerTaskManager", "IpduProducerTaskManager::createTask", 0,
                            "In orvo-file '%s': Task-element '%s': attribute '%s': attribute not valid", file,
                            spec.name.value_or("").c_str(), stranger->c_str());
        // An absent attribute and an empty one give the same empty string.
        DeclaredTask task{spec.name.value_or(""),   spec.dataFrame.value_or(""),     spec.period.value_or(""),
                          spec.offset.value_or(""), spec.executionTime.value_or(""), spec.chainedTask.value_or("")};
        if (!task.period.empty()) {
            // atof yields 0 for text that is not a number, so such a period is rejected like zero
            // or a negative value. For example, "0.01" gives 0.01 and passes.
            double period = std::atof(task.period.c_str());
            // NaN fails period > 0.0, and infinity fails isfinite.
            if (!(period > 0.0) || !std::isfinite(period))
                throw Exception("simulator/IpduProducerTaskManager", "IpduProducerTaskManager::validatePeriod", 0,
                                "In orvo-file '%s', Task-element '%s', attribute 'period': attribute must be >= 0", file,
                                task.name.c_str());
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}

}  // namespace netsim
