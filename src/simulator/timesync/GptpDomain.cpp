/*
 * Reads the gPTP section of a topology into domains made of instances and their ports, then ties
 * them to simulated devices. createDomains must run first: it parses and validates each domain's
 * attributes and its GPTPHost and GPTPSwitch children. bindDevices then resolves each instance's
 * device, sets clock identities and rate ratios, and gives the grandmaster host a periodic
 * clock-update task and each other host a slave clock. It also creates one PtpPortBinding per gPTP
 * port and refuses Sync relay cycles. joinMulticastGroups uses the device list built by
 * bindDevices to add switch ports to the gPTP multicast group.
 */
#include "simulator/timesync/GptpDomain.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/ethernet/SwitchEthernetPort.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/os/OS.h"
#include "simulator/timesync/LocalClockUpdateTimeTask.h"
#include "simulator/timesync/PtpPortBinding.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/gPTP";

// Each optional stays empty when its attribute is absent. The handlers passed to read below throw
// on an attribute that the table does not name.
struct DomainAttributes {
    std::optional<std::string> name, grandMaster, syncPeriod, vlanId, vlanPriority, vlanTag;
};
const AttributeTable<DomainAttributes> kDomainAttributes("GPTPDomain",
                                                         {{"name", &DomainAttributes::name},
                                                          {"grandMaster", &DomainAttributes::grandMaster},
                                                          {"syncPeriod", &DomainAttributes::syncPeriod},
                                                          {"vlanId", &DomainAttributes::vlanId},
                                                          {"vlanPriority", &DomainAttributes::vlanPriority},
                                                          {"vlanTag", &DomainAttributes::vlanTag}});

struct InstanceAttributes {
    std::optional<std::string> name, rateRatio;
};
const AttributeTable<InstanceAttributes> kInstanceAttributes("GPTPHost",
                                                             {{"name", &InstanceAttributes::name},
                                                              {"rateRatio", &InstanceAttributes::rateRatio}});

struct PortAttributes {
    std::optional<std::string> name, state;
};
const AttributeTable<PortAttributes> kPortAttributes("GPTPDevice", {{"name", &PortAttributes::name},
                                                                    {"state", &PortAttributes::state}});

// The whole text must be one number; surrounding white space is allowed.
bool parseNumber(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    if (begin == end) return false;
    // from_chars neither skips leading white space nor accepts a leading '+', hence the trimming.
    // Requiring stop == end rejects trailing text: "1.5ms" would parse 1.5 but stop at 'm', so the
    // result is false.
    auto [stop, error] = std::from_chars(begin, end, value);
    return error == std::errc() && stop == end;
}

bool parseInteger(const std::string& text, long long& value) {
    double number = 0.0;
    // Integers go through the double parser, so "10.0" and "1e2" are accepted as 10 and 100, while
    // "2.5", "inf" and "nan" are refused.
    if (!parseNumber(text, number) || !std::isfinite(number) || number != std::trunc(number)) return false;
    // The bound keeps the cast to long long in range; callers then check their own narrower
    // ranges.
    if (std::fabs(number) > 1e15) return false;
    value = static_cast<long long>(number);
    return true;
}

// An absent state reads as "" and is unknown, so a GPTPDevice element without a state throws in
// readDomain.
std::optional<PtpRole> roleOf(const std::string& state) {
    if (state == "master") return PtpRole::Master;
    if (state == "slave") return PtpRole::Slave;
    if (state == "passive") return PtpRole::Passive;
    if (state == "disabled") return PtpRole::Disabled;
    return std::nullopt;
}

// The EUI-64 of a port's MAC address, as IEEE 1588 builds a clock identity from an EUI-48.
uint64_t clockIdentityOf(const MacAddress& mac) {
    // The octets are taken in order, with FF FE between the third and fourth. For example,
    // 00:11:22:33:44:55 becomes 0x001122FFFE334455.
    const std::array<uint8_t, 6> o = mac.octets();
    uint64_t identity = 0;
    for (uint8_t octet : {o[0], o[1], o[2], uint8_t{0xFF}, uint8_t{0xFE}, o[3], o[4], o[5]})
        identity = identity << 8 | octet;
    return identity;
}

// Only end devices have a drift; a switch counts as running at the nominal rate of 1.0.
double clockRateOf(const Device& device) {
    return device.isEndDevice() ? static_cast<const EndDevice&>(device).drift() : 1.0;
}
}  // namespace

const MacAddress GptpDomain::kSyncDestination({0x01, 0x80, 0xC2, 0x00, 0x00, 0x0E});
// kDomainNumber is a class member, so every domain shares this one address; joinMulticastGroups
// registers it on switch ports.
const MacAddress GptpDomain::kMulticastAddress({0x01, 0x00, 0x5E, 0x00, 0x01, 0x81 + kDomainNumber});

GptpDomain::~GptpDomain() = default;

GptpDomainManager::GptpDomainManager() = default;

GptpDomainManager::~GptpDomainManager() {
    // The bindings reach into the instances and the device ports; they go first.
    for (auto& domain : domains_) domain->bindings_.clear();
}

void GptpDomainManager::createDomains(pugi::xml_node section, const std::string& topologyFileName) {
    // Kept for the messages of bindDevices and refuseRelayCycles, which are not given the file
    // name.
    topologyFileName_ = topologyFileName;
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        readDomain(element, topologyFileName);
    }
}

void GptpDomainManager::readDomain(pugi::xml_node element, const std::string& topologyFileName) {
    const DomainAttributes attributes = kDomainAttributes.read(element, [](const char* name) {
        throw Exception(kFile, "gPTPDomain::gPTPDomain", 0,
                        "Encountered an invalild attribute in GPTPDomain element: %s", name);
    });
    auto domain = std::make_unique<GptpDomain>();
    // An empty grandMaster makes bindDevices count the grandmaster as found, so no warning is
    // given.
    domain->name_ = attributes.name.value_or("");
    domain->grandMaster_ = attributes.grandMaster.value_or("");
    // Points into name_, which is not changed again in this function.
    const char* domainName = domain->name_.c_str();

    if (attributes.syncPeriod) {
        const std::string& text = *attributes.syncPeriod;
        double period = 0.0;
        // Only the exact texts "" and "0" skip the range check and leave the period at 0, which
        // gives the grandmaster no tick task. "0.0" is parsed as 0 and then refused by the range
        // check.
        if (!text.empty() && text != "0") {
            // Written as a negated range test so that a NaN is refused as well.
            if (!parseNumber(text, period) || !(period >= 0.001 && period <= 100.0))
                throw Exception(
                    kFile, "gPTPDomain::gPTPDomain", 0,
                    "Element gPTPDomain, attribute syncPeriod=\"%s\"; must be a number in the range 1 ms .. "
                    "100 s",
                    text.c_str());
        }
        domain->syncPeriod_ = period;
    }
    if (attributes.vlanId) {
        long long vid = 0;
        // Goes through parseInteger, so for example "10.0" is accepted as VID 10.
        if (!parseInteger(*attributes.vlanId, vid) || vid < 1 || vid > 4096)
            throw Exception(kFile, "gPTPDomain::gPTPDomain", 0,
                            "Element gPTPDomain with name='%s': Attribute vlanId must be a number in the range 1..4096",
                            domainName);
        domain->vlanId_ = static_cast<uint16_t>(vid);
    }
    if (attributes.vlanPriority) {
        // The priority of every Sync frame: checked here rather than when the first Sync leaves.
        long long priority = 0;
        if (!parseInteger(*attributes.vlanPriority, priority) || priority < 0 || priority > 7)
            throw Exception(kFile, "gPTPDomain::gPTPDomain", 0,
                            "Element gPTPDomain with name='%s': Attribute vlanPriority must be a number in the range "
                            "0..7, not '%s'",
                            domainName, attributes.vlanPriority->c_str());
        domain->vlanPriority_ = static_cast<uint32_t>(priority);
    }
    if (attributes.vlanTag) {
        if (*attributes.vlanTag != "true" && *attributes.vlanTag != "false")
            throw Exception(kFile, "gPTPDomain::gPTPDomain", 0,
                            "Element gPTPDomain with name='%s': Attribute vlanTag must be either 'true' or 'false'",
                            domainName);
        domain->vlanTag_ = *attributes.vlanTag == "true";
    }

    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        // Decides whether bindDevices looks the device up as an end device or as a switch.
        const bool host = std::strcmp(child.name(), "GPTPHost") == 0;
        if (!host && std::strcmp(child.name(), "GPTPSwitch") != 0) {
            // GPTPSensor children are skipped without error.
            if (std::strcmp(child.name(), "GPTPSensor") == 0) continue;
            throw Exception(kFile, "gPTPDomain::gPTPDomain", 0,
                            "Encountered an invalild element in GPTPDomain element: %s", child.name());
        }
        const InstanceAttributes instance = kInstanceAttributes.read(child, [](const char* name) {
            throw Exception(kFile, "PTPInstance::PTPInstance", 0,
                            "Encountered an invalild attribute in GPTPHost element: %s", name);
        });
        const std::string deviceName = instance.name.value_or("");
        double rateRatio = 1.0;
        // Without the attribute the ratio stays 1.0. The negated test refuses zero, negative
        // values and NaN.
        if (instance.rateRatio &&
            (!parseNumber(*instance.rateRatio, rateRatio) || !std::isfinite(rateRatio) || !(rateRatio > 0.0)))
            throw Exception(kFile, "PTPInstance::PTPInstance", 0,
                            "%s: element '%s' with name='%s': attribute 'rateRatio' must be a finite positive number, "
                            "not '%s'",
                            topologyFileName.c_str(), child.name(), deviceName.c_str(), instance.rateRatio->c_str());
        auto ptpInstance = std::make_unique<PtpInstance>(deviceName, host, rateRatio, GptpDomain::kDomainNumber);
        for (pugi::xml_node portElement : child.children()) {
            if (portElement.type() != pugi::node_element) continue;
            const PortAttributes port = kPortAttributes.read(portElement, [](const char* name) {
                throw Exception(kFile, "PTPPort::PTPPort", 0,
                                "Encountered an invalild attribute in GPTPDevice element: %s", name);
            });
            std::optional<PtpRole> role = roleOf(port.state.value_or(""));
            if (!role)
                throw Exception(kFile, "PTPPort::PTPPort", 0, "Unknown gPTP port state: %s",
                                port.state.value_or("").c_str());
            // An absent port name becomes "", which bindDevices resolves by name on the device.
            ptpInstance->addPort(port.name.value_or(""), *role);
        }
        domain->instances_.push_back(std::move(ptpInstance));
    }
    // Domains are kept in file order, and bindDevices walks them in that order.
    domains_.push_back(std::move(domain));
}

void GptpDomainManager::bindDevices(const Lookups& lookups, FramePool& frames, ISimulationPersistence& messages) {
    const char* file = topologyFileName_.c_str();
    // One map for all domains, so a device may be named by only one instance across every domain.
    std::unordered_map<const Device*, const GptpDomain*> domainOf;
    for (auto& owned : domains_) {
        GptpDomain& domain = *owned;
        bool grandMasterFound = domain.grandMaster_.empty();
        for (auto& instance : domain.instances_) {
            Device* device = nullptr;
            if (instance->isHost())
                device = &lookups.findEndDevice(instance->deviceName());
            else
                device = &lookups.findSwitch(instance->deviceName());
            // When the device is already present, it->second is the earlier domain, and both
            // domain names appear in the message.
            if (auto [it, added] = domainOf.emplace(device, &domain); !added)
                throw Exception(kFile, "gPTPDomain::complete", 0,
                                "%s: device '%s' is named by more than one gPTP instance (gPTP domains '%s' and '%s')",
                                file, device->ownName().c_str(), it->second->name().c_str(), domain.name().c_str());
            // A device without ports keeps whatever clock identity the instance already has.
            if (!device->ports().empty()) instance->setClockIdentity(clockIdentityOf(device->port(0).macAddress()));
            // Read later by joinMulticastGroups.
            devices_.push_back({instance.get(), device});

            if (instance->isHost()) {
                auto& endDevice = static_cast<EndDevice&>(*device);
                // Applies to every host instance, the grandmaster included.
                endDevice.os().setRateRatio(instance->rateRatio());
                if (device->ownName() == domain.grandMaster_) {
                    grandMasterFound = true;
                    // A grandmaster whose sync period is 0 is still counted as found, but it gets
                    // no tick task.
                    if (domain.syncPeriod_ > 0.0) {
                        domain.ticks_.push_back(std::make_unique<LocalClockUpdateTimeTask>(
                            endDevice.os().cpu(), domain.syncPeriod_, *instance));
                        LocalClockUpdateTimeTask* tick = domain.ticks_.back().get();
                        // ticks_ holds unique_ptrs, so the task does not move when the vector
                        // grows. The tick starts only when the end device starts time
                        // synchronisation.
                        endDevice.setTimeSynchronisationStart([tick] { tick->start(); });
                    }
                } else {
                    // Only hosts reach this branch; switch instances get neither a task nor a
                    // slave clock.
                    domain.clocks_.push_back(std::make_unique<EndDeviceSlaveClock>(endDevice));
                    instance->setSlaveClock(domain.clocks_.back().get());
                }
            }

            for (const auto& ptpPort : instance->ports()) {
                EthernetPort& port = device->findEthernetPortWithName(ptpPort->name());
                // An Ethernet port may carry only one gPTP port; the message names only the
                // current domain.
                if (port.ptpFrameHandler() != nullptr)
                    throw Exception(kFile, "gPTPDomain::complete", 0,
                                    "%s: gPTP domain '%s': port '%s' is named by more than one gPTP port", file,
                                    domain.name().c_str(), port.name().c_str());
                // The neighbour rate ratio is the partner's clock rate over this device's own. For
                // example, a partner end device with drift 1.0001 seen from a switch gives 1.0001.
                // Ports without a partner get no neighbour values.
                if (EthernetPort* partner = port.partnerPort())
                    ptpPort->setNeighbor(clockRateOf(partner->device()) / clockRateOf(*device),
                                         port.link()->propagationTime());
                // Kept per domain for refuseRelayCycles; the manager's destructor clears them
                // before anything else.
                domain.bindings_.push_back(std::make_unique<PtpPortBinding>(*ptpPort, port, domain, frames, pool_));
            }
        }
        // Only a warning: the domain still binds, but no Sync is sent.
        if (!grandMasterFound)
            messages.saveWarningMessage("gPTP domain '" + domain.name() + "': grandmaster '" + domain.grandMaster_ +
                                        "' is no host of the domain, so no Sync is sent");
        // Runs after all bindings of the domain exist, and looks at this domain's bindings only.
        refuseRelayCycles(domain);
    }
}

// A Sync that a slave port receives leaves on every master port of the same instance; when the
// ports it reaches that way lead back to where it came from, it would circle for ever and
// multiply at every instance with two master ports on the cycle.
void GptpDomainManager::refuseRelayCycles(const GptpDomain& domain) const {
    // A partner port that has no binding in this domain ends a relay path.
    std::unordered_map<const EthernetPort*, const PtpPortBinding*> bindingOf;
    for (const auto& binding : domain.bindings_) bindingOf.emplace(&binding->port(), binding.get());
    // The slave ports a Sync sent on a master port arrives at.
    auto next = [&](const PtpPortBinding& master) -> const PtpPortBinding* {
        if (master.ptpPort().role() != PtpRole::Master) return nullptr;
        const EthernetPort* partner = master.port().partnerPort();
        auto found = partner != nullptr ? bindingOf.find(partner) : bindingOf.end();
        if (found == bindingOf.end() || found->second->ptpPort().role() != PtpRole::Slave) return nullptr;
        return found->second;
    };
    // A three-state depth-first search: OnPath marks instances on the current recursion, and Done
    // marks those fully explored.
    enum class Mark : uint8_t { Unvisited, OnPath, Done };
    std::unordered_map<const PtpInstance*, Mark> marks;
    std::vector<const PtpPortBinding*> path;  // the slave ports entered, in order
    // Held in a std::function so that the lambda can call itself.
    std::function<void(const PtpInstance&)> visit = [&](const PtpInstance& instance) {
        marks[&instance] = Mark::OnPath;
        for (const auto& binding : domain.bindings_) {
            if (&binding->ptpPort().instance() != &instance) continue;
            const PtpPortBinding* slave = next(*binding);
            if (slave == nullptr) continue;
            // path holds the master-port bindings taken so far, popped again after the recursion
            // returns.
            path.push_back(binding.get());
            const PtpInstance& reached = slave->ptpPort().instance();
            Mark mark = marks[&reached];
            // Reaching an instance still on the path closes a cycle. The text starts at the first
            // path step taken from that instance. For example, if master p1 of A reaches B, and
            // master p2 of B reaches A, the path is [p1, p2] and the cycle text is "p1 -> p2".
            if (mark == Mark::OnPath) {
                std::string cycle;
                bool onCycle = false;
                for (const PtpPortBinding* step : path) {
                    onCycle = onCycle || &step->ptpPort().instance() == &reached;
                    if (!onCycle) continue;
                    if (!cycle.empty()) cycle += " -> ";
                    cycle += step->port().name();
                }
                throw Exception::withText(kFile, "gPTPDomain::complete", 0,
                                          topologyFileName_ + ": gPTP domain '" + domain.name() +
                                              "': Syncs would be relayed in a cycle through the master ports " + cycle);
            }
            // Done instances are not re-entered, because every path out of them has already been
            // walked without finding a cycle.
            if (mark == Mark::Unvisited) visit(reached);
            path.pop_back();
        }
        marks[&instance] = Mark::Done;
    };
    // Starting from each unvisited instance covers parts of the domain that are not connected.
    for (const auto& instance : domain.instances_)
        if (marks[instance.get()] == Mark::Unvisited) visit(*instance);
}

// Must run after bindDevices, which fills devices_. End-device entries are skipped.
void GptpDomainManager::joinMulticastGroups() {
    for (const InstanceDevice& entry : devices_) {
        if (!entry.device->isSwitch()) continue;
        auto& device = static_cast<Switch&>(*entry.device);
        for (const auto& ptpPort : entry.instance->ports()) {
            // Ports in any role other than Disabled join the group.
            if (ptpPort->role() == PtpRole::Disabled) continue;
            // The record holds the switch's slot of the port, not its PTP port number.
            const EthernetPort& port = device.findEthernetPortWithName(ptpPort->name());
            device.multicastTable().addPort(GptpDomain::kMulticastAddress, device.findPortSlotId(port));
        }
    }
}

}  // namespace netsim
