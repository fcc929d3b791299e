/*
 * Collects a device's stream-identification entries, meters, filters and redundancy tables, and at
 * boot turns them into PortStreamFunctions objects. Each object is created on first request by
 * port name and kept by slot id. activate registers identification entries first, choosing a
 * concrete function for automatic entries through the flow directory. It then adds sequence
 * generation, decoding, encoding and recovery, and finally gives each port that received any of
 * these its functions object. Whether a port's functions see the filter table is decided when
 * those functions are created.
 */
#include "simulator/streams/DeviceStreamServices.h"

#include <algorithm>

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/streams/StreamFlowDirectory.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/StreamIdentityTable";

bool allRedundant(const std::vector<const StreamFlowDirectory::Flow*>& flows) {
    // std::all_of is true for an empty list, so a source port or destination with no flows also
    // counts as all redundant.
    return std::all_of(flows.begin(), flows.end(), [](const StreamFlowDirectory::Flow* flow) { return flow->frer; });
}

bool onlyThe(const std::vector<const StreamFlowDirectory::Flow*>& flows, const StreamFlowDirectory::Flow& flow) {
    // This compares addresses, so it only matches when the flow is the same directory object that
    // flowsThrough or flowsTo returned.
    return flows.size() == 1 && flows.front() == &flow;
}

// The VLAN an end device's port belongs to untagged; 1 when none.
uint16_t untaggedVlanOf(const Device& device, std::size_t slotId) {
    // Records are scanned in order, and the first one whose untagged list contains the slot
    // decides the VLAN.
    for (const auto& record : device.records()) {
        const std::vector<std::size_t>& untagged = record->untaggedPorts();
        if (std::find(untagged.begin(), untagged.end(), slotId) != untagged.end()) return record->vid();
    }
    return 1;
}
}  // namespace

DeviceStreamServices::DeviceStreamServices(Device& device, std::string kind) : device_(device), kind_(std::move(kind)) {}

std::string DeviceStreamServices::label() const { return kind_ + " '" + device_.name() + "'"; }

DeviceStreamServices::~DeviceStreamServices() = default;

void DeviceStreamServices::resolveFilters(const std::string& topologyFileName) {
    // The topology file name and the device label form the context for any message raised while
    // filters are bound to their entries and meters.
    filters_.resolve(identities_, meters_, topologyFileName + ": " + label());
}

PortStreamFunctions& DeviceStreamServices::functionsOf(const std::string& portName) {
    EthernetPort& port = device_.findEthernetPortWithName(portName);
    std::size_t slotId = device_.findPortSlotId(port);
    // The vector grows to the device's full port count, not to slotId + 1, so later ports never
    // need to resize. For example, a first request for slot 2 on a four-port device grows ports_
    // from 0 to 4 empty slots.
    if (ports_.size() <= slotId) ports_.resize(device_.ports().size());
    std::unique_ptr<PortStreamFunctions>& functions = ports_[slotId];
    if (!functions) {
        // The filter table is passed only if it already holds filters at this moment; otherwise
        // the port gets null.
        functions = std::make_unique<PortStreamFunctions>(port, filters_.size() > 0 ? &filters_ : nullptr);
        if (device_.isEndDevice()) functions->setUntaggedVid(untaggedVlanOf(device_, slotId));
    }
    return *functions;
}

PortStreamFunctions* DeviceStreamServices::portFunctions(const EthernetPort& port) const {
    // This is a linear search by port address. It returns null for ports that no table ever named.
    for (const auto& functions : ports_)
        if (functions && &functions->port() == &port) return functions.get();
    return nullptr;
}

void DeviceStreamServices::activate(const StreamFlowDirectory& flows) {
    // Identification is registered before redundancy. The handover loop runs last, so each port is
    // given its functions object only after every table has added to it.
    instantiateStreamIdentificationFunctions(flows);
    activateRedundancy();
    for (const auto& functions : ports_)
        if (functions) functions->port().setStreamServices(functions.get());
}

void DeviceStreamServices::instantiateStreamIdentificationFunctions(const StreamFlowDirectory& flows) {
    for (const auto& owned : identities_.entries()) {
        TsnStreamIdEntry& entry = *owned;
        // An automatic entry gets a concrete type here, before the type check below, so it passes
        // as source-MAC-and-VLAN or null identification.
        if (entry.type() == kAutomaticIdentification) selectStreamIdentificationFunctionType(entry, flows);
        if (entry.type() != kNullStreamIdentification && entry.type() != kSourceMacAndVlanStreamIdentification &&
            entry.type() != kFlowIdentification)
            throw Exception(kFile, "StreamIdentityTable::instantiateStreamIdentificationFunctions", 0,
                            "Unrecognized m_tsnStreamIdIdentificationType = %u\n", entry.type());
        // Each entry joins three lists, chosen by port side: in-facing inputs identify after
        // recovery, in-facing outputs identify on egress, and out-facing inputs identify before
        // recovery.
        for (const std::string& port : entry.inFacingInputPorts())
            functionsOf(port).identificationAfterRecovery().add(entry);
        for (const std::string& port : entry.inFacingOutputPorts()) functionsOf(port).egressIdentification().add(entry);
        for (const std::string& port : entry.outFacingInputPorts())
            functionsOf(port).identificationBeforeRecovery().add(entry);
    }
}

// Identification by source address and VLAN suits a flow that is alone at its source port
// (or whose companions are all redundant streams); by destination address, a flow alone at
// its destination.
void DeviceStreamServices::selectStreamIdentificationFunctionType(TsnStreamIdEntry& entry,
                                                                   const StreamFlowDirectory& flows) {
    const StreamFlowDirectory::Flow& flow = flows.findEthernetFlow(entry.streamHandle());
    std::unique_ptr<TsnStreamIdParameters> parameters;
    uint16_t type;
    // This finds flows on the same VLAN whose paths pass through the source port of the stream's
    // flow.
    std::vector<const StreamFlowDirectory::Flow*> sameSource = flows.flowsThrough(flow.identity.vid, *flow.sourcePort);
    // Example: if two flows leave the source port and both are FRER flows, source MAC and VLAN
    // identification is chosen. If one of them is not FRER, the choice falls to the destination
    // check.
    if (onlyThe(sameSource, flow) || allRedundant(sameSource)) {
        type = kSourceMacAndVlanStreamIdentification;
        parameters = std::make_unique<SourceMacAndVlanStreamIdentificationParameters>(MacAddress(), kAllFrames, 0);
    } else {
        std::vector<const StreamFlowDirectory::Flow*> sameTarget = flows.flowsTo(flow.identity.destination);
        // Neither rule holds, so no automatic choice can tell this stream apart from the others.
        if (!onlyThe(sameTarget, flow) && !allRedundant(sameTarget))
            throw Exception::withText(kFile, "StreamIdentityTable::selectStreamIdentificationFunctionType", 0,
                                      "Two or more flows originates in '" + flow.sourcePort->name() +
                                          "', not all are FRER flows and at least two share the same target MAC "
                                          "address");
        type = kNullStreamIdentification;
        parameters = std::make_unique<NullStreamIdentificationParameters>(MacAddress(), kAllFrames, 0);
    }
    // The parameters are created empty and then filled from the flow's identity: destination,
    // source MAC, tagged mode and VLAN.
    parameters->init(flow.identity);
    entry.selectFunction(type, std::move(parameters));
}

void DeviceStreamServices::activateRedundancy() {
    // Every entry of a generated stream counts, not only the first: an entry the device's own
    // StreamIdentities give the stream (for its filters, say) must not hide the ports the
    // redundancy tables gave it.
    for (const FrerSeqGenEntry& generation : generation_.entries()) {
        for (const std::string& stream : generation.streams) {
            identities_.findTsnStreamIdEntry(stream);
            // Every entry with this handle is scanned, not just the one the lookup returns. Each
            // matching entry's ports are marked.
            for (const auto& entry : identities_.entries()) {
                if (entry->streamHandle() != stream) continue;
                // In-facing output ports generate sequence numbers on egress; out-facing input
                // ports generate them on ingress.
                for (const std::string& port : entry->inFacingOutputPorts()) functionsOf(port).generateOnEgress();
                for (const std::string& port : entry->outFacingInputPorts()) functionsOf(port).generateOnIngress();
            }
        }
    }
    for (const FrerSeqEncEntry& encoding : sequenceIdentification_.entries()) {
        PortStreamFunctions& functions = functionsOf(encoding.port);
        for (const std::string& stream : encoding.streams) {
            // Every listed stream is decoded on the port. Only streams of an active entry are also
            // encoded.
            functions.decodedStreams().add(stream);
            if (encoding.active) functions.encodedStreams().add(stream);
        }
    }
    // On an end device, the recovery functions of all its ports share one set of recovery states.
    // Switches pass null instead.
    RecoveryStates* shared = device_.isEndDevice() ? &endDeviceRecoveryStates_ : nullptr;
    // Each recovery entry is added to the recovery function of every port it lists, on the side
    // given by the entry's ingress flag.
    for (const FrerSeqRcvyEntry& recovery : recovery_.entries())
        for (const std::string& port : recovery.ports)
            functionsOf(port).recoveryFunction(recovery.ingress, shared).addEntry(recovery);
}

}  // namespace netsim
