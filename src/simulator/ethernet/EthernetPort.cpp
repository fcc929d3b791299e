/*
 * Reads Ethernet ports from topology XML and builds them. Attributes go through tables, a shared
 * one extended for end-device or for switch ports. readSettings checks and converts them into
 * name, port number, speed, MAC, queue count and preemption settings before any port exists. The
 * port is then constructed and readInterfaces adds its egress interface, traffic class table and
 * packet counter types. An end-device port finally reads its own attributes and builds its ingress
 * and frame statistics. A port also finds its partner across its link and counts transmitted
 * frames.
 */
#include "simulator/ethernet/EthernetPort.h"

#include <array>
#include <vector>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/FramePreemptionStatusTable.h"
#include "simulator/ethernet/IPv4Address.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/stats/FrameStatisticsManager.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/EthernetPort";

// Only these four exact values pass; 2'500'000'000, for example, is refused.
bool isEthernetSpeed(uint64_t speed) {
    return speed == 10'000'000 || speed == 100'000'000 || speed == 1'000'000'000 || speed == 5'000'000'000;
}
}  // namespace

namespace {
using S = EthernetPortSpec;

// What every Ethernet port accepts.
const AttributeTable<S>& sharedPortAttributes() {
    // "hbuw", "lbuw" and "txuw" are the desktop application's own and have no effect here.
    static const AttributeTable<S> kShared("EthernetPort", {{"hbuw"},
                                                            {"lbuw"},
                                                            {"txuw"},
                                                            {"name", &S::name},
                                                            {"portNumber", &S::portNumber},
                                                            {"speed", &S::speed},
                                                            {"macAddress", &S::macAddress},
                                                            {"queueCount", &S::queueCount},
                                                            {"schedulingPolicy", &S::schedulingPolicy},
                                                            {"srClassCount", &S::srClassCount},
                                                            {"bandwidthFraction", &S::bandwidthFraction},
                                                            {"trafficClassTable", &S::trafficClassTable},
                                                            {"fpActive", &S::fpActive},
                                                            {"fpst", &S::fpst}});
    return kShared;
}
}  // namespace

// Built once on first use from the shared table plus the end-device attributes.
const AttributeTable<EthernetPortSpec>& EthernetPortSpec::endDevicePortAttributes() {
    static const AttributeTable<S> kEndDevicePort(sharedPortAttributes(), "EthernetPort",
                                                  {{"mtu", &S::mtu},
                                                   {"ipAddress", &S::ipAddress},
                                                   {"captureFile", &S::captureFile},
                                                   {"delayFile", &S::delayFile}});
    return kEndDevicePort;
}

// Built once on first use from the shared table plus the switch-only attributes.
const AttributeTable<EthernetPortSpec>& EthernetPortSpec::switchPortAttributes() {
    static const AttributeTable<S> kSwitchPort(sharedPortAttributes(), "EthernetPort",
                                               {{"priority", &S::priority},
                                                {"priorityMode", &S::priorityMode},
                                                {"trafficClassLimit", &S::trafficClassLimit},
                                                {"ingressDelay", &S::ingressDelay}});
    return kSwitchPort;
}

EthernetPortSettings EthernetPort::readSettings(const EthernetPortSpec& spec, const std::string& topologyFileName,
                                               RandomGenerator& random) {
    EthernetPortSettings settings;
    // A missing name becomes empty and is refused just below.
    settings.name = spec.name.value_or("");
    // 1. name and port number
    if (settings.name.empty())
        throw Exception(kFile, "Port::Port", 0, "Encountered a Port element with an undefined name attribute");
    // portNumber must be present, parse as a 16-bit unsigned value and not be 0, so "0" is refused
    // just like a missing attribute.
    if (!spec.portNumber || !Convert::toUInt16(*spec.portNumber, settings.portNumber) || settings.portNumber == 0)
        throw Exception("simulator/LinkPort", "LinkPort::LinkPort", 0, "Attribute 'portNumber' must be a value >= 1");

    // 2. bit speed
    settings.bitSpeed = kDefaultBitSpeed;
    // An absent or empty speed keeps kDefaultBitSpeed; otherwise extractBitSpeed parses it and it
    // must be an accepted speed, so "1000000000" passes and "2000000000" does not.
    if (nonEmpty(spec.speed)) {
        uint64_t speed = extractBitSpeed(*spec.speed);
        if (!isEthernetSpeed(speed))
            throw Exception(kFile, "EthernetPort::EthernetPort", 0, "Invalid attribute value: bitspeed=\"%lu\"\n",
                            static_cast<unsigned long>(speed));
        settings.bitSpeed = speed;
    }

    // 3. MAC address: given, or drawn octet by octet after a first octet of 0.
    if (nonEmpty(spec.macAddress)) {
        if (!MacAddress::parse(*spec.macAddress, settings.macAddress))
            throw Exception(kFile, "EthernetPort::EthernetPort", 0,
                            "%s: EthernetPort-element '%s', attribute 'macAddress': invalid value '%s', must be six "
                            "hexadecimal octets separated by ':'",
                            topologyFileName.c_str(), settings.name.c_str(), spec.macAddress->c_str());
    } else {
        std::array<uint8_t, 6> octets{};
        // Starting at index 1 keeps octet 0 at 0; each port without a MAC takes five draws from
        // the engine's generator, so drawn addresses depend on the order ports are read.
        for (std::size_t i = 1; i < octets.size(); ++i) octets[i] = random.uniformInt8(0, 255);
        settings.macAddress = MacAddress(octets);
    }

    // 4. queue count
    settings.queueCount = 4;
    // Unlike the other attributes, a queueCount that is present but empty is an error rather than
    // the default of 4.
    if (spec.queueCount) {
        if (spec.queueCount->empty())
            throw Exception(kFile, "EthernetPort::EthernetPort", 0,
                            "Encountered a Port element with an undefined queueCount attribute");
        uint32_t count = 0;
        if (!Convert::toUInt32(*spec.queueCount, count))
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateQueueCount", 0,
                            "%s, EthernetPort-element: Unable to parse attribute 'queueCount'",
                            topologyFileName.c_str());
        // Any count from 0 to 8 passes this check; 9 is refused.
        if (count > 8)
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateQueueCount", 0,
                            "%s, EthernetPort-element: Attribute 'queueCount' set to %u; must not excede 8",
                            topologyFileName.c_str(), count);
        settings.queueCount = count;
    }

    // 5. frame preemption
    if (nonEmpty(spec.fpActive)) {
        // Only the exact lower-case texts are accepted, so "True" is refused.
        if (*spec.fpActive == "true")
            settings.preemptionActive = true;
        else if (*spec.fpActive != "false")
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateFramePreemptionActive", 0,
                            "%s: EthernetPort-element, attribute 'fpActive': encountered attribute value '%s', must "
                            "be either 'true' or 'false'",
                            topologyFileName.c_str(), spec.fpActive->c_str());
    }
    // An absent fpst reaches the validator as an empty text; its express priorities are given to
    // the egress interface in readInterfaces.
    settings.preemptionStatus =
        FramePreemptionStatusTable::validateFramePreemptionStatusTable(spec.fpst.value_or(""), topologyFileName);
    return settings;
}

// configuredBitSpeed_ keeps the speed read from the file beside bitSpeed_, which starts equal to
// it.
EthernetPort::EthernetPort(Device& device, const EthernetPortSettings& settings)
    : SubComponent(&device, settings.name),
      device_(device),
      portNumber_(settings.portNumber),
      bitSpeed_(settings.bitSpeed),
      configuredBitSpeed_(settings.bitSpeed),
      mac_(settings.macAddress),
      queueCount_(settings.queueCount),
      preemptionActive_(settings.preemptionActive) {}

void EthernetPort::readInterfaces(pugi::xml_node element, const EthernetPortSpec& spec,
                                  const EthernetPortSettings& settings, const std::string& topologyFileName,
                                  const EgressInterfaceFactory& egressInterfaces) {
    // 6. egress interface by scheduling policy; a kind that never preempts turns preemption off.
    egress_ = egressInterfaces.create(*this, spec, element, topologyFileName);
    preemptionActive_ = egress_->preemptionActive();
    egress_->setExpressPriorities(settings.preemptionStatus.expressPriorities());

    // 7. traffic class table
    if (spec.trafficClassTable) {
        // Each value is parsed and checked against the queue count before the number of values is
        // checked, and only the first eight are stored. With queueCount 4, "3 3 2 2 1 1 0 0" fills
        // the table, "4 3 2 2 1 1 0 0" fails the range check, and nine valid values fail the count
        // check.
        std::vector<std::string> values = Convert::splitWhitespace(*spec.trafficClassTable);
        TrafficClassTable table{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            uint32_t trafficClass = 0;
            if (!Convert::toUInt32(values[i], trafficClass) || trafficClass >= queueCount_)
                throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateTrafficClassTable", 0,
                                "In orvo-file '%s', in a Mapping-element, attribute 'trafficClass' must be a number "
                                "in the interval [0, QueueCount-1] = [0, %u]",
                                topologyFileName.c_str(), queueCount_ - 1);
            if (i < table.size()) table[i] = static_cast<uint8_t>(trafficClass);
        }
        if (values.size() != 8)
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateTrafficClassTable", 0,
                            "%s: EthernetPort-element '%s', attribute 'trafficClassTable': attribute value must be on "
                            "the form \"3 3 2 2 1 1 0 0\" and contain exactly eight integer values in the interval "
                            "[0, QueueCount-1]",
                            topologyFileName.c_str(), ownName().c_str());
        // Without the attribute no table is given, so the egress interface keeps whatever table it
        // has.
        egress_->setTrafficClassTable(table);
    }

    // 8. child elements
    readChildElements(element, topologyFileName);
}

EthernetPort::~EthernetPort() = default;

uint64_t EthernetPort::extractBitSpeed(const std::string& text, uint64_t defaultSpeed) {
    // Empty text gives the caller's default.
    if (text.empty()) return defaultSpeed;
    bool numeric = true;
    // Only digits, spaces and tabs pass, so "1e9", "-1" or "1G" are refused as invalid before any
    // number is parsed.
    for (char c : text) numeric = numeric && ((c >= '0' && c <= '9') || c == ' ' || c == '\t');
    if (!numeric)
        throw Exception("simulator/Port", "Port::extractBitSpeed", 0,
                        "Encountered a Port element with an invalid bitSpeed attribute");
    uint64_t speed = 0;
    // A failed parse is reported as out of range, and 0 as an undefined attribute.
    if (!Convert::toUInt64(text, speed))
        throw Exception("simulator/Port", "Port::extractBitSpeed", 0,
                        "Encountered a Port element with a bitSpeed attribute that is out of range");
    if (speed == 0)
        throw Exception("simulator/Port", "Port::extractBitSpeed", 0,
                        "Encountered a Port element with an undefined bitSpeed attribute");
    return speed;
}

EthernetPort* EthernetPort::partnerPort() const {
    // Without a link there is no partner; otherwise the partner is whichever end is not this port.
    if (link_ == nullptr) return nullptr;
    return link_->portA() == this ? link_->portB() : link_->portA();
}

void EthernetPort::readChildElements(pugi::xml_node element, const std::string& topologyFileName) {
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string childName = child.name();
        // GateOperations is allowed only on switch ports; ControlLists and GateOperations pass
        // this check but are not read by this method.
        bool allowed = childName == "EgressInterface" || childName == "IngressInterface" ||
                       childName == "ControlLists" || (isSwitchPort() && childName == "GateOperations");
        if (!allowed)
            throw Exception(kFile, "EthernetPort::readChildElements", 0,
                            "Element '%s' is not a valid child element of element '%s'", child.name(), element.name());
        if (childName == "EgressInterface" || childName == "IngressInterface") {
            // Counter types go to the egress or ingress list in document order, one per element
            // child of each PacketCounters element; any other element inside is refused.
            std::vector<std::string>& types =
                childName == "EgressInterface" ? egressCounterTypes_ : ingressCounterTypes_;
            for (pugi::xml_node inner : child.children()) {
                if (inner.type() != pugi::node_element) continue;
                if (std::string(inner.name()) != "PacketCounters")
                    throw Exception(kFile, "EthernetPort::readChildElements", 0,
                                    "Element '%s' is not a valid child element of element '%s'", inner.name(),
                                    child.name());
                for (pugi::xml_node counter : inner.children())
                    if (counter.type() == pugi::node_element)
                        types.push_back(readPacketCounterType(counter, topologyFileName));
            }
        }
    }
}

// Any element name is accepted for a counter; what it counts is checked by whoever builds the
// counters.
std::string EthernetPort::readPacketCounterType(pugi::xml_node counter, const std::string& topologyFileName) const {
    struct CounterSpec {
        std::optional<std::string> type;
    };
    static const AttributeTable<CounterSpec> kCounter("Counter", {{"type", &CounterSpec::type}});
    CounterSpec spec = kCounter.read(counter, topologyFileName);
    // A counter must have no element children of its own.
    for (pugi::xml_node inner : counter.children())
        if (inner.type() == pugi::node_element)
            throw Exception(kFile, "EthernetPort::readChildElements", 0,
                            "Element '%s' is not a valid child element of element '%s'", inner.name(),
                            counter.name());
    // A missing or empty type is refused with a message naming the counter element.
    if (!nonEmpty(spec.type))
        throw Exception(kFile, "PacketCounterManager::createPacketCounter", 0,
                        "%s: EthernetPort '%s': packet counter element '%s' needs a non-empty attribute 'type'",
                        topologyFileName.c_str(), name().c_str(), counter.name());
    return *spec.type;
}

std::unique_ptr<EthernetEndDevicePort> EthernetEndDevicePort::build(Device& device, pugi::xml_node element,
                                                                    const std::string& topologyFileName,
                                                                    const EgressInterfaceFactory& egressInterfaces) {
    // Everything in the settings is checked before the port exists, so a bad attribute there
    // throws before any port object is made; the rest of the build works on the constructed port.
    EthernetPortSpec spec = EthernetPortSpec::endDevicePortAttributes().read(element, topologyFileName);
    EthernetPortSettings settings = readSettings(spec, topologyFileName, engine().randomGenerator());
    std::unique_ptr<EthernetEndDevicePort> port(new EthernetEndDevicePort(device, settings));
    port->readInterfaces(element, spec, settings, topologyFileName, egressInterfaces);
    // End-device attributes are read after the interfaces and before ingress is built.
    port->readEndDeviceAttributes(spec, topologyFileName);
    port->buildIngress();
    return port;
}

EthernetEndDevicePort::EthernetEndDevicePort(Device& device, const EthernetPortSettings& settings)
    : EthernetPort(device, settings) {}

void EthernetEndDevicePort::readEndDeviceAttributes(const EthernetPortSpec& spec,
                                                    const std::string& topologyFileName) {
    if (nonEmpty(spec.mtu)) {
        uint32_t mtu = 0;
        if (!Convert::toUInt32(*spec.mtu, mtu))
            throw Exception("simulator/MTU", "MTU::set", 0,
                            "%s: EthernetPort-element '%s', attribute 'mtu': value '%s' is not a number",
                            topologyFileName.c_str(), ownName().c_str(), spec.mtu->c_str());
        // Values outside 68 to 65535 are refused, so 67 fails and 1500 passes; an absent mtu
        // leaves mtu_ unchanged.
        if (mtu < 68 || mtu > 65535)
            throw Exception("simulator/MTU", "MTU::set", 0,
                            "the specified value %u is not within the allowed interval [%u, %u]", mtu, 68u, 65535u);
        mtu_ = static_cast<uint16_t>(mtu);
    }
    // The address is kept as text, and only a non-empty one is checked through IPv4Address.
    ipAddress_ = spec.ipAddress.value_or("");
    if (nonEmpty(spec.ipAddress)) IPv4Address::fromString(ipAddress_).validate();
    captureFile_ = spec.captureFile.value_or("");
}

// Frame statistics register in the order they are made, so the egress interface's come first.
void EthernetEndDevicePort::buildIngress() {
    // The statistics are built before the ingress interface, which keeps a reference to them.
    statistics_ = std::make_unique<FrameStatistics>(engine().frameStatistics());
    ingress_ = std::make_unique<HostEthernetIngressInterface>(*this, *statistics_);
}

EthernetEndDevicePort::~EthernetEndDevicePort() = default;

// Each transmitted frame counts once; the frame itself is not looked at.
void EthernetEndDevicePort::frameTransmitted(EthernetFrame&) { statistics_->frameTransmitted(); }

}  // namespace netsim
