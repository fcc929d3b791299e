#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace netsim {

// A task the topology declares on an end device (its "Tasks" list), kept as text; the
// communication stack applies it to the task it makes for the same purpose.
struct DeclaredTask {
    std::string name;
    std::string dataFrame;
    std::string period;
    std::string offset;
    std::string executionTime;
    std::string chainedTask;
};

// The "Tasks" list of an end device, in document order.
std::vector<DeclaredTask> readDeclaredTasks(pugi::xml_node list, const std::string& topologyFileName);

}  // namespace netsim
