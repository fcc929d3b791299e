#include "simulator/xml/AttributeSpec.h"

#include <utility>

#include "common/Exception.h"
#include "simulator/xml/ReadingPosition.h"

namespace netsim {

Spec::Spec(std::string topologyFileName, std::string elementTypeName)
    : topologyFileName_(std::move(topologyFileName)), elementTypeName_(std::move(elementTypeName)) {}

bool Spec::initAttribute(const std::string& name, const std::string&) {
    rejectAttribute(topologyFileName_, elementTypeName_, name);
}

void Spec::rejectAttribute(const std::string& topologyFileName, const std::string& elementTypeName,
                           const std::string& name) {
    throw Exception("simulator/Spec", "Spec::initAttribute", 27, "%s: element '%s': attribute '%s' not valid",
                    topologyFileName.c_str(), elementTypeName.c_str(), name.c_str());
}

void Spec::initAttributes(pugi::xml_node node) {
    ReadingPosition::reach(node);
    for (pugi::xml_attribute attribute : node.attributes())
        initAttribute(attribute.name(), attribute.value());
}

}  // namespace netsim
