/*
 * Reads a device's stream-service elements into its DeviceStreamServices: identification entries,
 * flow meters, stream filters and, on end devices, the sequence identification, generation and
 * recovery tables. Each element's attributes are read through an AttributeTable into optional text
 * fields, and a callback receives any attribute not listed. The text is then checked and
 * converted, and every failure throws an Exception carrying a function label and the problem.
 * References between tables, such as a filter's identity or meter number, are kept as written and
 * checked later by the filter table's resolve.
 */
#include "simulator/streams/StreamServicesReader.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/streams/DeviceStreamServices.h"
#include "simulator/streams/ElementChildren.h"
#include "simulator/xml/AttributeSpec.h"
#include "simulator/xml/Boolean.h"

namespace netsim {
namespace {
// File label of every exception thrown here.
constexpr const char* kFile = "simulator/StreamServicesReader";

// Marked noreturn, so portNameWithNumber can end after it without a return.
[[noreturn]] void fail(const char* function, const std::string& text) {
    throw Exception::withText(kFile, function, 0, text);
}

// True when the text, with surrounding spaces and tabs trimmed, is nonempty and all decimal
// digits. Example: " 12 " passes; "", "  ", "-1" and "1a" fail.
bool isDigits(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return false;
    for (std::size_t i = begin; i <= end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// A decimal floating-point number, all of the text, finite and not negative.
std::optional<double> nonNegativeNumber(const std::string& text) {
    double value = 0.0;
    try {
        value = Convert::toDouble(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtod runs again only to find where the number ends; trailing whitespace is allowed,
    // anything else refuses the text. Example: "2.5 " passes, "2.5x" fails.
    std::strtod(text.c_str(), &end);
    while (end != nullptr && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Infinite and negative values are refused too, e.g. "-1".
    if (end == nullptr || *end != '\0' || !std::isfinite(value) || value < 0.0) return std::nullopt;
    return value;
}

bool booleanValue(const std::optional<std::string>& text, const std::function<void(const std::string&, const Exception&)>& onError) {
    Boolean flag(false);
    // Absent text gives false without calling onError.
    if (!text) return false;
    try {
        flag.setValue(*text);
    } catch (const Exception& e) {
        // Every caller's onError throws, so a rejected text ends the reading.
        onError(*text, e);
    }
    return flag.value();
}

// Raw attribute text of one element; each field is empty when the attribute is not written.
struct StreamIdentityText {
    std::optional<std::string> flow, method, macAddress, vlan, inFacOutputPort, outFacInputPort;
};

struct FlowMeterText {
    std::optional<std::string> cir, cbs, eir, ebs, cf, ca, doy, mafre, mafr;
};

struct StreamFilterText {
    std::optional<std::string> streamIdentity, priority, sduSize, flowMeter, blocked, blockedEnable;
};

struct SequenceEntryText {
    std::optional<std::string> stream, port, active, direction;
};

struct InPortText {
    std::optional<std::string> portNumber;
};

using I = StreamIdentityText;
// read fills these fields from an element and passes the name of any other attribute to its
// callback.
const AttributeTable<I> kStreamIdentity("StreamIdentity", {{"flow", &I::flow},
                                                           {"method", &I::method},
                                                           {"macAddress", &I::macAddress},
                                                           {"vlan", &I::vlan},
                                                           {"inFacOutputPort", &I::inFacOutputPort},
                                                           {"outFacInputPort", &I::outFacInputPort}});
const AttributeTable<InPortText> kInPort("InPort", {{"portNumber", &InPortText::portNumber}});
using M = FlowMeterText;
const AttributeTable<M> kFlowMeter("FlowMeter", {{"cir", &M::cir},
                                                 {"cbs", &M::cbs},
                                                 {"eir", &M::eir},
                                                 {"ebs", &M::ebs},
                                                 {"cf", &M::cf},
                                                 {"ca", &M::ca},
                                                 {"doy", &M::doy},
                                                 {"mafre", &M::mafre},
                                                 {"mafr", &M::mafr}});
using F = StreamFilterText;
const AttributeTable<F> kStreamFilter("StreamFilter", {{"streamIdentity", &F::streamIdentity},
                                                       {"priority", &F::priority},
                                                       {"sduSize", &F::sduSize},
                                                       {"flowMeter", &F::flowMeter},
                                                       {"blocked", &F::blocked},
                                                       {"blockedEnable", &F::blockedEnable}});
using E = SequenceEntryText;
// Sequence identification elements are read with the encoding entry's attributes. All three
// sequence tables share SequenceEntryText, and each reads only its own attributes.
const AttributeTable<E> kSequenceEncodingEntry("FrerSeqEncEntry",
                                               {{"frerSeqEncActive", &E::active}, {"port", &E::port}, {"stream", &E::stream}});
const AttributeTable<E> kSequenceGenerationEntry("FrerSeqGenEntry", {{"stream", &E::stream}});
const AttributeTable<E> kSequenceRecoveryEntry("FrerSeqRcvyEntry",
                                               {{"direction", &E::direction}, {"port", &E::port}, {"stream", &E::stream}});
// Lists no attributes, so every attribute on a table element is refused.
const AttributeTable<E> kNoAttributes("", {});
}  // namespace

// The three sequence tables count only on end devices; on other devices the caller skips them.
bool StreamServicesReader::isStreamServicesElement(const std::string& name, bool endDevice) {
    if (name == "StreamIdentities" || name == "FlowMeters" || name == "StreamFilters") return true;
    return endDevice && (name == "SequenceIdentificationTable" || name == "SequenceGenerationTable" ||
                         name == "SequenceRecoveryTable");
}

StreamServicesReader::StreamServicesReader(DeviceStreamServices& services, std::string topologyFileName)
    : services_(services), device_(services.device()), topologyFileName_(std::move(topologyFileName)) {}

void StreamServicesReader::read(pugi::xml_node child) {
    std::string name = child.name();
    // Any attribute on the table element itself is rejected before its children are read.
    kNoAttributes.read(child, [&](const char* attribute) { rejectAttribute(topologyFileName_, name, attribute); });
    // Names not listed here do nothing; the caller passes only names that isStreamServicesElement
    // accepts.
    if (name == "StreamIdentities") addEntries(child);
    else if (name == "FlowMeters") addFlowMeters(child);
    else if (name == "StreamFilters") addStreamFilters(child);
    else if (name == "SequenceIdentificationTable") addSequenceIdentificationEntries(child);
    else if (name == "SequenceGenerationTable") addSequenceGenerationEntries(child);
    else if (name == "SequenceRecoveryTable") addSequenceRecoveryEntries(child);
}

// Every child must be a StreamIdentity. The first other element aborts reading, and the entries
// before it are already added.
void StreamServicesReader::addEntries(pugi::xml_node list) {
    for (pugi::xml_node element : elementChildren(list)) {
        if (std::strcmp(element.name(), "StreamIdentity") != 0)
            fail("StreamIdentityTable::addEntries", std::string("The element 'Switch.StreamIdentities.") +
                                                        element.name() + "' is not a valid ZAVURIV element");
        addEntry(element);
    }
}

void StreamServicesReader::addEntry(pugi::xml_node element) {
    StreamIdentityText text = kStreamIdentity.read(element, [](const char* name) {
                                   fail("TsnStreamIdEntry::TsnStreamIdEntry",
                                        std::string("Encountered a TsnStreamIdEntry elmement with an invalid "
                                                    "attribute: ") +
                                            name);
                               });

    // validateTsnStreamIdIdentificationType
    const char* validate = "TsnStreamIdEntry::validateTsnStreamIdIdentificationType";
    // The identification type comes from the method attribute: present, nonempty, digits only
    // (spaces around are allowed) and within uint16.
    if (!text.method || text.method->empty())
        fail(validate, "Encountered a TsnStreamIdEntry element missing the tsnStreamIdIdentificationType attribute");
    if (!isDigits(*text.method))
        fail(validate, "Encountered a TsnStreamIdEntry element with a tsnStreamIdIdentificationType attribute "
                       "specifying an invalid argument: " + *text.method);
    uint16_t type = 0;
    if (!Convert::toUInt16(*text.method, type))
        fail(validate, "Encountered a TsnStreamIdEntry element with a tsnStreamIdIdentificationType attribute "
                       "specifying a value that is out of range: " + *text.method);

    std::unique_ptr<TsnStreamIdParameters> parameters;
    // Only these two types read macAddress and vlan; other types ignore them. An absent address
    // keeps MacAddress's default, and an absent vlan gives 0.
    if (type == kNullStreamIdentification || type == kSourceMacAndVlanStreamIdentification) {
        MacAddress address;
        if (text.macAddress && !MacAddress::parse(*text.macAddress, address))
            fail("TsnStreamIdEntry::TsnStreamIdEntry",
                 topologyFileName_ + ": " + services_.label() +
                     ", StreamIdentity element, attribute 'macAddress': invalid value '" + *text.macAddress +
                     "', must be six hexadecimal octets separated by ':'");
        uint16_t vid = 0;
        // Example: "4095" or "abc" fails, while "0" is accepted.
        if (text.vlan && (!Convert::toUInt16(*text.vlan, vid) || vid > 4094))
            fail("TsnStreamIdEntry::TsnStreamIdEntry",
                 topologyFileName_ + ": " + services_.label() +
                     ", StreamIdentity element, attribute 'vlan': invalid value '" + *text.vlan +
                     "', must be a number in the range 0-4094 (0: any VLAN)");
        if (type == kNullStreamIdentification)
            parameters = std::make_unique<NullStreamIdentificationParameters>(address, kAllFrames, vid);
        else
            parameters = std::make_unique<SourceMacAndVlanStreamIdentificationParameters>(address, kAllFrames, vid);
    } else if (type == kIpStreamIdentification) {
        parameters = std::make_unique<IpStreamIdentificationParameters>();
    } else if (type == kFlowIdentification) {
        parameters = std::make_unique<OrvoFlowIdentificationParameters>();
    } else {
        fail("TsnStreamIdEntry::TsnStreamIdEntry",
             "Encountered a TsnStreamIdEntry elmement with attribut tsnStreamIdIdentificationType having an invalid "
             "value: " + *text.method);
    }
    // A missing flow gives an empty handle, which StreamFilter::applies treats as every stream.
    auto entry = std::make_unique<TsnStreamIdEntry>(text.flow.value_or(""), type, std::move(parameters));
    if (text.inFacOutputPort) entry->addInFacingOutputPort(*text.inFacOutputPort);
    if (text.outFacInputPort) entry->addOutFacingInputPort(*text.outFacInputPort);

    // processChildElements
    for (pugi::xml_node child : elementChildren(element)) {
        if (std::strcmp(child.name(), "InPort") != 0)
            fail("TsnStreamIdEntry::processChildElements",
                 std::string("The child element 'StreamIdentity.") + child.name() + "' is not a valid ZAVURIV element");
        InPortText inPort = kInPort.read(child, [](const char* name) {
            fail("TsnStreamIdEntry::processChildElements",
                 std::string("Encountered a StreamIdentity.InPort elmement with an invalid attribute: ") + name);
        });
        // A missing portNumber is looked up as empty text and fails in portNameWithNumber.
        entry->addInFacingInputPort(portNameWithNumber(inPort.portNumber.value_or("")));
    }
    services_.identities().add(std::move(entry));
}

// Returns the own name of the first port whose number equals the text converted to uint16. Text
// that does not convert, or a number no port has, fails with the file and device label.
std::string StreamServicesReader::portNameWithNumber(const std::string& number) const {
    uint16_t value = 0;
    if (Convert::toUInt16(number, value))
        for (const auto& port : device_.ports())
            if (port->portNumber() == value) return port->ownName();
    fail("TsnStreamIdEntry::processChildElements",
         topologyFileName_ + ": " + services_.label() +
             ", element 'StreamIdentity.InPort': no EthernetPort has portNumber '" + number + "'");
}

void StreamServicesReader::addFlowMeters(pugi::xml_node list) {
    for (pugi::xml_node element : elementChildren(list)) {
        if (std::strcmp(element.name(), "FlowMeter") != 0)
            fail("FlowMeterInstanceTable::addFlowMeters",
                 std::string("The element 'Device.FlowMeters.") + element.name() + "' is not a valid ZAVURIV element");
        addFlowMeter(element);
    }
}

void StreamServicesReader::addFlowMeter(pugi::xml_node element) {
    FlowMeterText text = kFlowMeter.read(element, [](const char* name) {
                                   fail("FlowMeter::FlowMeter",
                                        std::string("The attribute 'Device.FlowMeters.FlowMeter.") + name +
                                            "' is not a valid attribute of ZAVURIV element 'FlowMeter'");
                               });
    // A FlowMeter takes no child elements; any child fails.
    for (pugi::xml_node child : elementChildren(element))
        fail("FlowMeter::FlowMeter", std::string("The element 'Device.FlowMeters.FlowMeter.") + child.name() +
                                         "' is not a valid ZAVURIV element");
    // The meter's 1-based position for messages: the meters already added, plus one.
    std::size_t position = services_.meters().size() + 1;
    // An absent attribute keeps the Parameters default; a present one must pass nonNegativeNumber.
    auto number = [&](const std::optional<std::string>& given, const char* attribute, double fallback) {
        if (!given) return fallback;
        std::optional<double> value = nonNegativeNumber(*given);
        if (!value)
            fail("FlowMeter::FlowMeter", topologyFileName_ + ": " + services_.label() +
                                             ", FlowMeter " + std::to_string(position) + ", attribute '" + attribute +
                                             "': value '" + *given + "' must be a finite number, not negative");
        return *value;
    };
    FlowMeter::Parameters p;
    p.cir = number(text.cir, "cir", p.cir);
    p.cbs = number(text.cbs, "cbs", p.cbs);
    p.eir = number(text.eir, "eir", p.eir);
    p.ebs = number(text.ebs, "ebs", p.ebs);
    // cf is true unless it is written as something other than "true"; ca is true only when written
    // exactly "true". Neither goes through Boolean, so text such as "1" counts as false for both.
    p.couplingFlag = text.cf.value_or("true") == "true";
    p.colourAware = text.ca.value_or("false") == "true";
    // doy, mafre and mafr are parsed by Boolean and are false when absent.
    p.dropOnYellow = booleanValue(text.doy, [](const std::string& value, const Exception& e) {
        fail("FlowMeter::FlowMeter", "Encountered a ZAVURIV element 'FlowMeter' with attribute 'doy' set to the value '" +
                                         value + "': " + e.message());
    });
    p.markAllFramesRedEnable = booleanValue(text.mafre, [](const std::string& value, const Exception& e) {
        fail("FlowMeter::FlowMeter", "Encountered attribute FlowMeter.mafre=\"" + value + "\": " + e.message());
    });
    p.markAllFramesRed = booleanValue(text.mafr, [](const std::string& value, const Exception& e) {
        fail("FlowMeter::FlowMeter", "Encountered attribute FlowMeter.mafr=\"" + value + "\": " + e.message());
    });
    services_.meters().add(p);
}

void StreamServicesReader::addStreamFilters(pugi::xml_node list) {
    for (pugi::xml_node element : elementChildren(list)) {
        if (std::strcmp(element.name(), "StreamFilter") != 0)
            fail("StreamFilterInstanceTable::addStreamFilters", std::string("The element 'Device.StreamFilters.") +
                                                                    element.name() + "' is not a valid ZAVURIV element");
        addStreamFilter(element);
    }
}

void StreamServicesReader::addStreamFilter(pugi::xml_node element) {
    StreamFilterText text = kStreamFilter.read(element, [](const char* name) {
                                   fail("StreamFilter::StreamFilter",
                                        std::string("The attribute 'Device.StreamFilters.StreamFilter.") + name +
                                            "' is not a valid attribute of ZAVURIV element 'StreamFilter'");
                               });
    // A StreamFilter takes no child elements; any child fails.
    for (pugi::xml_node child : elementChildren(element))
        fail("StreamFilter::StreamFilter", std::string("The element 'Device.StreamFilters.StreamFilter.") +
                                               child.name() + "' is not a valid ZAVURIV element");
    StreamFilter::Configuration c;
    // streamIdentity is required and must convert to uint16; its range against the identity table
    // is checked later in resolve.
    if (!text.streamIdentity || !Convert::toUInt16(*text.streamIdentity, c.streamIdentity))
        fail("StreamIdentityAttribute::getValueAsUint16",
             "Attribute 'streamIdentity' of ZAVURIV element 'StreamFilter' must specify a number");
    if (text.priority) {
        uint32_t priority = 0;
        if (!Convert::toUInt32(*text.priority, priority))
            fail("PriorityAttribute::getValueAsPriorityT",
                 "Attribute 'priority' of ZAVURIV element StreamFilter must specify a number");
        // Limited to 0-7, the priorities the filter table caches per flow.
        if (priority > 7)
            fail("PriorityAttribute::getValueAsPriorityT",
                 "Attribute 'priority' of ZAVURIV element StreamFilter must specify a number from 0 to 7, not " +
                     *text.priority);
        c.priority = priority;
    }
    if (text.sduSize) {
        uint32_t size = 0;
        if (!Convert::toUInt32(*text.sduSize, size))
            fail("MaximumSDUSizeAttribute::getValueAsUint32",
                 "Attribute 'sduSize' of ZAVURIV element 'StreamFilter' must specify an integer number of octets");
        c.maximumSduSize = size;
    }
    // Only converted here; 0 and numbers past the meter table are refused in resolve.
    if (text.flowMeter) {
        uint64_t meter = 0;
        if (!Convert::toUInt64(*text.flowMeter, meter))
            fail("FlowMeterAttribute::getValueAsSizeT",
                 "Attribute 'flowMeter' of ZAVURIV element 'StreamFilter' must specify a number");
        c.flowMeter = meter;
    }
    // A rejected blocked or blockedEnable text is rethrown with Boolean's message under a Boolean
    // file and function label.
    auto rejectBoolean = [](const std::string&, const Exception& e) {
        throw Exception::withText("simulator/Boolean", "Boolean::setValue", 18, e.message());
    };
    c.blocked = booleanValue(text.blocked, rejectBoolean);
    c.blockedEnable = booleanValue(text.blockedEnable, rejectBoolean);
    services_.filters().add(c);
}

void StreamServicesReader::addSequenceIdentificationEntries(pugi::xml_node table) {
    for (pugi::xml_node element : elementChildren(table)) {
        SequenceEntryText text = kSequenceEncodingEntry.read(element, [](const char* name) {
                                       fail("FrerSeqEncEntry::FrerSeqEncEntry",
                                            std::string("Encountered a FrerSeqEncEntry elmement with an invalid "
                                                        "attribute: ") +
                                                name);
                                   });
        // A missing stream or port gives an empty string; active is true only for the exact text
        // "true".
        services_.sequenceIdentification().add(text.stream.value_or(""), text.port.value_or(""),
                                               text.active.value_or("") == "true");
    }
}

void StreamServicesReader::addSequenceGenerationEntries(pugi::xml_node table) {
    for (pugi::xml_node element : elementChildren(table)) {
        SequenceEntryText text = kSequenceGenerationEntry.read(element, [](const char* name) {
            fail("FrerSeqGenEntry::FrerSeqGenEntry",
                 std::string("Encountered a FrerSeqGenEntry elmement with an invalid attribute: ") + name);
        });
        // Each generation entry names only a stream; a missing one gives an empty name.
        services_.generation().addStream(text.stream.value_or(""));
    }
}

// Entries written in a device element always recover by matching, with a history of 2.
void StreamServicesReader::addSequenceRecoveryEntries(pugi::xml_node table) {
    for (pugi::xml_node element : elementChildren(table)) {
        SequenceEntryText text = kSequenceRecoveryEntry.read(element, [](const char* name) {
                                       fail("FrerSeqRcvyEntry::FrerSeqRcvyEntry",
                                            std::string("Encountered a FrerSeqRcvyEntry elmement with an invalid "
                                                        "attribute: ") +
                                                name);
                                   });
        // A missing stream or port gives an empty string; direction is true only for the exact
        // text "true".
        services_.recovery().add(text.stream.value_or(""), text.port.value_or(""),
                                 text.direction.value_or("") == "true", kMatchRecovery, 2);
    }
}

}  // namespace netsim
