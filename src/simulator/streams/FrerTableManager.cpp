#include "simulator/streams/FrerTableManager.h"

#include <cmath>
#include <cstring>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/streams/DeviceStreamServices.h"
#include "simulator/streams/RecoveryAlgorithm.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/FrerTableManager";

[[noreturn]] void fail(const char* function, const std::string& text) {
    throw Exception::withText(kFile, function, 0, text);
}

std::vector<pugi::xml_node> elementChildren(pugi::xml_node node) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element) children.push_back(child);
    return children;
}

// Refuses every attribute but the named ones with the element's message.
void onlyAttributes(pugi::xml_node element, std::initializer_list<const char*> names, const char* function,
                    const std::string& message) {
    for (pugi::xml_attribute attribute : element.attributes()) {
        bool known = false;
        for (const char* name : names) known = known || std::strcmp(name, attribute.name()) == 0;
        if (!known) fail(function, message + attribute.name());
    }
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

constexpr PortRole kHostRoles[] = {
    {"FRERHostOutputGeneratePort", true, false, true, false, true, false, false},
    {"FRERHostInputRecoveryPort", false, true, false, true, false, true, true},
};

constexpr PortRole kSwitchRoles[] = {
    {"FRERSwitchInputGeneratePort", false, true, true, false, false, false, false},
    {"FRERSwitchInputPort", false, true, false, true, false, false, false},
    {"FRERSwitchOutputPort", false, false, false, false, true, false, false},
    {"FRERSwitchOutputRecoveryContinuePort", false, false, false, false, true, true, false},
    {"FRERSwitchOutputRecoveryTerminatePort", false, false, false, false, false, true, false},
};

struct RecoverySettings {
    uint16_t algorithm = kMatchRecovery;
    uint32_t historyLength = 2;
    double resetTimeout = 0.0;
};

RecoverySettings readRecoverySettings(pugi::xml_node element) {
    RecoverySettings settings;
    std::string name = element.name();
    if (pugi::xml_attribute algorithm = element.attribute("algorithm")) {
        std::string value = algorithm.value();
        if (value == "Vector")
            settings.algorithm = kVectorRecovery;
        else if (value != "Match")
            fail("RecoveryAlgorithmAttribute::getValueAsUint16",
                 "Element 'FRERSwitchOutputRecoveryTerminatePort', attribute 'algorithm': invalid value '" + value +
                     "': must be either 'Vector' or 'Match'");
    }
    if (pugi::xml_attribute history = element.attribute("historyLength")) {
        std::string value = history.value();
        if (!Convert::toUInt32(value, settings.historyLength))
            fail("HistoryLengthAttribute::getValueAsUint32",
                 "Element '" + name + "', attribute 'historyLength': invalid value '" + value +
                     "': must be a whole number");
    }
    if (settings.algorithm == kVectorRecovery &&
        (settings.historyLength < VectorRecoveryAlgorithm::kMinimumHistoryLength ||
         settings.historyLength > VectorRecoveryAlgorithm::kMaximumHistoryLength))
        fail("HistoryLengthAttribute::getValueAsUint32",
             "Element '" + name + "', attribute 'historyLength': invalid value '" +
                 element.attribute("historyLength").value() + "': the Vector algorithm needs a history length from " +
                 std::to_string(VectorRecoveryAlgorithm::kMinimumHistoryLength) + " to " +
                 std::to_string(VectorRecoveryAlgorithm::kMaximumHistoryLength));
    if (pugi::xml_attribute timeout = element.attribute("resetTimeout")) {
        std::string value = timeout.value();
        double seconds = -1.0;
        try {
            seconds = Convert::toDouble(value);
        } catch (const std::exception&) {
            seconds = -1.0;
        }
        if (!std::isfinite(seconds) || seconds < 0.0)
            fail("FrerTableManager::readRecoverySettings",
                 "Element '" + name + "', attribute 'resetTimeout': invalid value '" + value +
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
    for (pugi::xml_node element : elementChildren(section)) {
        if (std::strcmp(element.name(), "FRERTable") != 0)
            fail("FrerTableManager::createFrerTables",
                 std::string("Encountered a FRERTables elmement with an invalid sub element: ") + element.name());
        createFrerTable(element);
    }
}

void FrerTableManager::createFrerTable(pugi::xml_node element) {
    onlyAttributes(element, {"flow"}, "FrerTableManager::createFrerTable",
                   "Encountered a FRERTable elmement with an invalid attribute: ");
    std::string flow = element.attribute("flow").value();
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
    onlyAttributes(element, {"name"}, "FrerTableManager::createFrer",
                   std::string("Encountered a ") + elementName + " elmement with an invalid attribute: ");
    std::string name = element.attribute("name").value();
    Device& device = findDevice_(name);
    if (host ? !device.isEndDevice() : !device.isSwitch())
        throw Exception::withText("simulator/OrvoSystemModel", "OrvoSystemModel::findDeviceWithName", 399,
                                  "No device with name '" + name + "'");
    return device;
}

namespace {
void addPort(DeviceStreamServices& services, const PortRole& role, pugi::xml_node element, const std::string& flow) {
    Device& device = services.device();
    bool recovery = role.recovers;
    if (recovery)
        onlyAttributes(element, {"name", "algorithm", "historyLength", "resetTimeout"}, "FrerTableManager::addPort",
                       std::string("Encountered a ") + role.element + " element with an invalid attribute: ");
    else
        onlyAttributes(element, {"name"}, "FrerTableManager::addPort",
                       std::string("Encountered a ") + role.element + " element with an invalid attribute: ");
    std::string port = element.attribute("name").value();
    device.findEthernetPortWithName(port);
    if (role.identityAsOutput) services.identities().automaticEntry(flow).addInFacingOutputPort(port);
    if (role.identityAsInput) services.identities().automaticEntry(flow).addOutFacingInputPort(port);
    if (role.generates) services.generation().addStream(flow);
    if (role.decodes || role.encodes) services.sequenceIdentification().add(flow, port, role.encodes);
    if (recovery) {
        RecoverySettings settings = readRecoverySettings(element);
        services.recovery().add(flow, port, role.recoversOnInput, settings.algorithm, settings.historyLength,
                                settings.resetTimeout);
    }
}

template <std::size_t N>
const PortRole* roleOf(const PortRole (&roles)[N], const char* element) {
    for (const PortRole& role : roles)
        if (std::strcmp(role.element, element) == 0) return &role;
    return nullptr;
}
}  // namespace

void FrerTableManager::createFrerHost(pugi::xml_node element, const std::string& flow) {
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
