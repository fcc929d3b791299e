#include "simulator/xml/AttributeSpec.h"

#include "common/Exception.h"

namespace netsim {

// The function name is the one the engine's messages have always carried to their callers.
void rejectAttribute(const std::string& topologyFileName, const std::string& elementTypeName, const std::string& name) {
    throw Exception("simulator/Spec", "Spec::initAttribute", 27, "%s: element '%s': attribute '%s' not valid",
                    topologyFileName.c_str(), elementTypeName.c_str(), name.c_str());
}

}  // namespace netsim
