/*
 * Reads the FRERTables section of a topology and records each FRERTable's flow in the
 * stream-service tables of the hosts and switches it lists. Device lookup and each device's
 * DeviceStreamServices come from callbacks given at construction. Each port element's name selects
 * a row of role flags. addPort applies that row to the flow: identification entry sides, sequence
 * generation, decoding and encoding, and recovery with its settings. Any unknown element, unknown
 * attribute or invalid value throws.
 */
#include "simulator/streams/FrerTableManager.h"

#include <cmath>
#include <cstring>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/streams/DeviceStreamServices.h"
#include "simulator/streams/ElementChildren.h"
#include "simulator/streams/RecoveryAlgorithm.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/FrerTableManager";

// Because the function is noreturn, callers can call it in a branch and carry on as if that branch
// ended.
[[noreturn]] void fail(const char* function, const std::string& text) {
    throw Exception::withText(kFile, function, 0, text);
}

// One struct serves all four element kinds; each attribute table fills only the fields it lists
// and leaves the rest empty.
struct FrerText {
    std::optional<std::string> flow, name, algorithm, historyLength, resetTimeout;
};
const AttributeTable<FrerText> kFrerTable("FRERTable", {{"flow", &FrerText::flow}});
const AttributeTable<FrerText> kFrerDevice("FRERDevice", {{"name", &FrerText::name}});
const AttributeTable<FrerText> kFrerPort("FRERPort", {{"name", &FrerText::name}});
const AttributeTable<FrerText> kFrerRecoveryPort("FRERRecoveryPort", {{"name", &FrerText::name},
                                                                      {"algorithm", &FrerText::algorithm},
                                                                      {"historyLength", &FrerText::historyLength},
                                                                      {"resetTimeout", &FrerText::resetTimeout}});

// Reads the element's attributes by the table; any other is refused with the message and
// the attribute's name.
FrerText readAttributes(const AttributeTable<FrerText>& table, pugi::xml_node element, const char* function,
                        const std::string& message) {
    // The callback throws on the first unknown attribute, so read never returns with one.
    return table.read(element, [&](const char* name) { fail(function, message + name); });
}

// What one port element of a FRERHost or FRERSwitch adds for the table's flow.
struct PortRole {
    const char* element;
    bool identityAsOutput;  // the port joins the flow's identification entry on its output side
    bool identityAsInput;   // ... on its input side, before recovery
    bool generates;
    bool decodes;   // an inactive identification entry: decoding on input only
    bool encodes;   // an active one: decoding on input, encoding on output
    bool recovers;
    bool recoversOnInput;
};

// The host output port joins identification on its output side, generates and encodes. The host
// input port joins on its input side before recovery, decodes and recovers on input.
constexpr PortRole kHostRoles[] = {
    {"FRERHostOutputGeneratePort", true, false, true, false, true, false, false},
    {"FRERHostInputRecoveryPort", false, true, false, true, false, true, true},
};

// Switch input ports always join identification before recovery. Output ports only encode and/or
// recover, and the terminate port only recovers.
constexpr PortRole kSwitchRoles[] = {
    {"FRERSwitchInputGeneratePort", false, true, true, false, false, false, false},
    {"FRERSwitchInputPort", false, true, false, true, false, false, false},
    {"FRERSwitchOutputPort", false, false, false, false, true, false, false},
    {"FRERSwitchOutputRecoveryContinuePort", false, false, false, false, true, true, false},
    {"FRERSwitchOutputRecoveryTerminatePort", false, false, false, false, false, true, false},
};

// These defaults are used when the attributes are absent: Match recovery, a history of 2, and a
// reset timeout of 0 seconds, which the message below calls never.
struct RecoverySettings {
    uint16_t algorithm = kMatchRecovery;
    uint32_t historyLength = 2;
    double resetTimeout = 0.0;
};

RecoverySettings readRecoverySettings(const std::string& element, const FrerText& text) {
    RecoverySettings settings;
    if (text.algorithm) {
        // Only the exact texts "Vector" and "Match" are accepted; the comparison is
        // case-sensitive.
        if (*text.algorithm == "Vector")
            settings.algorithm = kVectorRecovery;
        else if (*text.algorithm != "Match")
            fail("RecoveryAlgorithmAttribute::getValueAsUint16",
                 "Element 'FRERSwitchOutputRecoveryTerminatePort', attribute 'algorithm': invalid value '" +
                     *text.algorithm + "': must be either 'Vector' or 'Match'");
    }
    // If the text does not convert to a 32-bit unsigned number, it is reported with the element's
    // name.
    if (text.historyLength && !Convert::toUInt32(*text.historyLength, settings.historyLength))
        fail("HistoryLengthAttribute::getValueAsUint32", "Element '" + element +
                                                             "', attribute 'historyLength': invalid value '" +
                                                             *text.historyLength + "': must be a whole number");
    // One number in the history makes every frame after a gap rogue; a huge history would
    // take memory without bound.
    if (settings.algorithm == kVectorRecovery &&
        (settings.historyLength < VectorRecoveryAlgorithm::kMinimumHistoryLength ||
         settings.historyLength > VectorRecoveryAlgorithm::kMaximumHistoryLength))
        fail("HistoryLengthAttribute::getValueAsUint32",
             "Element '" + element + "', attribute 'historyLength': invalid value '" + text.historyLength.value_or("") +
                 "': the Vector algorithm needs a history length from " +
                 std::to_string(VectorRecoveryAlgorithm::kMinimumHistoryLength) + " to " +
                 std::to_string(VectorRecoveryAlgorithm::kMaximumHistoryLength));
    if (text.resetTimeout) {
        // The -1 starting value sends a conversion exception into the same range check as a
        // negative or non-finite value. For example, "0.5" passes as half a second.
        double seconds = -1.0;
        try {
            seconds = Convert::toDouble(*text.resetTimeout);
        } catch (const std::exception&) {
            seconds = -1.0;
        }
        if (!std::isfinite(seconds) || seconds < 0.0)
            fail("FrerTableManager::readRecoverySettings",
                 "Element '" + element + "', attribute 'resetTimeout': invalid value '" + *text.resetTimeout +
                     "': must be a finite number of seconds, not negative (0: never)");
        settings.resetTimeout = seconds;
    }
    return settings;
}
}  // namespace

FrerTableManager::FrerTableManager(DeviceLookup findDevice, ServicesLookup servicesOf, std::string topologyFileName)
    : findDevice_(std::move(findDevice)), servicesOf_(std::move(servicesOf)),
      topologyFileName_(std::move(topologyFileName)) {}

void FrerTableManager::createFrerTables(pugi::xml_node section) {
    // Only FRERTable elements may appear in the section; anything else stops the read.
    for (pugi::xml_node element : elementChildren(section)) {
        if (std::strcmp(element.name(), "FRERTable") != 0)
            fail("FrerTableManager::createFrerTables",
                 std::string("Encountered a FRERTables elmement with an invalid sub element: ") + element.name());
        createFrerTable(element);
    }
}

void FrerTableManager::createFrerTable(pugi::xml_node element) {
    std::string flow = readAttributes(kFrerTable, element, "FrerTableManager::createFrerTable",
                                      "Encountered a FRERTable elmement with an invalid attribute: ")
                           .flow.value_or("");
    for (pugi::xml_node child : elementChildren(element)) {
        if (std::strcmp(child.name(), "FRERHost") == 0)
            createFrerHost(child, flow);
        else if (std::strcmp(child.name(), "FRERSwitch") == 0)
            createFrerSwitch(child, flow);
        else
            fail("FrerTableManager::createFrerTable",
                 std::string("Encountered a FRERTable elmement with an invalid sub element: ") + child.name());
    }
}

// A name that names no device, or a device of the other kind, fails as the model's lookup
// does for an unknown name.
Device& FrerTableManager::deviceOf(pugi::xml_node element, const char* elementName, bool host) {
    // A missing name becomes an empty string, and findDevice_ decides what that lookup does.
    std::string name = readAttributes(kFrerDevice, element, "FrerTableManager::createFrer",
                                      std::string("Encountered a ") + elementName + " elmement with an invalid attribute: ")
                           .name.value_or("");
    Device& device = findDevice_(name);
    // A FRERHost must name an end device and a FRERSwitch must name a switch; a mismatch is
    // reported like an unknown name.
    if (host ? !device.isEndDevice() : !device.isSwitch())
        throw Exception::withText("simulator/OrvoSystemModel", "OrvoSystemModel::findDeviceWithName", 399,
                                  "No device with name '" + name + "'");
    return device;
}

namespace {
void addPort(DeviceStreamServices& services, const PortRole& role, pugi::xml_node element, const std::string& flow) {
    Device& device = services.device();
    // Only recovering roles accept algorithm, historyLength and resetTimeout. Any other port
    // element carrying one of them is refused as having an invalid attribute.
    FrerText text = readAttributes(role.recovers ? kFrerRecoveryPort : kFrerPort, element, "FrerTableManager::addPort",
                                   std::string("Encountered a ") + role.element + " element with an invalid attribute: ");
    std::string port = text.name.value_or("");
    device.findEthernetPortWithName(port);
    if (role.identityAsOutput) services.identities().automaticEntry(flow).addInFacingOutputPort(port);
    if (role.identityAsInput) services.identities().automaticEntry(flow).addOutFacingInputPort(port);
    if (role.generates) services.generation().addStream(flow);
    // The encodes flag becomes the entry's active flag, so encoding ports both decode and encode,
    // while decoding ports only decode.
    if (role.decodes || role.encodes) services.sequenceIdentification().add(flow, port, role.encodes);
    if (role.recovers) {
        RecoverySettings settings = readRecoverySettings(role.element, text);
        services.recovery().add(flow, port, role.recoversOnInput, settings.algorithm, settings.historyLength,
                                settings.resetTimeout);
    }
}

// Returns the first row whose element name matches, or null for an element that none of the rows
// names.
template <std::size_t N>
const PortRole* roleOf(const PortRole (&roles)[N], const char* element) {
    for (const PortRole& role : roles)
        if (std::strcmp(role.element, element) == 0) return &role;
    return nullptr;
}
}  // namespace

void FrerTableManager::createFrerHost(pugi::xml_node element, const std::string& flow) {
    // The device check happens before any child is read, so a wrong device name fails even for a
    // host with no port elements.
    DeviceStreamServices& services = servicesOf_(deviceOf(element, "FRERHost", true));
    for (pugi::xml_node child : elementChildren(element)) {
        const PortRole* role = roleOf(kHostRoles, child.name());
        if (role == nullptr)
            fail("FrerTableManager::createFrerHost",
                 std::string("Encountered a FRERHost elmement with an invalid sub element: ") + child.name());
        addPort(services, *role, child, flow);
    }
}

void FrerTableManager::createFrerSwitch(pugi::xml_node element, const std::string& flow) {
    // Switch children are matched against the switch rows only, so a host port element inside a
    // FRERSwitch is refused.
    DeviceStreamServices& services = servicesOf_(deviceOf(element, "FRERSwitch", false));
    for (pugi::xml_node child : elementChildren(element)) {
        const PortRole* role = roleOf(kSwitchRoles, child.name());
        if (role == nullptr)
            fail("FrerTableManager::createFrerSwitch",
                 std::string("Encountered a FRERSwitch elmement with an invalid sub element: ") + child.name());
        addPort(services, *role, child, flow);
    }
}

}  // namespace netsim
