#include "simulator/com/Ipdu.h"

#include <cmath>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/RandomGenerator.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/IpduSpec";

// A non-negative integer, or false.
bool readBits(const std::string& text, uint64_t& bits) { return Convert::toUInt64(text, bits); }
}  // namespace

Ipdu::Ipdu(std::string name, uint32_t index, uint32_t flowIndex, std::string sourceHost)
    : PduPayload(index), name_(std::move(name)), flowIndex_(flowIndex), sourceHost_(std::move(sourceHost)) {}

Ipdu::Ipdu(Ipdu& original) : PduPayload(original.pduIndex()), original_(&original) {}

Ipdu::~Ipdu() = default;

void Ipdu::setRandomLength(uint64_t minimumBits, uint64_t maximumBits) {
    minimumBits_ = minimumBits;
    maximumBits_ = maximumBits;
    bits_ = minimumBits;
    random_ = true;
}

void Ipdu::startSend(uint64_t instanceNumber) {
    instance_ = instanceNumber;
    if (random_)
        bits_ = engine().randomGenerator().uniformInt32(static_cast<uint32_t>(minimumBits_),
                                                        static_cast<uint32_t>(maximumBits_));
}

Ipdu* Ipdu::copy() {
    Ipdu& original = *original_;
    Ipdu* copy = &original.copies_.take(original);
    copy->bits_ = bits_;
    copy->instance_ = instance_;
    return copy;
}

void Ipdu::destroy() {
    if (original_ != this) original_->copies_.giveBack(*this);
}

void IpduManager::createIpdus(pugi::xml_node section, const std::string& topologyFileName) {
    const char* file = topologyFileName.c_str();
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        std::string name, bitSize, bitSizeMin, bitSizeMax, offset, period, randomOffset = "false", sourceHost;
        bool hasBitSize = false, hasMin = false, hasMax = false, hasOffset = false, hasPeriod = false;
        for (pugi::xml_attribute attribute : element.attributes()) {
            std::string key = attribute.name();
            std::string value = attribute.value();
            if (key == "name") name = value;
            else if (key == "bitSize") { bitSize = value; hasBitSize = true; }
            else if (key == "bitSizeMin") { bitSizeMin = value; hasMin = true; }
            else if (key == "bitSizeMax") { bitSizeMax = value; hasMax = true; }
            else if (key == "offset") { offset = value; hasOffset = true; }
            else if (key == "period") { period = value; hasPeriod = !value.empty(); }
            else if (key == "randomOffset") randomOffset = value;
            else if (key == "sourceHost") sourceHost = value;
            else
                throw Exception("simulator/Spec", "Spec::initAttribute", 27, "%s: element '%s': attribute '%s' not valid",
                                file, "Ipdu", attribute.name());
        }
        const char* element_ = element.name();
        if (name.empty())
            throw Exception(kFile, "IpduSpec::getName", 0, "%s: element '%s', attribute 'name': attribute missing or not defined",
                            file, element_);
        if (find(name) != nullptr)
            throw Exception("simulator/IpduManager", "IpduManager::appendIpdu", 0, "%s: The name '%s' is not unique", file,
                            name.c_str());

        auto ipdu = std::make_unique<Ipdu>(name, static_cast<uint32_t>(ipdus_.size()), engine().takeNextFlowId(),
                                           sourceHost);
        if (hasBitSize) {
            uint64_t bits = 0;
            if (!readBits(bitSize, bits))
                throw Exception(kFile, "IpduSpec::getBitSize", 0, "%s: element '%s' with name '%s': attribute 'bitSize' is invalid",
                                file, element_, name.c_str());
            if (bits > Ipdu::kMaximumBits)
                throw Exception("simulator/StaticUdpDataLength", "StaticUdpDataLength::validateDataLength", 0,
                                "An IPv4 UDP frame can carry a maximum of %u bytes = %u bits of data", 65507u, 524056u);
            ipdu->setFixedLength(bits);
        } else if (hasMin && hasMax) {
            uint64_t minimum = 0, maximum = 0;
            for (auto [attribute, text, value] : {std::tuple{"bitSizeMin", &bitSizeMin, &minimum},
                                                  std::tuple{"bitSizeMax", &bitSizeMax, &maximum}})
                if (!readBits(*text, *value))
                    throw Exception::withText(
                        kFile, attribute == std::string("bitSizeMin") ? "IpduSpec::getBitSizeMin" : "IpduSpec::getBitSizeMax", 0,
                        topologyFileName + ": element '" + element_ + "' with attribute 'name' equal to '" + name +
                            "': attribute '" + attribute + "' must be a non-negative integer value");
            if (maximum <= minimum)
                throw Exception(kFile, "IpduSpec::getBitSizeMax", 0,
                                "%s: element '%s' with attribute 'name' equal to '%s': attribute 'bitSizeMax' must be "
                                "greater than attribute 'bitSizeMin'",
                                file, element_, name.c_str());
            // Bounded like a fixed length: above it the lengths written into headers wrap.
            if (maximum > Ipdu::kMaximumBits)
                throw Exception("simulator/StaticUdpDataLength", "StaticUdpDataLength::validateDataLength", 0,
                                "An IPv4 UDP frame can carry a maximum of %u bytes = %u bits of data", 65507u, 524056u);
            ipdu->setRandomLength(minimum, maximum);
        } else {
            throw Exception(kFile, "IpduSpec::staticDataLength", 0,
                            "%s:element '%s' with attribute name=\"%s\": Either attribute 'bitSize' should defined or the "
                            "two attributes 'bitSizeMin' and 'bitSizeMax'",
                            file, element_, name.c_str());
        }

        if (hasPeriod) {
            double value = Convert::toDouble(period);
            if (!(value > 0.0) || !std::isfinite(value))
                throw Exception(kFile, "IpduSpec::getPeriod", 0,
                                "%s: element '%s' with name '%s': attribute period must be greater than zero", file,
                                element_, name.c_str());
            ipdu->periodText = period;
            ipdu->period = value;
        }
        if (randomOffset != "true" && randomOffset != "false")
            throw Exception(kFile, "IpduSpec::getRandomOffsetFlag", 0,
                            "%s: element '%s' with name '%s', attribute 'randomOffset': attribute set to '%s': if "
                            "defined, this attribute must be either 'true' or 'false'",
                            file, element_, name.c_str(), randomOffset.c_str());
        ipdu->randomOffset = randomOffset == "true";
        if (!ipdu->randomOffset) {
            (void)hasOffset;
            double value = Convert::toDouble(offset);  // a missing offset fails the conversion
            if (!(value >= 0.0) || !std::isfinite(value))
                throw Exception(kFile, "IpduSpec::getOffset", 0,
                                "%s: element '%s' with name '%s', attribute 'offset': attribute value must be greater "
                                "than or equal to zero",
                                file, element_, name.c_str());
            ipdu->offset = value;
        }
        ipdus_.push_back(std::move(ipdu));
    }
}

Ipdu* IpduManager::find(const std::string& name) const {
    for (const auto& ipdu : ipdus_)
        if (ipdu->name() == name) return ipdu.get();
    return nullptr;
}

Ipdu& IpduManager::findIpdu(const std::string& name) const {
    if (Ipdu* ipdu = find(name)) return *ipdu;
    throw Exception("simulator/IpduManager", "IpduManager::findIpdu", 0, "No I-PDU with name '%s' found", name.c_str());
}

}  // namespace netsim
