/*
 * Builds an Ethernet flow from its parsed attributes and resolves it against the network model in
 * stages. The constructor checks and stores the text attributes, and resolveSource finds the
 * sending device, port and slot. resolveDestination calls resolveVlan to choose the VLAN and check
 * path targets against it, then fixes the destination MAC address, filling switch multicast tables
 * for multicast flows; updateSwitchMacUnicastAddressTables fills unicast tables. The stages depend
 * on each other in that order: resolveVlan reads sourceDevice_ and sourceSlot_, and send reads
 * sourcePort_, destination_ and sourceRecord_ to create a frame and hand it to the source port's
 * egress interface.
 */
#include "simulator/flows/EthernetFlow.h"

#include <sstream>

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/DeviceVlanRecord.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/ethernet/Vlan.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/flows/NetworkDirectory.h"
#include "simulator/kernel/Name.h"

namespace netsim {

// Built once on the first call, as a function-local static, and reused afterwards.
const AttributeTable<EthernetFlowSpec>& EthernetFlowSpec::sharedAttributes() {
    using S = EthernetFlowSpec;
    static const AttributeTable<S> kShared("EthernetFlow", {{"name", &S::name},
                                                            {"delivery", &S::delivery},
                                                            {"sourcePort", &S::sourcePort},
                                                            {"vid", &S::vid},
                                                            {"macAddress", &S::macAddress},
                                                            {"frer", &S::frer},
                                                            {"identFunc", &S::identFunc},
                                                            {"tagged", &S::tagged}});
    return kShared;
}

EthernetFlow::EthernetFlow(const EthernetFlowSpec& spec, const std::string& topologyFileName,
                           const std::string& elementTypeName, uint32_t flowId, std::vector<Path> paths)
    : Name(spec.name.value_or("")), name_(spec.name.value_or("")), flowId_(flowId), paths_(std::move(paths)) {
    const std::string& file = topologyFileName;
    const char* element = elementTypeName.c_str();
    const std::string delivery = spec.delivery.value_or("");
    const std::string sourcePort = spec.sourcePort.value_or("");
    const std::string vid = spec.vid.value_or("");
    // Absent frer, identFunc and tagged default to false, Null and all, so a flow that omits them
    // passes their checks.
    const std::string frer = spec.frer.value_or("false");
    const std::string identFunc = spec.identFunc.value_or("Null");
    const std::string tagged = spec.tagged.value_or("all");
    // An empty name is rejected the same way as a missing one.
    if (name_.empty())
        throw Exception("simulator/FlowSpec", "FlowSpec::getName", 0,
                        "%s: element '%s', attribute 'name': attribute missing or not defined", file.c_str(), element);
    if (delivery.empty())
        throw Exception("simulator/FlowSpec", "FlowSpec::getDelivery", 0,
                        "%s: element '%s', attribute 'delivery': required attribute missing or not defined",
                        file.c_str(), element);
    if (delivery == "unicast")
        delivery_ = Delivery::Unicast;
    else if (delivery == "multicast")
        delivery_ = Delivery::Multicast;
    else if (delivery == "broadcast")
        delivery_ = Delivery::Broadcast;
    else
        throw Exception("simulator/FlowSpec", "FlowSpec::getDelivery", 0,
                        "%s: element '%s', attribute 'delivery': attribute value must be one of {unicast, multicast, "
                        "broadcast}",
                        file.c_str(), element);
    // Only the names are kept here; the device and port are looked up in resolveSource.
    DevicePortName source = DevicePortName::split(sourcePort);
    sourceDeviceName_ = std::move(source.device);
    sourcePortName_ = std::move(source.port);

    if (!vid.empty()) {
        // Leading and trailing blanks are accepted, anything else must be the number alone.
        std::istringstream in(vid);
        long value = 0;
        std::string rest;
        bool valid = static_cast<bool>(in >> value) && !(in >> rest) && value >= 1 && value <= 4094 &&
                     vid.find_first_not_of(" \t0123456789") == std::string::npos;
        if (!valid)
            throw Exception("simulator/EthernetFlowSpec", "EthernetFlowSpec::validateVlanId", 0,
                            "%s: element '%s' with attribute name=\"%s\": attribute vid=\"%s\": must be a number in the "
                            "range 1-4094",
                            file.c_str(), element, name_.c_str(), vid.c_str());
        // The value is within 1-4094 here, so it fits uint16_t.
        vid_ = static_cast<uint16_t>(value);
    }
    // The text is parsed only for multicast flows, in resolveDestination.
    macAddressText_ = spec.macAddress.value_or("");
    if (frer != "true" && frer != "false")
        throw Exception("simulator/EthernetFlowSpec", "EthernetFlowSpec::validateFRER", 0,
                        "invalid attribute assignment: frer=\"%s\"; value must be either 'true' or 'false'",
                        frer.c_str());
    frer_ = frer == "true";
    // identFunc and tagged are checked only when FRER is on; otherwise any value passes and
    // taggedMode_ is not set here.
    if (frer_) {
        if (identFunc != "Null" && identFunc != "Source")
            throw Exception("simulator/EthernetFlowSpec", "EthernetFlowSpec::validateStreamIdentificationFunctionType", 0,
                            "invalid attribute assignment: identFunc=\"%s\"; value must be either 'Null' or 'Source'",
                            identFunc.c_str());
        if (tagged != "tagged" && tagged != "priority" && tagged != "all")
            throw Exception("simulator/EthernetFlowSpec", "EthernetFlowSpec::validateTagged", 0,
                            "invalid attribute assignment: tagged=\"%s\"; value must be either 'tagged', 'priority' or "
                            "'all'",
                            tagged.c_str());
        // Maps tagged to 0, priority to 1 and all to 2.
        taggedMode_ = tagged == "tagged" ? 0 : tagged == "priority" ? 1 : 2;
    }
}

void EthernetFlow::resolveSourceDevice(const NetworkDirectory& model) {
    sourceDevice_ = &model.findSourceEndDevice(sourceDeviceName_);
}

void EthernetFlow::resolveSource(const NetworkDirectory& model) {
    resolveSourceDevice(model);
    sourcePort_ = &sourceDevice_->findEthernetPortWithName(sourcePortName_);
    // The slot id is what resolveVlan and send use to query the device's VLAN records.
    sourceSlot_ = sourceDevice_->findPortSlotId(*sourcePort_);
}

std::vector<Device*> EthernetFlow::collectTargetDevices() const {
    std::vector<Device*> targets;
    // Needs vlan_ for broadcast, so it must run after resolveVlan, and member ports must be
    // resolved.
    switch (delivery_) {
    case Delivery::Unicast:
        // A unicast flow targets only its first path's device.
        if (!paths_.empty()) targets.push_back(paths_.front().targetDevice());
        break;
    case Delivery::Multicast:
        // One entry per path, so two paths to the same device list it twice.
        for (const Path& path : paths_) targets.push_back(path.targetDevice());
        break;
    case Delivery::Broadcast:
        for (const Vlan::Member& member : vlan_->members()) {
            EthernetPort* partner = member.port != nullptr ? member.port->partnerPort() : nullptr;
            // Skips unresolved members, switch or absent partners, and the source device itself.
            if (partner == nullptr || !partner->device().isEndDevice() || &partner->device() == sourceDevice_) continue;
            targets.push_back(&partner->device());
        }
        break;
    }
    return targets;
}

void EthernetFlow::resolveVlan(const NetworkDirectory& model) {
    // An explicit vid wins; otherwise the VLAN in which the source port is an untagged member,
    // else 1. Example: with no vid and the source slot untagged in VID 20, vlanId_ is 20; if it is
    // only tagged in 20, vlanId_ stays 1.
    if (vid_) {
        vlanId_ = *vid_;
    } else {
        vlanId_ = 1;
        // The VLAN in which the source port is an untagged member, if any.
        for (const auto& record : sourceDevice_->records())
            if (record->hasPort(sourceSlot_) && !record->portAssociatedTagged(sourceSlot_)) {
                vlanId_ = record->vid();
                break;
            }
    }
    vlan_ = &model.findVlanForFlow(vlanId_);
    for (const Path& path : paths_) {
        Device* target = path.targetDevice();
        // Paths without a target device are not checked against the VLAN.
        if (target == nullptr) continue;
        if (!vlan_->reaches(target->ownName()))
            throw Exception("simulator/EthernetFlow", "EthernetFlow::validateTargetHostsReachableViaVlan", 0,
                            "Target Host '%s' of '%s' cannot be reached via %s", target->ownName().c_str(),
                            name_.c_str(), vlan_->name().c_str());
    }
    // The sender tags a frame when the flow names its VLAN and the port is a tagged member.
    sourceRecord_ = vid_ ? sourceDevice_->record(vlanId_) : nullptr;
}

void EthernetFlow::resolveDestination(const NetworkDirectory& model,
                                                                  const std::string& topologyFileName) {
    resolveVlan(model);
    switch (delivery_) {
    case Delivery::Unicast:
        // The first path's last two nodes are read; a shorter path has no target port.
        if (paths_.empty() || paths_.front().nodes().size() < 2)
            throw Exception("simulator/EthernetFlow", "EthernetFlow::setMacAddressAndPushAnyMacMulticastAddress", 0,
                            "%s: unicast flow '%s' needs a Path from its source device to its target device with at "
                            "least two Node elements",
                            topologyFileName.c_str(), name_.c_str());
        // The destination is the MAC address of the first path's target port; other paths do not
        // change it.
        destination_ = paths_.front().targetPort().macAddress();
        break;
    case Delivery::Broadcast:
        destination_ = MacAddress::broadcast();
        break;
    case Delivery::Multicast: {
        MacAddress address;
        // The text must parse and name a group address; a unicast MAC address fails here.
        bool valid = !macAddressText_.empty() && MacAddress::parse(macAddressText_, address) &&
                     address.isGroup();
        if (!valid)
            throw Exception("simulator/EthernetFlow", "EthernetFlow::setMacAddressAndPushAnyMacMulticastAddress", 0,
                            "%s: element 'DataFrame' with attribute name=\"%s\": attribute macAddress missing or not "
                            "defined; attribute required for multicast flows and must then specify a MAC multicast "
                            "address",
                            topologyFileName.c_str(), name_.c_str());
        destination_ = address;
        for (const Path& path : paths_) {
            const auto& nodes = path.nodes();
            // Skips the first and last nodes: for nodes [H1, S1, S2, H2], S1 gets its port toward
            // S2 and S2 gets its port toward H2.
            for (std::size_t i = 1; i + 1 < nodes.size(); ++i) {
                if (nodes[i].device == nullptr || !nodes[i].device->isSwitch()) continue;
                auto& bridge = static_cast<Switch&>(*nodes[i].device);
                EthernetPort& port = bridge.portToward(nodes[i + 1].node->ownName());
                bridge.multicastTable().addPort(destination_, bridge.findPortSlotId(port));
            }
        }
        break;
    }
    }
}

void EthernetFlow::updateSwitchMacUnicastAddressTables() {
    // Uses paths_.front() and destination_ without checks, so it must follow resolveDestination,
    // which rejects a unicast flow without a usable path.
    if (delivery_ != Delivery::Unicast) return;
    const auto& nodes = paths_.front().nodes();
    // Same walk over intermediate switches as the multicast case.
    for (std::size_t i = 1; i + 1 < nodes.size(); ++i) {
        if (nodes[i].device == nullptr || !nodes[i].device->isSwitch()) continue;
        auto& bridge = static_cast<Switch&>(*nodes[i].device);
        EthernetPort& port = bridge.portToward(nodes[i + 1].node->ownName());
        try {
            bridge.unicastTable().appendMacUnicastAddressTableRecord(destination_, bridge.findPortSlotId(port));
        } catch (const Exception& e) {
            // Rethrows with the table's message extended by the target port name and this flow's
            // name.
            throw Exception::withText("simulator/EthernetFlow", "EthernetFlow::updateSwitchMacUnicastAddressTables", 0,
                                      e.message() + "to '" + paths_.front().targetPort().name() + "', one of which is '" +
                                          name_ + "'");
        }
    }
}

void EthernetFlow::send(double time, FramePool& pool, EthernetFramePayload* payload, uint16_t etherType) const {
    FrameDescriptor descriptor;
    // The frame carries the flow id narrowed to int32_t.
    descriptor.frame = pool.create(*frameNames_, static_cast<int32_t>(flowId_), sourcePort_->macAddress(), destination_,
                                   etherType, payload);
    descriptor.source = sourcePort_->macAddress();
    descriptor.destination = destination_;
    descriptor.priority = priority_;
    descriptor.vid = vlanId_;
    // Tagged only when the flow named its VID and the source slot is a tagged member in the source
    // device's record for that VID.
    bool tagged = sourceRecord_ != nullptr && sourceRecord_->portAssociatedTagged(sourceSlot_);
    sourcePort_->egressInterface().transmitRequest(time, descriptor, tagged);
}

}  // namespace netsim
