#include "simulator/ethernet/EthernetPort.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ip/IPv4Address.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/stats/FrameStatisticsManager.h"
#include "simulator/tsn/EthernetAvbEgressInterface.h"
#include "simulator/tsn/EthernetTasEgressInterface.h"
#include "simulator/tsn/FramePreemptionStatusTable.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/EthernetPort";

EthernetPortSpec readSpec(pugi::xml_node element, const std::string& topologyFileName, bool switchPort) {
    EthernetPortSpec spec(topologyFileName, switchPort);
    spec.initAttributes(element);
    return spec;
}

// An attribute that is present but empty counts as absent where the port says so.
const std::optional<std::string>& nonEmpty(const std::optional<std::string>& value) {
    static const std::optional<std::string> none;
    return value && !value->empty() ? value : none;
}

std::vector<std::string> splitWhitespace(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> tokens;
    for (std::string token; stream >> token;) tokens.push_back(token);
    return tokens;
}

bool isEthernetSpeed(uint64_t speed) {
    return speed == 10'000'000 || speed == 100'000'000 || speed == 1'000'000'000 || speed == 5'000'000'000;
}
}  // namespace

EthernetPortSpec::EthernetPortSpec(const std::string& topologyFileName, bool switchPort)
    : Spec(topologyFileName, "EthernetPort"), switchPort_(switchPort) {}

bool EthernetPortSpec::initAttribute(const std::string& attribute, const std::string& value) {
    std::optional<std::string>* target = nullptr;
    static const char* const kIgnored[] = {"hbuw", "lbuw", "txuw"};
    for (const char* ignored : kIgnored)
        if (attribute == ignored) return true;
    if (attribute == "name") target = &name;
    else if (attribute == "portNumber") target = &portNumber;
    else if (attribute == "speed") target = &speed;
    else if (attribute == "macAddress") target = &macAddress;
    else if (attribute == "queueCount") target = &queueCount;
    else if (attribute == "schedulingPolicy") target = &schedulingPolicy;
    else if (attribute == "srClassCount") target = &srClassCount;
    else if (attribute == "bandwidthFraction") target = &bandwidthFraction;
    else if (attribute == "trafficClassTable") target = &trafficClassTable;
    else if (attribute == "fpActive") target = &fpActive;
    else if (attribute == "fpst") target = &fpst;
    else if (!switchPort_ && attribute == "mtu") target = &mtu;
    else if (!switchPort_ && attribute == "ipAddress") target = &ipAddress;
    else if (!switchPort_ && attribute == "captureFile") target = &captureFile;
    else if (!switchPort_ && attribute == "delayFile") target = &delayFile;
    else if (switchPort_ && attribute == "priority") target = &priority;
    else if (switchPort_ && attribute == "priorityMode") target = &priorityMode;
    else if (switchPort_ && attribute == "trafficClassLimit") target = &trafficClassLimit;
    else if (switchPort_ && attribute == "ingressDelay") target = &ingressDelay;
    if (target == nullptr) return Spec::initAttribute(attribute, value);
    *target = value;
    return true;
}

EthernetPort::EthernetPort(Device& device, pugi::xml_node element, EthernetPortSpec& spec,
                           const std::string& topologyFileName)
    : SubComponent(&device, spec.name.value_or("")), device_(device) {
    // 1. name and port number
    if (ownName().empty())
        throw Exception(kFile, "Port::Port", 0, "Encountered a Port element with an undefined name attribute");
    if (!spec.portNumber || !Convert::toUInt16(*spec.portNumber, portNumber_) || portNumber_ == 0)
        throw Exception("simulator/LinkPort", "LinkPort::LinkPort", 0, "Attribute 'portNumber' must be a value >= 1");

    // 2. bit speed
    if (nonEmpty(spec.speed)) {
        uint64_t speed = extractBitSpeed(*spec.speed);
        if (!isEthernetSpeed(speed))
            throw Exception(kFile, "EthernetPort::EthernetPort", 0, "Invalid attribute value: bitspeed=\"%lu\"\n",
                            static_cast<unsigned long>(speed));
        bitSpeed_ = speed;
    }
    configuredBitSpeed_ = bitSpeed_;

    // 3. MAC address: given, or drawn octet by octet after a first octet of 0.
    if (nonEmpty(spec.macAddress)) {
        if (!MacAddress::parse(*spec.macAddress, mac_))
            throw Exception(kFile, "EthernetPort::EthernetPort", 0,
                            "%s: EthernetPort-element '%s', attribute 'macAddress': invalid value '%s', must be six "
                            "hexadecimal octets separated by ':'",
                            topologyFileName.c_str(), ownName().c_str(), spec.macAddress->c_str());
    } else {
        RandomGenerator& random = engine().randomGenerator();
        std::array<uint8_t, 6> octets{};
        for (std::size_t i = 1; i < octets.size(); ++i) octets[i] = random.uniformInt8(0, 255);
        mac_ = MacAddress(octets);
    }

    // 4. queue count
    if (spec.queueCount) {
        if (spec.queueCount->empty())
            throw Exception(kFile, "EthernetPort::EthernetPort", 0,
                            "Encountered a Port element with an undefined queueCount attribute");
        uint32_t count = 0;
        if (!Convert::toUInt32(*spec.queueCount, count))
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateQueueCount", 0,
                            "%s, EthernetPort-element: Unable to parse attribute 'queueCount'",
                            topologyFileName.c_str());
        if (count > 8)
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateQueueCount", 0,
                            "%s, EthernetPort-element: Attribute 'queueCount' set to %u; must not excede 8",
                            topologyFileName.c_str(), count);
        queueCount_ = count;
    }

    // 5. frame preemption
    if (nonEmpty(spec.fpActive)) {
        if (*spec.fpActive == "true")
            preemptionActive_ = true;
        else if (*spec.fpActive != "false")
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateFramePreemptionActive", 0,
                            "%s: EthernetPort-element, attribute 'fpActive': encountered attribute value '%s', must "
                            "be either 'true' or 'false'",
                            topologyFileName.c_str(), spec.fpActive->c_str());
    }

    FramePreemptionStatusTable statusTable =
        FramePreemptionStatusTable::validateFramePreemptionStatusTable(spec.fpst.value_or(""), topologyFileName);

    // 6. egress interface by scheduling policy
    createEgressInterface(element, spec, topologyFileName);
    egress_->setExpressPriorities(statusTable.expressPriorities());

    // 7. traffic class table
    if (spec.trafficClassTable) {
        std::vector<std::string> values = splitWhitespace(*spec.trafficClassTable);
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
        egress_->setTrafficClassTable(table);
    }

    // 8. child elements
    readChildElements(element, topologyFileName);
}

EthernetPort::~EthernetPort() = default;

uint64_t EthernetPort::extractBitSpeed(const std::string& text, uint64_t defaultSpeed) {
    if (text.empty()) return defaultSpeed;
    bool numeric = true;
    for (char c : text) numeric = numeric && ((c >= '0' && c <= '9') || c == ' ' || c == '\t');
    if (!numeric)
        throw Exception("simulator/Port", "Port::extractBitSpeed", 0,
                        "Encountered a Port element with an invalid bitSpeed attribute");
    uint64_t speed = 0;
    if (!Convert::toUInt64(text, speed))
        throw Exception("simulator/Port", "Port::extractBitSpeed", 0,
                        "Encountered a Port element with a bitSpeed attribute that is out of range");
    if (speed == 0)
        throw Exception("simulator/Port", "Port::extractBitSpeed", 0,
                        "Encountered a Port element with an undefined bitSpeed attribute");
    return speed;
}

EthernetPort* EthernetPort::partnerPort() const {
    if (link_ == nullptr) return nullptr;
    return link_->portA() == this ? link_->portB() : link_->portA();
}

void EthernetPort::createEgressInterface(pugi::xml_node element, EthernetPortSpec& spec,
                                        const std::string& topologyFileName) {
    std::string policy = nonEmpty(spec.schedulingPolicy).value_or("SPS");
    if (policy != "SPS" && policy != "AVB" && policy != "TAS")
        throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateSchedulingPolicy", 0,
                        "%s: EthernetPort-element: the value of attribute 'schedulingPolicy' must be either SPS, AVB "
                        "or TAS",
                        topologyFileName.c_str());
    if (policy == "SPS") {
        egress_ = std::make_unique<EthernetSpsEgressInterface>(*this, queueCount_, preemptionActive_);
        return;
    }

    // validateStreamReservationClassCount
    unsigned srClassCount = 2;
    if (spec.srClassCount) {
        uint16_t count = 0;
        if (!Convert::toUInt16(*spec.srClassCount, count))
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateStreamReservationClassCount", 0,
                            "%s, EthernetPort-element: Unable to parse attribute 'srClassCount'",
                            topologyFileName.c_str());
        srClassCount = count;
    } else if ((queueCount_ == 2 && policy == "AVB") || (queueCount_ == 3 && policy == "TAS")) {
        srClassCount = 1;
    }

    // validateBandwidthFraction: exactly one whole percentage per SR class, in class-letter
    // order, none negative and together at most 100.
    std::vector<double> fractions;
    {
        std::vector<std::string> values = splitWhitespace(spec.bandwidthFraction.value_or(""));
        bool valid = values.size() == srClassCount;
        long long sum = 0;
        for (std::size_t i = 0; valid && i < values.size(); ++i) {
            const std::string& text = values[i];
            long long value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            valid = error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 100;
            sum += value;
            valid = valid && sum <= 100;
            fractions.push_back(static_cast<double>(value) / 100.0);
        }
        if (!valid)
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateBandwidthFraction", 0,
                            "In file '%s', EthernetPort-element '%s', attribute 'bandwidthFraction': as the selected "
                            "number of stream reservation (SR) classes is %u, attribute bandwidthFraction must be an "
                            "array specifying %u positive integers whose sum is not greater than 100",
                            topologyFileName.c_str(), ownName().c_str(), srClassCount, srClassCount);
    }

    if (policy == "AVB") {
        egress_ = std::make_unique<EthernetAvbEgressInterface>(*this, queueCount_, srClassCount, fractions,
                                                               preemptionActive_);
        return;
    }
    // A "TAS" port never preempts, whatever fpActive says.
    preemptionActive_ = false;
    // The class count is checked before the lists, which are read against it.
    timeAwareDefaultTrafficClassTable(queueCount_);
    std::vector<GateControlList> lists;
    if (pugi::xml_node controlLists = element.child("ControlLists"))
        lists = readControlLists(controlLists, topologyFileName, name(), queueCount_);
    egress_ = std::make_unique<EthernetTasEgressInterface>(*this, queueCount_, srClassCount, fractions,
                                                           std::move(lists));
}

void EthernetPort::readChildElements(pugi::xml_node element, const std::string& topologyFileName) {
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string childName = child.name();
        bool allowed = childName == "EgressInterface" || childName == "IngressInterface" ||
                       childName == "ControlLists" || (isSwitchPort() && childName == "GateOperations");
        if (!allowed)
            throw Exception(kFile, "EthernetPort::readChildElements", 0,
                            "Element '%s' is not a valid child element of element '%s'", child.name(), element.name());
        if (childName == "EgressInterface" || childName == "IngressInterface") {
            for (pugi::xml_node inner : child.children()) {
                if (inner.type() != pugi::node_element) continue;
                if (std::string(inner.name()) != "PacketCounters")
                    throw Exception(kFile, "EthernetPort::readChildElements", 0,
                                    "Element '%s' is not a valid child element of element '%s'", inner.name(),
                                    child.name());
                for (pugi::xml_node counter : inner.children())
                    if (counter.type() == pugi::node_element)
                        throw Exception(kFile, "EthernetPort::readChildElements", 0,
                                        "%s: EthernetPort '%s': packet counters cannot be simulated by this version "
                                        "of the engine",
                                        topologyFileName.c_str(), name().c_str());
            }
        }
    }
}

EthernetEndDevicePort::EthernetEndDevicePort(Device& device, pugi::xml_node element,
                                             const std::string& topologyFileName)
    : EthernetEndDevicePort(device, element, readSpec(element, topologyFileName, false), topologyFileName) {}

EthernetEndDevicePort::EthernetEndDevicePort(Device& device, pugi::xml_node element, EthernetPortSpec spec,
                                             const std::string& topologyFileName)
    : EthernetPort(device, element, spec, topologyFileName) {
    if (nonEmpty(spec.mtu)) {
        uint32_t mtu = 0;
        if (!Convert::toUInt32(*spec.mtu, mtu))
            throw Exception("simulator/MTU", "MTU::set", 0,
                            "%s: EthernetPort-element '%s', attribute 'mtu': value '%s' is not a number",
                            topologyFileName.c_str(), ownName().c_str(), spec.mtu->c_str());
        if (mtu < 68 || mtu > 65535)
            throw Exception("simulator/MTU", "MTU::set", 0,
                            "the specified value %u is not within the allowed interval [%u, %u]", mtu, 68u, 65535u);
        mtu_ = static_cast<uint16_t>(mtu);
    }
    ipAddress_ = spec.ipAddress.value_or("");
    if (nonEmpty(spec.ipAddress)) IPv4Address::fromString(ipAddress_).validate();
    if (nonEmpty(spec.captureFile))
        throw Exception(kFile, "EthernetEndDevicePort::EthernetEndDevicePort", 0,
                        "%s: EthernetPort '%s': captured traffic replay cannot be simulated by this version of the "
                        "engine",
                        topologyFileName.c_str(), name().c_str());
    ingress_ = std::make_unique<HostEthernetIngressInterface>(*this);
    statistics_ = std::make_unique<FrameStatistics>(engine().frameStatistics());
}

EthernetEndDevicePort::~EthernetEndDevicePort() = default;

void EthernetEndDevicePort::frameTransmitted(EthernetFrame&) { statistics_->frameTransmitted(); }

}  // namespace netsim
