#include "simulator/ethernet/Switch.h"

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/SwitchEthernetPort.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/Switch";

bool hasElementChildren(pugi::xml_node node) {
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) return true;
    return false;
}
}  // namespace

Switch::~Switch() = default;

void Switch::read(pugi::xml_node element, const std::string& topologyFileName) {
    const std::string& file = topologyFileName;
    for (pugi::xml_attribute attribute : element.attributes()) {
        std::string attributeName = attribute.name();
        std::string value = attribute.value();
        if (attributeName == "name" || attributeName == "network") continue;
        if (attributeName == "blockByteSize") {
            uint32_t size = 0;
            bool valid = Convert::toUInt32(value, size);
            valid = valid && size >= 16 && size <= 2048 && (size & (size - 1)) == 0;
            if (!valid)
                throw Exception(kFile, "Switch::validateBlockByteSize", 0,
                                "In orvo-file '%s', Switch-element with attribute name='%s', attribute "
                                "'blockByteSize': valid values belong to the set {16, 32, 64, 128, 256, 512, 1024, "
                                "2048}",
                                file.c_str(), ownName().c_str());
            blockByteSize_ = size;
        } else if (attributeName == "highBufferBlockSize" || attributeName == "lowBufferBlockSize") {
            uint32_t blocks = 0;
            if (!Convert::toUInt32(value, blocks) || blocks > 1024)
                throw Exception(kFile, "Switch::validatePriorityFrameBufferBlockSize", 0,
                                "In orvo-file '%s', in Switch-element with attribute name='%s': valid values for "
                                "attributes 'defaultBufferBlockSize' and 'priorityBufferBlockSize' are in the range "
                                "[0, 1024]",
                                file.c_str(), ownName().c_str());
            (attributeName == "highBufferBlockSize" ? highBufferBlocks_ : lowBufferBlocks_) = blocks;
        } else {
            throw Exception(kFile, "Switch::Switch", 0, "Encountered a Switch elmement with an invalid attribute: %s",
                            attribute.name());
        }
    }
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string childName = child.name();
        if (childName == "EthernetPort") {
            addPort(std::make_unique<SwitchEthernetPort>(*this, child, file), "EthernetPort name '%s' is not unique");
        } else if (childName == "FlowMeters" || childName == "StreamFilters" || childName == "StreamIdentities") {
            if (hasElementChildren(child))
                throw Exception(kFile, "Switch::Switch", 0,
                                "%s: Switch '%s', element '%s' cannot be simulated by this version of the engine",
                                file.c_str(), ownName().c_str(), child.name());
        } else {
            throw Exception(kFile, "Switch::Switch", 0, "The element 'Switch.%s' is not a valid ZAVURIV element",
                            child.name());
        }
    }
}

EthernetPort& Switch::findEthernetPortWithName(const std::string& name) const {
    if (EthernetPort* port = findPort(name)) return *port;
    throw Exception(kFile, "Switch::findEthernetPortWithName", 0, "No Port named '%s' exists.", name.c_str());
}

// Forwarding comes with the MAC tables and VLANs; until then a received frame ends here.
void Switch::receiveFrame(double, EthernetPort&, EthernetFrame* frame) { frame->release(); }

}  // namespace netsim
