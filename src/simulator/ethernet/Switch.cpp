/*
 * Reads a switch's attributes and ports from its topology element, then carries frames through it.
 * receiveFrame classifies each received frame into a VLAN and a priority. It drops the frame at
 * ingress when the port is not a member of that VLAN or stream filtering refuses it; otherwise it
 * queues a descriptor on the ingress port and tells the fabric. The fabric later calls deliver,
 * which picks the output ports from the static tables, admits a copy into each output's buffer for
 * its traffic class and hands it to the egress interface. A frame no output keeps is released.
 */
#include "simulator/ethernet/Switch.h"

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/ethernet/PortStreamServices.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/ethernet/SwitchEthernetPort.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/Switch";

// Optional attributes only; an absent one leaves the member defaults from the header (128-byte
// blocks, 25 high and 145 low blocks).
struct SwitchSpec {
    std::optional<std::string> blockByteSize, highBufferBlockSize, lowBufferBlockSize;
};
// The name is the device's, read by the model; the network is the desktop application's.
const AttributeTable<SwitchSpec> kSwitchAttributes("Switch",
                                                   {{"name"},
                                                    {"network"},
                                                    {"blockByteSize", &SwitchSpec::blockByteSize},
                                                    {"highBufferBlockSize", &SwitchSpec::highBufferBlockSize},
                                                    {"lowBufferBlockSize", &SwitchSpec::lowBufferBlockSize}});
}  // namespace

Switch::Switch(std::string name) : Device(std::move(name)), unicastTable_(*this), fabric_(*this) {}

Switch::~Switch() = default;

void Switch::read(pugi::xml_node element, const std::string& topologyFileName,
                  const EgressInterfaceFactory& egressInterfaces) {
    const std::string& file = topologyFileName;
    // An unknown attribute raises through the callback; name and network are accepted but not kept
    // in the spec.
    const SwitchSpec spec = kSwitchAttributes.read(element, [](const char* name) {
        throw Exception(kFile, "Switch::Switch", 0, "Encountered a Switch elmement with an invalid attribute: %s", name);
    });
    if (spec.blockByteSize) {
        uint32_t size = 0;
        bool valid = Convert::toUInt32(*spec.blockByteSize, size);
        // A power of two in [16, 2048]: 64 gives 64 & 63 = 0 and passes, 48 gives 48 & 47 = 32 and
        // fails.
        valid = valid && size >= 16 && size <= 2048 && (size & (size - 1)) == 0;
        if (!valid)
            throw Exception(kFile, "Switch::validateBlockByteSize", 0,
                            "In orvo-file '%s', Switch-element with attribute name='%s', attribute "
                            "'blockByteSize': valid values belong to the set {16, 32, 64, 128, 256, 512, 1024, "
                            "2048}",
                            file.c_str(), ownName().c_str());
        blockByteSize_ = size;
    }
    // An absent attribute keeps the default; 0 is accepted and makes a buffer that refuses any
    // frame needing a block.
    const auto bufferBlocks = [&](const std::optional<std::string>& text, uint32_t& blocks) {
        if (!text) return;
        if (!Convert::toUInt32(*text, blocks) || blocks > 1024)
            throw Exception(kFile, "Switch::validatePriorityFrameBufferBlockSize", 0,
                            "In orvo-file '%s', in Switch-element with attribute name='%s': valid values for "
                            "attributes 'defaultBufferBlockSize' and 'priorityBufferBlockSize' are in the range "
                            "[0, 1024]",
                            file.c_str(), ownName().c_str());
    };
    // Both sizes are set before the children are read, because each port's buildIngress sizes its
    // buffers from them.
    bufferBlocks(spec.highBufferBlockSize, highBufferBlocks_);
    bufferBlocks(spec.lowBufferBlockSize, lowBufferBlocks_);
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string childName = child.name();
        if (childName == "EthernetPort") {
            // The slot id is the number of ports added so far, so slots follow the order of the
            // EthernetPort elements.
            addPort(SwitchEthernetPort::build(*this, ports_.size(), child, file, egressInterfaces),
                    "EthernetPort name '%s' is not unique");
        } else if (childName == "FlowMeters" || childName == "StreamFilters" || childName == "StreamIdentities") {
            // The stream services read these once the switch has all its ports.
            continue;
        } else {
            // Any other child element aborts reading the topology.
            throw Exception(kFile, "Switch::Switch", 0, "The element 'Switch.%s' is not a valid ZAVURIV element",
                            child.name());
        }
    }
}

EthernetPort& Switch::findEthernetPortWithName(const std::string& name) const {
    // An unknown name becomes an exception here instead of a null result.
    if (EthernetPort* port = findPort(name)) return *port;
    throw Exception(kFile, "Switch::findEthernetPortWithName", 0, "No Port named '%s' exists.", name.c_str());
}

SwitchEthernetPort& Switch::switchPort(std::size_t slotId) const {
    // The cast relies on read adding only SwitchEthernetPort objects to this switch.
    return static_cast<SwitchEthernetPort&>(port(slotId));
}

uint32_t Switch::classifyPriority(const SwitchEthernetPort& port, const EthernetFrame& frame) const {
    switch (port.priorityMode()) {
        // A tagged frame keeps its PCP; an untagged one gets the port's default priority.
        case PortPriorityMode::TAG: return frame.isTagged() ? frame.pcp() : port.defaultPriority();
        // Frames carry no IPv4 datagram yet, so there is no DSCP value to take.
        case PortPriorityMode::IP:
        // PORT mode always uses the port's default priority.
        case PortPriorityMode::PORT: break;
    }
    return port.defaultPriority();
}

// From here the switch owns the frame: it is either released on a drop or carried on in the queued
// descriptor.
void Switch::receiveFrame(double time, EthernetPort& port, EthernetFrame* frame) {
    auto& ingress = static_cast<SwitchEthernetPort&>(port);
    // VID 0 is a priority tag only: such a frame belongs to the port's VLAN like an untagged one.
    uint16_t vid = frame->isTagged() ? frame->vid() : 0;
    // VID 5 stays 5; an untagged frame at a port with port VLAN 20 joins VLAN 20, and at a port
    // with port VLAN 0 it joins VLAN 1.
    if (vid == 0) vid = ingress.portVlanId() != 0 ? ingress.portVlanId() : 1;
    const DeviceVlanRecord& record = findRecord(vid);
    // A priority set on the VLAN record overrides the port's classification.
    uint32_t priority = record.priority().isSet() ? record.priority().value() : classifyPriority(ingress, *frame);
    // The drop is counted under the ingress interface's name before the frame is released.
    auto dropAtIngress = [&] {
        ingress.ingressStatistics().frameDropped(ingress.ingressInterface().name(), frame->name(),
                                                 kDroppedAtSwitchIngress, time);
        frame->release();
    };
    // A frame in VLAN 5 at a port whose port VLAN is 1 and which has no tagged membership of 5 is
    // dropped here.
    if (!ingress.isMemberOf(vid)) {
        dropAtIngress();
        return;
    }
    FrameDescriptor descriptor;
    descriptor.ingress = &ingress.ingressInterface();
    descriptor.frame = frame;
    descriptor.source = frame->sourceMacAddress();
    descriptor.destination = frame->targetMacAddress();
    descriptor.priority = static_cast<int32_t>(priority);
    descriptor.vid = vid;
    // Stream services are optional per port; only the Filtered verdict drops the frame.
    if (PortStreamServices* services = ingress.streamServices();
        services != nullptr && services->switchIngress(time, descriptor) == PortStreamServices::Verdict::Filtered) {
        dropAtIngress();
        return;
    }
    // The descriptor is queued before the fabric is told, so it is already waiting when the fabric
    // is notified.
    ingress.waitingFrames().push_back(descriptor);
    fabric_.frameWaiting(time, ingress);
}

void Switch::collectTargets(const FrameDescriptor& descriptor) {
    // The vector is emptied, not reallocated, for each delivery.
    targets_.clear();
    const DeviceVlanRecord& record = findRecord(descriptor.vid);
    const MacAddress& destination = descriptor.destination;
    // Broadcast reaches every untagged member, then every tagged member; the ingress port may be
    // among them and deliver skips it.
    if (destination.isBroadcast()) {
        for (std::size_t slotId : record.untaggedPorts()) targets_.push_back({slotId, false});
        for (std::size_t slotId : record.taggedPorts()) targets_.push_back({slotId, true});
    } else if (!destination.isGroup()) {
        // Unicast gives one port; whether it sends tagged comes from that port's association in
        // the VLAN record.
        std::size_t slotId = unicastTable_.findPortIdMatching(destination);
        targets_.push_back({slotId, record.portAssociatedTagged(slotId)});
    } else if (const std::vector<std::size_t>* ports = multicastTable_.findPorts(destination)) {
        for (std::size_t slotId : *ports) targets_.push_back({slotId, record.portAssociatedTagged(slotId)});
    }
}

void Switch::deliver(double time, SwitchEthernetPort& ingress, FrameDescriptor& descriptor) {
    EthernetFrame* received = descriptor.frame;
    collectTargets(descriptor);
    // A port that never had a link is no way out; one whose link was cut still takes its
    // copy and reports it lost when it sends it.
    auto isOutput = [&](const Target& target) {
        const EthernetPort& output = port(target.slotId);
        return target.slotId != ingress.slotId() && (output.isConnected() || output.lostLink());
    };
    // The last output port takes the received frame itself, the others copies of it; every
    // copy is made before that frame is tagged for its own port.
    std::size_t last = targets_.size();
    // With targets in slots 2, 0 and 3 and ingress at slot 0, last becomes index 2 (slot 3). With
    // no output at all, last stays size(), which no index reaches.
    for (std::size_t i = targets_.size(); i-- > 0;) {
        if (isOutput(targets_[i])) {
            last = i;
            break;
        }
    }
    bool receivedUsed = false;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        const Target& target = targets_[i];
        if (!isOutput(target)) continue;
        SwitchEthernetPort& output = switchPort(target.slotId);
        // Only the IP priority mode gives priorities of 8 and more; no traffic class maps them.
        Priority<3>::validate(static_cast<uint32_t>(descriptor.priority));
        unsigned trafficClass = output.egressInterface().trafficClassTable()[descriptor.priority];
        SwitchEthernetPortFrameBuffer& buffer = output.bufferForTrafficClass(trafficClass);
        // Admission is per output port and traffic class; 0 means the buffer is full.
        uint32_t blocks = buffer.admit(time, *received);
        if (blocks == 0) {
            // admit has already counted the drop; this only adds a drop job on the output's buffer
            // stack, and no copy is made.
            output.frameBuffers().runDropJob(time, received->names(), received->colourCode());
            continue;
        }
        // A copy is taken from the pool only after admission succeeds; the index before last
        // copies the received frame before last sends it.
        EthernetFrame* copy = i == last ? received : received->pool()->copy(*received);
        // The mark lets frameTransmitted give the same blocks back when the copy leaves.
        copy->setAdmission(&buffer, blocks);
        FrameDescriptor own = descriptor;
        own.frame = copy;
        // A copy that sequence recovery eliminates leaves the buffer at once; the other
        // output ports keep theirs.
        if (PortStreamServices* services = output.streamServices();
            services != nullptr && services->recoverAtOutput(time, own) == PortStreamServices::Verdict::Discarded) {
            // The blocks go back without counting a pass; a discarded received frame is not
            // released here but at the end.
            buffer.release(*copy, false);
            if (copy != received) copy->release();
            continue;
        }
        // Stays false when the last output refused or discarded the received frame.
        receivedUsed = receivedUsed || copy == received;
        output.egressInterface().transmitRequest(time, own, target.tagged);
    }
    // Covers no targets, every buffer full, and the received frame eliminated by recovery.
    if (!receivedUsed) received->release();
}

void Switch::writeFrameBufferUtilization(ISimulationPersistence& sink) const {
    // Slot order; each stack writes its high buffer, then its low one.
    for (std::size_t slotId = 0; slotId < ports_.size(); ++slotId) switchPort(slotId).frameBuffers().writeUtilization(sink);
}

}  // namespace netsim
