#include "simulator/os/DeclaredTask.h"

#include <cmath>
#include <cstdlib>

#include "common/Exception.h"

namespace netsim {

std::vector<DeclaredTask> readDeclaredTasks(pugi::xml_node list, const std::string& topologyFileName) {
    std::vector<DeclaredTask> tasks;
    const char* file = topologyFileName.c_str();
    for (pugi::xml_node element : list.children()) {
        if (element.type() != pugi::node_element) continue;
        DeclaredTask task;
        task.name = element.attribute("name").value();
        for (pugi::xml_attribute attribute : element.attributes()) {
            std::string key = attribute.name();
            std::string* target = key == "name"            ? &task.name
                                  : key == "dataFrame"     ? &task.dataFrame
                                  : key == "period"        ? &task.period
                                  : key == "offset"        ? &task.offset
                                  : key == "executionTime" ? &task.executionTime
                                  : key == "chainedTask"   ? &task.chainedTask
                                                           : nullptr;
            if (target == nullptr)
                throw Exception("simulator/IpduProducerTaskManager", "IpduProducerTaskManager::createTask", 0,
                                "In orvo-file '%s': Task-element '%s': attribute '%s': attribute not valid", file,
                                task.name.c_str(), attribute.name());
            *target = attribute.value();
        }
        if (!task.period.empty()) {
            double period = std::atof(task.period.c_str());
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
