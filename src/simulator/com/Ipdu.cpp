/*
 * Defines the IPDU as an original with pooled copies and reads IPDU declarations from topology XML
 * into the IpduManager. Copies are taken from the original's pool, carry the length in bits and
 * instance number of the object they are copied from, and go back to that pool on destroy.
 * createIpdus checks each element for a unique name, either a fixed bitSize or both bitSizeMin and
 * bitSizeMax, an optional positive period, a true or false randomOffset, and an offset when that
 * flag is false; each IPDU gets the next index and a fresh flow id and is registered by name.
 */
#include "simulator/com/Ipdu.h"

#include <cmath>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/IpduSpec";

// A non-negative integer, or false.
bool readBits(const std::string& text, uint64_t& bits) { return Convert::toUInt64(text, bits); }

struct IpduSpec {
    std::optional<std::string> name, bitSize, bitSizeMin, bitSizeMax, offset, period, randomOffset, sourceHost;
};
const AttributeTable<IpduSpec> kIpduAttributes("Ipdu", {{"name", &IpduSpec::name},
                                                        {"bitSize", &IpduSpec::bitSize},
                                                        {"bitSizeMin", &IpduSpec::bitSizeMin},
                                                        {"bitSizeMax", &IpduSpec::bitSizeMax},
                                                        {"offset", &IpduSpec::offset},
                                                        {"period", &IpduSpec::period},
                                                        {"randomOffset", &IpduSpec::randomOffset},
                                                        {"sourceHost", &IpduSpec::sourceHost}});
}  // namespace

Ipdu::Ipdu(std::string name, uint32_t index, uint32_t flowIndex, std::string sourceHost)
    : PduPayload(index), name_(std::move(name)), flowIndex_(flowIndex), sourceHost_(std::move(sourceHost)) {}

// A copy records its original and shares its PDU index; copy() and destroy() both go through
// original_.
Ipdu::Ipdu(Ipdu& original) : PduPayload(original.pduIndex()), original_(&original) {}

Ipdu::~Ipdu() = default;

// Until the first startSend, the length is the minimum.
void Ipdu::setRandomLength(uint64_t minimumBits, uint64_t maximumBits) {
    minimumBits_ = minimumBits;
    maximumBits_ = maximumBits;
    bits_ = minimumBits;
    random_ = true;
}

// With a random length, each send instance draws a new length between the two bounds; load limits
// both bounds to kMaximumBits, so the 32-bit casts keep their values.
void Ipdu::startSend(uint64_t instanceNumber) {
    instance_ = instanceNumber;
    if (random_)
        bits_ = engine().randomGenerator().uniformInt32(static_cast<uint32_t>(minimumBits_),
                                                        static_cast<uint32_t>(maximumBits_));
}

// Even on a copy, the new copy comes from the original's pool, yet takes its length and instance
// number from this object.
Ipdu* Ipdu::copy() {
    Ipdu& original = *original_;
    Ipdu* copy = &original.copies_.take(original);
    copy->bits_ = bits_;
    copy->instance_ = instance_;
    return copy;
}

void Ipdu::destroy() {
    // An original is never handed back; only copies return to the pool.
    if (original_ != this) original_->copies_.giveBack(*this);
}

void IpduManager::createIpdus(pugi::xml_node section, const std::string& topologyFileName) {
    const char* file = topologyFileName.c_str();
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        const IpduSpec spec = kIpduAttributes.read(element, topologyFileName);
        // A missing name becomes empty and is rejected below, as is an empty one.
        const std::string name = spec.name.value_or("");
        const std::string randomOffset = spec.randomOffset.value_or("false");
        const char* element_ = element.name();
        if (name.empty())
            throw Exception(kFile, "IpduSpec::getName", 0, "%s: element '%s', attribute 'name': attribute missing or not defined",
                            file, element_);
        if (find(name) != nullptr)
            throw Exception("simulator/IpduManager", "IpduManager::appendIpdu", 0, "%s: The name '%s' is not unique", file,
                            name.c_str());

        // The index is the count of IPDUs read so far, so indexes run 0, 1, 2, ... in document
        // order.
        auto ipdu = std::make_unique<Ipdu>(name, static_cast<uint32_t>(ipdus_.size()), engine().takeNextFlowId(),
                                           spec.sourceHost.value_or(""));
        // bitSize takes precedence when both forms are given; a single bitSizeMin or bitSizeMax
        // alone falls through to the error.
        if (spec.bitSize) {
            uint64_t bits = 0;
            if (!readBits(*spec.bitSize, bits))
                throw Exception(kFile, "IpduSpec::getBitSize", 0, "%s: element '%s' with name '%s': attribute 'bitSize' is invalid",
                                file, element_, name.c_str());
            if (bits > Ipdu::kMaximumBits)
                throw Exception("simulator/StaticUdpDataLength", "StaticUdpDataLength::validateDataLength", 0,
                                "An IPv4 UDP frame can carry a maximum of %u bytes = %u bits of data", 65507u, 524056u);
            ipdu->setFixedLength(bits);
        } else if (spec.bitSizeMin && spec.bitSizeMax) {
            uint64_t minimum = 0, maximum = 0;
            // Each bound is parsed in turn, and the error names the attribute that failed.
            for (auto [attribute, text, value] : {std::tuple{"bitSizeMin", &*spec.bitSizeMin, &minimum},
                                                  std::tuple{"bitSizeMax", &*spec.bitSizeMax, &maximum}})
                if (!readBits(*text, *value))
                    throw Exception::withText(
                        kFile, attribute == std::string("bitSizeMin") ? "IpduSpec::getBitSizeMin" : "IpduSpec::getBitSizeMax", 0,
                        topologyFileName + ": element '" + element_ + "' with attribute 'name' equal to '" + name +
                            "': attribute '" + attribute + "' must be a non-negative integer value");
            // The maximum must be strictly larger: bitSizeMin 64 with bitSizeMax 64 is rejected.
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

        // An empty period counts as absent and leaves the IPDU's period untouched.
        if (const std::optional<std::string>& period = nonEmpty(spec.period)) {
            double value = Convert::toDouble(*period);
            // The negated comparison also rejects NaN, which would pass a plain value <= 0 test.
            if (!(value > 0.0) || !std::isfinite(value))
                throw Exception(kFile, "IpduSpec::getPeriod", 0,
                                "%s: element '%s' with name '%s': attribute period must be greater than zero", file,
                                element_, name.c_str());
            ipdu->periodText = *period;
            ipdu->period = value;
        }
        if (randomOffset != "true" && randomOffset != "false")
            throw Exception(kFile, "IpduSpec::getRandomOffsetFlag", 0,
                            "%s: element '%s' with name '%s', attribute 'randomOffset': attribute set to '%s': if "
                            "defined, this attribute must be either 'true' or 'false'",
                            file, element_, name.c_str(), randomOffset.c_str());
        ipdu->randomOffset = randomOffset == "true";
        if (!ipdu->randomOffset) {
            double value = Convert::toDouble(spec.offset.value_or(""));  // a missing offset fails the conversion
            // As with the period, NaN fails the negated comparison and is rejected.
            if (!(value >= 0.0) || !std::isfinite(value))
                throw Exception(kFile, "IpduSpec::getOffset", 0,
                                "%s: element '%s' with name '%s', attribute 'offset': attribute value must be greater "
                                "than or equal to zero",
                                file, element_, name.c_str());
            ipdu->offset = value;
        }
        // An IPDU is registered only after all its checks pass; a throw leaves the IPDUs of
        // earlier elements registered.
        byName_.emplace(name, ipdu.get());
        ipdus_.push_back(std::move(ipdu));
    }
}

// Returns null for an unknown name; findIpdu below throws instead.
Ipdu* IpduManager::find(const std::string& name) const {
    auto found = byName_.find(name);
    return found != byName_.end() ? found->second : nullptr;
}

Ipdu& IpduManager::findIpdu(const std::string& name) const {
    if (Ipdu* ipdu = find(name)) return *ipdu;
    throw Exception("simulator/IpduManager", "IpduManager::findIpdu", 0, "No I-PDU with name '%s' found", name.c_str());
}

}  // namespace netsim
