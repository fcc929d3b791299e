/*
 * Builds a simulated network from an XML topology file and keeps every object it creates, from
 * devices, buses and ports to flows, IPDUs, timers and actions. load checks the Network element's
 * version, collects the known sections by element name, runs one builder per section in the fixed
 * kBuildOrder table, and then runs every step of kPostProcessing, which ties flows, IPDUs, ports
 * and timers together across sections. Devices are owned by ownedDevices_; devices_, the name
 * registries, endDevices_ and switches_ hold plain pointers into them, and stacks_ is filled in
 * step with endDevices_, so index i of one belongs to index i of the other. ReadingPosition
 * follows the element being read, so a failure can be reported with its place. Later members boot
 * the devices, start actions, streams and FlexRay buses, end the devices and write the run's
 * statistics to the results sink.
 */
#include "simulator/kernel/Name.h"
#include "simulator/model/OrvoSystemModel.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "common/Exception.h"
#include "simulator/capture/CapturePaths.h"
#include "simulator/capture/Sensor.h"
#include "simulator/com/CanInterfaceModule.h"
#include "simulator/com/FlexRayInterfaceModule.h"
#include "simulator/com/LinInterfaceModule.h"
#include "simulator/counters/PacketCounterManager.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetReceiver.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/kernel/ISimulationPersistence.h"
#include "simulator/com/EthernetTransportProtocol.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/os/OS.h"
#include "simulator/xml/ReadingPosition.h"
#include "simulator/xml/TopologyElement.h"

namespace netsim {
namespace {
// File tag passed to the exceptions raised here; some errors keep the tag and function name of a
// manager class so their messages read as that manager's.
constexpr const char* kFile = "simulator/OrvoSystemModel";

// Delay files of radio ports are found where capture files are.
std::string resolveDelayFile(const std::string& name) {
    namespace fs = std::filesystem;
    // The error_code overloads make a path that cannot be inspected count as absent instead of
    // throwing, and a directory never counts as a file.
    auto holdsFile = [](const fs::path& path) {
        std::error_code error;
        return fs::exists(path, error) && !fs::is_directory(path, error);
    };
    // Search order: each registered capture path, then the name as given (relative to the working
    // directory, returned as an absolute path), then a CaptureFiles folder under three fixed data
    // directories. The first regular file found wins. An empty name skips every search.
    if (!name.empty()) {
        for (const std::string& entry : CapturePaths::instance().paths())
            if (!entry.empty() && holdsFile(fs::path(entry) / name)) return (fs::path(entry) / name).string();
        if (holdsFile(name)) return fs::absolute(name).string();
        for (const char* entry : {"./data", "../data", "../../../unit_test/data"})
            if (holdsFile(fs::path(entry) / "CaptureFiles" / name))
                return fs::absolute(fs::path(entry) / "CaptureFiles" / name).string();
    }
    // Reached for an empty name or when no location holds the file; the message is the
    // capture-file one, with the name in brackets.
    throw Exception("simulator/CaptureFile", "orvo::resolveCaptureFile", 0, "Capture file not found: [%s]", name.c_str());
}

// Walks the lists in the order given and returns the first object whose ownName equals the name,
// or nullptr. When two lists hold the same name, the earlier list wins. Each lookup is a linear
// scan.
template <typename T>
T* findIn(std::initializer_list<const std::vector<T*>*> lists, const std::string& name) {
    for (const std::vector<T*>* list : lists)
        for (T* object : *list)
            if (object->ownName() == name) return object;
    return nullptr;
}
}  // namespace

// Sections are built in this order whatever their order in the file, so that a section can
// refer to objects of any section built before it (links name devices, flows name ports).
// Elements of the network the table does not name (nor "Timers", read by the run) belong to
// other tools that share the file and are passed over.
const OrvoSystemModel::SectionStep OrvoSystemModel::kBuildOrder[] = {
    {"BaseStations", &OrvoSystemModel::buildBaseStations},
    {"GPTPDomains", &OrvoSystemModel::buildGptpDomains},
    {"IPDUs", &OrvoSystemModel::buildIpdus},
    {"Hosts", &OrvoSystemModel::buildHosts},
    {"Sensors", &OrvoSystemModel::buildSensors},
    {"Switches", &OrvoSystemModel::buildSwitches},
    {"Vlans", &OrvoSystemModel::buildVlans},
    {"CanBuses", &OrvoSystemModel::buildCanBuses},
    {"LinBuses", &OrvoSystemModel::buildLinBuses},
    {"FlexRayBuses", &OrvoSystemModel::buildFlexRayBuses},
    {"EthernetLinks", &OrvoSystemModel::buildEthernetLinks},
    {"NewRadioLinks", &OrvoSystemModel::buildNewRadioLinks},
    {"CanBusFrames", &OrvoSystemModel::buildCanBusFrames},
    {"FlexRayFrames", &OrvoSystemModel::buildFlexRayFrames},
    {"EthernetFrames", &OrvoSystemModel::buildEthernetFrames},
    {"LinBusFrames", &OrvoSystemModel::buildLinBusFrames},
    {"NewRadioFrames", &OrvoSystemModel::buildNewRadioFrames},
    {"UDPDatagrams", &OrvoSystemModel::buildUdpDatagrams},
    {"CapturedStreams", &OrvoSystemModel::buildCapturedStreams},
    {"FRERTables", &OrvoSystemModel::buildFrerTables},
    {"Actions", &OrvoSystemModel::buildActions},
};

// Run after every section is built, always, in this order.
const OrvoSystemModel::PostProcessingStep OrvoSystemModel::kPostProcessing[] = {
    {"gPTP domains: first completion pass", &OrvoSystemModel::bindGptpDomains},
    {"IPDU flow managers registered (CAN, FlexRay, LIN, Ethernet, UDP); IPDU manager completes",
     &OrvoSystemModel::completeIpduManager},
    {"Ethernet flow registry filled from Ethernet frames, captured streams, UDP flows",
     &OrvoSystemModel::fillEthernetFlowRegistry},
    {"IPDU flows, first pass: CAN, FlexRay, LIN, Ethernet frame flows", &OrvoSystemModel::createIpduTransmitTasks},
    {"Ethernet flows: first pass over the registry, then second pass", &OrvoSystemModel::resolveEthernetFlows},
    {"IPDU flows, first pass: UDP datagrams", &OrvoSystemModel::createUdpTransmitTasks},
    {"gPTP domains: second completion pass", &OrvoSystemModel::joinGptpMulticastGroups},
    {"IPDU flows, second pass: CAN, FlexRay, LIN, Ethernet, UDP", &OrvoSystemModel::addIpduRoutes},
    {"captured streams complete", &OrvoSystemModel::completeCapturedStreams},
    {"stream filters bound to their identification entries and flow meters", &OrvoSystemModel::resolveStreamFilters},
    {"timers, last: they refer to flows and ports", &OrvoSystemModel::buildTimers},
};

// Damaged records of the capture files a model reads are warnings of its run.
OrvoSystemModel::OrvoSystemModel()
    : capturedStreams_(udpFlows_, [](const std::string& text) { engine().resultsSink().saveWarningMessage(text); }),
      newRadio_(resolveDelayFile) {}

// Radio ports and device stacks go first, then devices: their tasks must leave the event
// queue while the rest still exists.
OrvoSystemModel::~OrvoSystemModel() {
    // Destroys members in a chosen order rather than the reverse of declaration: radio ports,
    // stacks and stream services first, then the links, and the devices last, since those are
    // still in use while the earlier objects' tasks leave the event queue.
    newRadio_.clear();
    stacks_.clear();
    streamServices_.clear();
    // Assigning a fresh manager destroys the existing links at this point, before the devices
    // their ports belong to.
    links_ = EthernetLinkManager();
    // Destroys the devices; devices_, endDevices_, switches_ and the registries only point into
    // these.
    ownedDevices_.clear();
}

// "Timers" is kept although it has no builder: buildTimers finds it in the section map during
// post-processing. Any other name is accepted only if kBuildOrder lists it.
bool OrvoSystemModel::isKnownSection(const std::string& name) {
    if (name == "Timers") return true;
    return std::any_of(std::begin(kBuildOrder), std::end(kBuildOrder),
                       [&](const SectionStep& step) { return name == step.section; });
}

// The random generator is set up before anything is built because building draws from it, e.g.
// random IPDU offsets in completeIpduManager.
void OrvoSystemModel::load(const std::string& path, uint32_t fallbackSeed) {
    engine().ensureRandomGenerator(fallbackSeed);
    topologyFileName_ = path;
    // Drops a failure kept from an earlier load, so only this load's failure can be reported.
    ReadingPosition::clearFailure();

    pugi::xml_document document;
    // pugixml's load result converts to false on both an unreadable file and a parse error.
    if (!document.load_file(path.c_str()))
        throw Exception(kFile, "OrvoSystemModel::openOrvoFile", 141, "Unable to read file '%s'", path.c_str());

    // With no Network element this is an empty node: it has no attribute and no children, so
    // validation throws the missing-version error.
    pugi::xml_node network = document.child("Network");
    validateZavuRivVersion(network);

    // Non-element nodes such as comments are skipped. If a section name appears twice, the later
    // element overwrites the earlier one, so only the last is built.
    Sections sections;
    for (pugi::xml_node child : network.children()) {
        if (child.type() == pugi::node_element && isKnownSection(child.name())) sections[child.name()] = child;
    }
    // Clears any position left over, so the first builder starts with a clean place.
    ReadingPosition::forget();
    try {
        // Sections run in table order, not file order. A section absent from the file is skipped,
        // so its builder is never called.
        for (const SectionStep& step : kBuildOrder) {
            auto found = sections.find(step.section);
            if (found == sections.end()) continue;
            // Until the builder reads an element of its own, the section is where it stands.
            ReadingPosition::reach(found->second);
            (this->*step.build)(found->second);
        }
        // Every post-processing step runs even when its sections are absent; each step checks for
        // empty input itself.
        for (const PostProcessingStep& step : kPostProcessing) {
            // A step that reads no element of its own must not be blamed on the last one read.
            ReadingPosition::forget();
            (this->*step.run)(sections);
        }
    } catch (const std::exception& failure) {
        // The failure is kept with the file path and the exception text, the position is cleared,
        // and the same exception object is rethrown to the caller.
        ReadingPosition::keepFailure(path, failure.what());
        ReadingPosition::forget();
        throw;
    }
    ReadingPosition::forget();
}

// Both a missing attribute and a value other than kSupportedVersion stop the load before any
// section is built.
void OrvoSystemModel::validateZavuRivVersion(pugi::xml_node network) {
    pugi::xml_attribute version = network.attribute("version");
    if (!version)
        throw Exception(kFile, "OrvoSystemModel::validateZavuRivVersion", 440,
                        "The Network element must define attribute 'version'");
    // as_int reads decimal and "0x" hexadecimal; anything else reads as 0.
    if (version.as_int() != kSupportedVersion)
        throw Exception(kFile, "OrvoSystemModel::validateZavuRivVersion", 456,
                        "The Network element attribute 'version' differ from %d: This version of ORVO Simulator "
                        "can only read RERURU v%d files",
                        kSupportedVersion, kSupportedVersion);
}

// Runs as the last post-processing step because timers name flows and ports. Without a Timers
// section no timer is built. The model is passed so the timers can resolve their sampling points
// through it.
void OrvoSystemModel::buildTimers(const Sections& sections) {
    auto found = sections.find("Timers");
    if (found != sections.end()) timers_.build(found->second, topologyFileName_, *this);
}

// Searches hosts, base stations, sensors and switches, in that order. Buses are not devices here,
// so a bus name throws.
Component& OrvoSystemModel::findDeviceWithName(const std::string& name) const {
    const Registries& r = registries_;
    if (Component* found = findIn<Component>({&r.hosts, &r.baseStations, &r.sensors, &r.switches}, name))
        return *found;
    throw Exception(kFile, "OrvoSystemModel::findDeviceWithName", 399, "No device with name '%s'", name.c_str());
}

// Like findDeviceWithName but also covers the three bus kinds, with switches and buses searched
// before sensors. The message still says "device" when nothing matches.
Component& OrvoSystemModel::findNodeWithName(const std::string& name) const {
    const Registries& r = registries_;
    if (Component* found = findIn<Component>(
            {&r.hosts, &r.baseStations, &r.switches, &r.canBuses, &r.flexRayBuses, &r.linBuses, &r.sensors}, name))
        return *found;
    throw Exception(kFile, "OrvoSystemModel::findNodeWithName", 377, "No device with name '%s'", name.c_str());
}

// The registry is filled by fillEthernetFlowRegistry, from Ethernet frames, then captured streams,
// then UDP flows; the first flow with a given name wins.
Name& OrvoSystemModel::findEthernetFlow(const std::string& name) const {
    if (Name* found = findIn<Name>({&registries_.ethernetFlows}, name)) return *found;
    throw Exception(kFile, "OrvoSystemModel::findEthernetFlow", 82, "No registered Ethernet flow with name '%s'",
                    name.c_str());
}

// Only UDP flows enter the IP flow registry.
Name& OrvoSystemModel::findIpFlow(const std::string& name) const {
    if (Name* found = findIn<Name>({&registries_.ipFlows}, name)) return *found;
    throw Exception(kFile, "OrvoSystemModel::findIpFlow", 89, "Unable to locate IP flow with name '%s'", name.c_str());
}

// Takes ownership of the device. The raw pointer is stored first because device is empty after the
// final move. An end device also gets its CommunicationStack, appended to stacks_ at the same
// index as in endDevices_, which communicationStack and addIpduRoutes rely on.
void OrvoSystemModel::addDevice(std::unique_ptr<Device> device, std::vector<Component*>& registry) {
    devices_.push_back(device.get());
    registry.push_back(device.get());
    if (device->isEndDevice()) {
        auto* endDevice = static_cast<EndDevice*>(device.get());
        endDevices_.push_back(endDevice);
        stacks_.push_back(std::make_unique<CommunicationStack>(*endDevice, framePool_, ipdus_));
    }
    ownedDevices_.push_back(std::move(device));
}

// The messages of a section of end devices, each with the function that raises it.
struct EndDeviceSection {
    // An error's file tag, function name and printf-style text, as passed to Exception.
    struct Message {
        const char* file;
        const char* function;
        const char* text;
    };
    // The only element name accepted as a child of the section.
    const char* element;
    Message wrongElement;   // the element's name as argument
    Message missingName;
    Message duplicateName;  // the name as argument
};

namespace {

// Host errors carry the host manager's tags.
const EndDeviceSection kHosts = {
    "Host",
    {"simulator/HostManager", "HostManager::createHosts",
     "While parsing a Hosts element; expected a Host element name, encountered: %s"},
    {"simulator/HostManager", "HostManager::createHost", "Encountered Host element missing the name attribute"},
    {"simulator/HostManager", "HostManager::createHost", "Host name '%s' is not unique"}};

// Sensor errors carry the sensor and sensor-manager tags.
const EndDeviceSection kSensors = {
    "Sensor",
    {"simulator/SensorManager", "SensorManager::createSensors",
     "While parsing a Sensors element; expected a Sensor element name, encountered: %s"},
    {"simulator/Sensor", "Sensor::Sensor", "Encountered Sensor element missing the name attribute"},
    {"simulator/SensorManager", "SensorManager::createSensor", "Sensor name '%s' is not unique"}};

[[noreturn]] void fail(const EndDeviceSection::Message& message, const char* argument) {
    throw Exception(message.file, message.function, 0, message.text, argument);
}

}  // namespace

// Every element of the section is one device of the kind: its name is checked, the device
// joins the model, reads the rest of its element and gets the replays its ports name.
template <typename Kind, typename Read>
void OrvoSystemModel::buildEndDevices(pugi::xml_node section, const EndDeviceSection& kind,
                                      std::vector<Component*>& registry, Read read) {
    // Elements are handled one at a time, so a later element can fail after earlier devices
    // already joined the model.
    for (pugi::xml_node element : section.children()) {
        // Text and comment nodes between elements are skipped.
        if (element.type() != pugi::node_element) continue;
        if (std::string(element.name()) != kind.element) fail(kind.wrongElement, element.name());
        // The reader is made before the name checks so that reader.finish below can judge the
        // whole element.
        TopologyElement reader(element);
        std::string name = element.attribute("name").value();
        // Checked before requiredAttribute, so an absent or empty name always raises the section's
        // own message.
        if (name.empty()) fail(kind.missingName, "");
        reader.requiredAttribute("name");
        // Uniqueness is checked only within this registry: a Host and a Sensor both named "A" both
        // pass here.
        if (findIn<Component>({&registry}, name) != nullptr) fail(kind.duplicateName, name.c_str());
        auto device = std::make_unique<Kind>(name);
        // The reference stays valid after ownership moves into the model, because moving a
        // unique_ptr does not move the object.
        Kind& built = *device;
        // The device joins the model before reading its element, so its CommunicationStack already
        // exists when the reader's callbacks ask for it (radio ports of hosts).
        addDevice(std::move(device), registry);
        read(built, element);
        // Counters are attached after read, so they see the ports the element created.
        attachPacketCounters(built);
        reader.finish();
        // Replayers are attached after the element is finished, to the ports it created.
        attachReplayers(built);
    }
}

// Each port-list reader hands a host's list of one bus kind to that bus manager; the radio reader
// also needs the host's stack, which exists because addDevice runs before read.
void OrvoSystemModel::buildHosts(pugi::xml_node section) {
    buildEndDevices<Host>(section, kHosts, registries_.hosts, [this](Host& host, pugi::xml_node element) {
        host.read(element, topologyFileName_, egressInterfaces_,
                  Host::PortListReaders{
                      [this](Host& owner, pugi::xml_node list) { canBuses_.createPorts(owner, list); },
                      [this](Host& owner, pugi::xml_node list) { flexRayBuses_.createPorts(owner, list); },
                      [this](Host& owner, pugi::xml_node list) { linBuses_.createPorts(owner, list); },
                      [this](Host& owner, pugi::xml_node list) {
                          newRadio_.createNewRadioPorts(owner, communicationStack(owner), list, topologyFileName_);
                      }});
        // Stream services read their part of the same Host element.
        streamServices_.readDeviceElement(host, element, "Host", topologyFileName_);
    });
}

// Sensors read only their element and egress interfaces: no bus, radio or stream-service parts are
// read.
void OrvoSystemModel::buildSensors(pugi::xml_node section) {
    buildEndDevices<Sensor>(section, kSensors, registries_.sensors, [this](Sensor& sensor, pugi::xml_node element) {
        sensor.read(element, topologyFileName_, egressInterfaces_);
    });
}

// Each port of the device is offered to the captured streams as an end-device port.
void OrvoSystemModel::attachReplayers(const Device& device) {
    for (const auto& port : device.ports())
        capturedStreams_.attachReplayer(static_cast<const EthernetEndDevicePort&>(*port));
}

// The radio manager builds the stations and calls back once per device; the callback gives the
// model ownership and returns the station's new stack.
void OrvoSystemModel::buildBaseStations(pugi::xml_node section) {
    newRadio_.createBaseStations(section, topologyFileName_, egressInterfaces_,
                                 [this](std::unique_ptr<EndDevice> device) -> CommunicationStack& {
                                     EndDevice& added = *device;
                                     addDevice(std::move(device), registries_.baseStations);
                                     return communicationStack(added);
                                 });
    // Counters are attached once every station of the section exists.
    for (Component* station : registries_.baseStations) attachPacketCounters(static_cast<Device&>(*station));
}

// The free function is named with netsim:: because this member's name hides it.
void OrvoSystemModel::attachPacketCounters(const Device& device) {
    for (const auto& port : device.ports()) netsim::attachPacketCounters(*port);
}

// A radio link may not take the name of an Ethernet link either.
void OrvoSystemModel::buildNewRadioLinks(pugi::xml_node section) {
    // Links are built from the radio manager's element; the second callback says whether an
    // Ethernet link already uses a name. That answer is complete because EthernetLinks comes
    // earlier in kBuildOrder.
    newRadio_.createLinks(
        section, topologyFileName_, [this](const std::string& name) -> Component& { return findNodeWithName(name); },
        [this](const std::string& name) {
            for (const auto& link : links_.links())
                if (link->Node::name() == name) return true;
            return false;
        });
}

// Radio frames become UDP flows; resolveEthernetFlows later tells them apart by their source port.
void OrvoSystemModel::buildNewRadioFrames(pugi::xml_node section) {
    udpFlows_.createNewRadioFlows(section, *this, topologyFileName_);
}

// Returns nullptr when the source device has no radio ports or none of that name; a source device
// that does not exist throws.
NewRadioPort* OrvoSystemModel::newRadioSourcePort(const UdpFlow& flow) const {
    NewRadioPortManager* ports = newRadio_.portsOf(findSourceEndDevice(flow.sourceDeviceName()));
    return ports != nullptr ? ports->find(flow.sourcePortName()) : nullptr;
}

// Follows the same checks as buildEndDevices, with switch messages written inline.
void OrvoSystemModel::buildSwitches(pugi::xml_node section) {
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        // Any element other than Switch stops the section.
        if (std::string(element.name()) != "Switch")
            throw Exception("simulator/SwitchManager", "SwitchManager::createSwitches", 0,
                            "While parsing RERURU-file; expected Switch-element, encountered %s.", element.name());
        std::string name = element.attribute("name").value();
        if (name.empty())
            throw Exception("simulator/SwitchManager", "SwitchManager::createSwitch", 0,
                            "Encountered a Switch element with an undefined name attribute");
        // Duplicate names are checked only against other switches.
        if (findIn<Component>({&registries_.switches}, name) != nullptr)
            throw Exception("simulator/SwitchManager", "SwitchManager::createSwitch", 0,
                            "Switch name '%s' is not unique!", name.c_str());
        auto device = std::make_unique<Switch>(name);
        Switch& built = *device;
        // The switch also goes into switches_, which findSwitchWithName and finish use.
        addDevice(std::move(device), registries_.switches);
        switches_.push_back(&built);
        // Read after addDevice; stream services then read their part of the same element, and
        // counters are attached once the ports exist.
        built.read(element, topologyFileName_, egressInterfaces_);
        streamServices_.readDeviceElement(built, element, "Switch", topologyFileName_);
        attachPacketCounters(built);
    }
}

// VLAN members are named as device-and-port text, resolved through findDeviceAndPort; hosts,
// sensors and switches are built before Vlans.
void OrvoSystemModel::buildVlans(pugi::xml_node section) {
    vlans_.createVlans(section, topologyFileName_,
                       [this](const std::string& text) -> EthernetPort& { return findDeviceAndPort(text); });
}

// A linear scan of switches_ that returns the first match.
Switch& OrvoSystemModel::findSwitchWithName(const std::string& name) const {
    for (Switch* device : switches_)
        if (device->ownName() == name) return *device;
    throw Exception("simulator/SwitchList", "SwitchList::findSwitchWithName", 0,
                    "No Switch with name '%s' found in SwitchList\n", name.c_str());
}

// createLinks takes a plain function and a context pointer; the lambda captures nothing, so it
// converts to a function pointer, and this is passed as the context.
void OrvoSystemModel::buildEthernetLinks(pugi::xml_node section) {
    links_.createLinks(
        section, topologyFileName_,
        [](void* context, const std::string& device, const std::string& port) -> EthernetPort& {
            auto& model = *static_cast<OrvoSystemModel*>(context);
            Component& node = model.findNodeWithName(device);
            // findNodeWithName may return a bus, which is not a Device; that case throws the
            // device-not-found message.
            auto* found = dynamic_cast<Device*>(&node);
            if (found == nullptr)
                throw Exception(kFile, "OrvoSystemModel::findDeviceWithName", 399, "No device with name '%s'",
                                device.c_str());
            return found->findEthernetPortWithName(port);
        },
        this);
}

// findDeviceWithName already throws for an unknown name; the cast covers a component that is not a
// Device.
Device& OrvoSystemModel::findDevice(const std::string& name) const {
    auto* device = dynamic_cast<Device*>(&findDeviceWithName(name));
    if (device == nullptr)
        throw Exception(kFile, "OrvoSystemModel::findDeviceWithName", 399, "No device with name '%s'", name.c_str());
    return *device;
}

// DevicePortName::split separates the text into its device and port parts; an unknown device or
// port throws.
EthernetPort& OrvoSystemModel::findDeviceAndPort(const std::string& text) const {
    const DevicePortName name = DevicePortName::split(text);
    return findDevice(name.device).findEthernetPortWithName(name.port);
}

EndDevice& OrvoSystemModel::findEndDeviceWithName(const std::string& name) const {
    for (EndDevice* device : endDevices_)
        if (device->ownName() == name) return *device;
    throw Exception("simulator/EndDeviceList", "EndDeviceList::findEndDeviceWithName", 0,
                    "No EndDevice with name '%s'", name.c_str());
}

// A switch samples at the receiving side of its port for a start point and at the
// transmitting side for a stop point. An end device samples where its transport module
// starts and ends a frame's way, under its own name, whichever of its ports the point names.
void OrvoSystemModel::attachPortSampler(TimeSampler& sampler) {
    // The port part of the point is used only for a switch.
    const std::string& point = sampler.samplingPoint();
    const DevicePortName name = DevicePortName::split(point);
    Device& device = findDevice(name.device);
    if (device.isEndDevice()) {
        auto& endDevice = static_cast<EndDevice&>(device);
        // The point is renamed to the end device's own name, so the sample is reported under the
        // device rather than the port.
        sampler.setSamplingPoint(endDevice.ownName());
        (sampler.isStart() ? endDevice.startSamplingPoint() : endDevice.stopSamplingPoint()).attach(&sampler);
        return;
    }
    // A switch port must exist under the given name, or the lookup throws.
    EthernetPort& port = device.findEthernetPortWithName(name.port);
    if (sampler.isStart())
        port.ingressInterface().receiver().samplingPoint().attach(&sampler);
    else
        port.egressInterface().transmitter().samplingPoint().attach(&sampler);
}

// An IPDU timer names the IPDU, or a flow that carries it; the producer on the start device
// starts the sample and the consumer on the stop device ends it.
void OrvoSystemModel::attachIpduSampler(TimeSampler& sampler) {
    // The sampling point must name an end device.
    EndDevice& device = findEndDeviceWithName(sampler.samplingPoint());
    const std::string& object = sampler.timer().flowName();
    // A name that matches an IPDU is taken as the IPDU, even if a flow has the same name.
    const Ipdu* ipdu = ipdus_.find(object);
    // Otherwise every flow kind is searched, and each match overwrites ipdu, so the last match in
    // the order CAN, FlexRay, LIN, Ethernet, UDP wins. Example: CAN flow "F" carrying A and UDP
    // flow "F" carrying B give B. Only a flow's first IPDU is used.
    if (ipdu == nullptr) {
        auto byFlowName = [&](const auto& flows) {
            for (const auto& flow : flows)
                if (flow->name() == object && !flow->ipduNames().empty()) ipdu = ipdus_.find(flow->ipduNames().front());
        };
        byFlowName(canFrames_.flows());
        byFlowName(flexRayFrames_.flows());
        byFlowName(linFrames_.flows());
        for (const auto& flow : ethernetFrames_.flows())
            if (flow->name() == object && !flow->ipduNames().empty()) ipdu = ipdus_.find(flow->ipduNames().front());
        for (const auto& flow : udpFlows_.flows())
            if (flow->name() == object && !flow->ipduNames().empty()) ipdu = ipdus_.find(flow->ipduNames().front());
    }
    // Neither an IPDU nor a flow carrying one had that name.
    if (ipdu == nullptr)
        throw Exception(kFile, "OrvoSystemModel::attachIpduSampler", 0,
                        "%s: timer '%s': no IPDU and no flow carrying an IPDU is named '%s'", topologyFileName_.c_str(),
                        sampler.timer().name().c_str(), object.c_str());
    CommunicationStack& stack = communicationStack(device);
    if (sampler.isStart())
        stack.attachStartSampler(*ipdu, sampler);
    else
        stack.attachStopSampler(*ipdu, sampler);
}

// Compares addresses, not names, and returns the stack at the same index, relying on addDevice
// filling endDevices_ and stacks_ together. A device the model did not add throws.
CommunicationStack& OrvoSystemModel::communicationStack(const EndDevice& device) const {
    for (std::size_t i = 0; i < endDevices_.size(); ++i)
        if (endDevices_[i] == &device) return *stacks_[i];
    throw Exception(kFile, "OrvoSystemModel::communicationStack", 0, "No EndDevice with name '%s'",
                    device.ownName().c_str());
}

// Sources are searched among hosts, base stations and sensors; a match that is not an EndDevice
// falls through to the exception.
EndDevice& OrvoSystemModel::findSourceEndDevice(const std::string& name) const {
    if (Component* found = findIn<Component>({&registries_.hosts, &registries_.baseStations, &registries_.sensors}, name))
        if (auto* device = dynamic_cast<EndDevice*>(found)) return *device;
    throw Exception("simulator/TrafficFlow", "TrafficFlow::findSourceEndDevice", 0, "No Host or Sensor named '%s'",
                    name.c_str());
}

// The manager's exception is rethrown with its file, function and line kept and a hint appended.
// Example: vid 10 adds vid="10" to the text.
const Vlan& OrvoSystemModel::findVlanForFlow(uint16_t vid) const {
    try {
        return vlans_.findVlanWithVid(vid);
    } catch (const Exception& e) {
        throw Exception::withText(e.file().c_str(), e.function().c_str(), e.line(),
                                  e.message() + " (add to the 'Vlans' section a Vlan element with vid=\"" +
                                      std::to_string(vid) +
                                      "\" whose EthernetPort children name the ports the flow uses)");
    }
}

void OrvoSystemModel::buildIpdus(pugi::xml_node section) { ipdus_.createIpdus(section, topologyFileName_); }

// Domains are read now and bound to their devices after every section is built.
void OrvoSystemModel::buildGptpDomains(pugi::xml_node section) {
    gptpDomains_.createDomains(section, topologyFileName_);
}

// With no domains there is nothing to bind. Otherwise the domains look up end devices and switches
// by name, and both lookups throw on unknown names.
void OrvoSystemModel::bindGptpDomains(const Sections&) {
    if (gptpDomains_.empty()) return;
    GptpDomainManager::Lookups lookups{
        [this](const std::string& name) -> EndDevice& { return findEndDeviceWithName(name); },
        [this](const std::string& name) -> Switch& { return findSwitchWithName(name); }};
    gptpDomains_.bindDevices(lookups, framePool_, engine().resultsSink());
}

// Runs after the UDP transmit tasks, as the second gPTP pass of the post-processing table.
void OrvoSystemModel::joinGptpMulticastGroups(const Sections&) { gptpDomains_.joinMulticastGroups(); }

void OrvoSystemModel::buildEthernetFrames(pugi::xml_node section) {
    ethernetFrames_.createFlows(section, *this, topologyFileName_);
}

void OrvoSystemModel::buildUdpDatagrams(pugi::xml_node section) {
    udpFlows_.createFlows(section, *this, topologyFileName_);
}

// Captured streams take their frames from the same frame pool as the other flows.
void OrvoSystemModel::buildCapturedStreams(pugi::xml_node section) {
    capturedStreams_.createFlows(section, *this, topologyFileName_, framePool_);
}

// Every end device can then take apart the IPv4 datagrams a capture may hold, as with UDP
// flows: each receiver reassembles and discards stale fragment groups from the start.
void OrvoSystemModel::completeCapturedStreams(const Sections&) {
    // With no captured streams nothing is done. Otherwise the accessor is called on every stack
    // only for its effect: each stack then has its transport protocol module, which
    // scheduleActions later finds through existingTransportProtocol.
    if (capturedStreams_.flows().empty()) return;
    capturedStreams_.completeStreams(framePool_);
    for (const auto& stack : stacks_) stack->ethernetTransportProtocol();
}

// Actions refer to Ethernet links, which come earlier in kBuildOrder.
void OrvoSystemModel::buildActions(pugi::xml_node section) {
    actions_.createActions(section, topologyFileName_, links_);
}

// The bus manager resolves the devices it names through findDeviceWithName. The registry is
// cleared and refilled from the manager, so it mirrors the manager's buses.
void OrvoSystemModel::buildCanBuses(pugi::xml_node section) {
    canBuses_.createBuses(section, [this](const std::string& name) -> Component& { return findDeviceWithName(name); });
    registries_.canBuses.clear();
    for (const auto& bus : canBuses_.buses()) registries_.canBuses.push_back(bus.get());
}

void OrvoSystemModel::buildLinBuses(pugi::xml_node section) {
    linBuses_.createBuses(section, [this](const std::string& name) -> Component& { return findDeviceWithName(name); });
    registries_.linBuses.clear();
    for (const auto& bus : linBuses_.buses()) registries_.linBuses.push_back(bus.get());
}

void OrvoSystemModel::buildFlexRayBuses(pugi::xml_node section) {
    flexRayBuses_.createBuses(section, topologyFileName_,
                              [this](const std::string& name) -> Component& { return findDeviceWithName(name); });
    registries_.flexRayBuses.clear();
    for (const auto& bus : flexRayBuses_.buses()) registries_.flexRayBuses.push_back(bus.get());
}

// Frames find their bus in the CAN manager by name and their devices through findDeviceWithName.
void OrvoSystemModel::buildCanBusFrames(pugi::xml_node section) {
    canFrames_.createFlows(
        section, [this](const std::string& name) -> const Bus* { return canBuses_.find(name); },
        [this](const std::string& name) -> Component& { return findDeviceWithName(name); }, topologyFileName_);
}

void OrvoSystemModel::buildLinBusFrames(pugi::xml_node section) {
    linFrames_.createFlows(
        section, [this](const std::string& name) -> const Bus* { return linBuses_.find(name); },
        [this](const std::string& name) -> Component& { return findDeviceWithName(name); }, topologyFileName_);
}

void OrvoSystemModel::buildFlexRayFrames(pugi::xml_node section) {
    flexRayFrames_.createFlows(
        section, [this](const std::string& name) -> const FlexRayBus* { return flexRayBuses_.find(name); },
        [this](const std::string& name) -> Component& { return findDeviceWithName(name); }, topologyFileName_);
}

// A target receives over its port on the flow's bus; a device without one cannot.
BusPort& OrvoSystemModel::receivingPort(const Component& target, const BusFrameFlow& flow) const {
    const BusFrameFlowKind* kind = &flow.kind();
    if (kind == &kCanFrameFlows) return canBuses_.portListOf(target).findPortConnectingBus(flow.busName());
    if (kind == &kLinFrameFlows) return linBuses_.portListOf(target).findPortConnectingBus(flow.busName());
    return flexRayBuses_.portListOf(target).findPortConnectingBus(flow.busName());
}

// The device is treated as an end device and its stack's interface for the flow's kind is
// returned, FlexRay for any other kind.
BusInterfaceModule& OrvoSystemModel::busInterface(const Component& device, const BusFrameFlow& flow) const {
    CommunicationStack& stack = communicationStack(static_cast<const EndDevice&>(device));
    const BusFrameFlowKind* kind = &flow.kind();
    if (kind == &kCanFrameFlows) return stack.canInterface();
    if (kind == &kLinFrameFlows) return stack.linInterface();
    return stack.flexRayInterface();
}

// Flows without IPDUs create no tasks.
void OrvoSystemModel::createBusFlowTasks(const BusFrameFlow& flow) {
    if (flow.ipduNames().empty()) return;
    // The result is unused: the call checks that the source resolves to an end device with a
    // stack, and throws if not.
    busInterface(findSourceEndDevice(flow.sourceDeviceName()), flow);
    for (const Component* target : flow.targets()) {
        // Also called only to check: it throws if a target has no port on the flow's bus.
        receivingPort(*target, flow);
        BusInterfaceModule& module = busInterface(*target, flow);
        // findOrCreate gives each IPDU a single receive task per target module, however many flows
        // carry it.
        for (const std::string& name : flow.ipduNames()) module.findOrCreateReceiveTask(ipdus_.findIpdu(name));
    }
}

// The port is resolved now; a flow whose bus does not reach its source fails when it sends.
void OrvoSystemModel::addBusFlowRoutes(const BusFrameFlow& flow) {
    // Used for CAN and LIN flows: only the flow's first IPDU is routed from the source.
    if (flow.ipduNames().empty()) return;
    Ipdu& ipdu = ipdus_.findIpdu(flow.ipduNames().front());
    const EndDevice& source = findSourceEndDevice(flow.sourceDeviceName());
    auto& module = busInterface(source, flow);
    // A CAN port is cast to the event-triggered port type that LIN's lookup already returns.
    EventTriggeredBusPort* port =
        &flow.kind() == &kCanFrameFlows
            ? static_cast<EventTriggeredBusPort*>(canBuses_.portListOf(source).findPortConnecting(flow.busName()))
            : linBuses_.portListOf(source).findPortConnecting(flow.busName());
    module.addFlow(ipdu, flow.frameNames(), flow.identifier(), port, flow.busName());
    // The source's stack routes the IPDU to this interface module.
    communicationStack(source).addRoute(ipdu, module);
    acceptAtTargets(flow);
}

// A FlexRay frame carries every IPDU of its flow, so each of them is routed to the module.
void OrvoSystemModel::addFlexRayFlowRoutes(const FlexRayFrameFlow& flow) {
    if (flow.ipduNames().empty()) return;
    const EndDevice& source = findSourceEndDevice(flow.sourceDeviceName());
    FlexRayInterfaceModule& module = communicationStack(source).flexRayInterface();
    std::vector<const Ipdu*> ipdus;
    for (const std::string& name : flow.ipduNames()) {
        Ipdu& ipdu = ipdus_.findIpdu(name);
        ipdus.push_back(&ipdu);
        communicationStack(source).addRoute(ipdu, module);
    }
    module.addFrameFlow(flow, ipdus, flexRayBuses_.portListOf(source).findPortConnecting(flow.busName()));
    acceptAtTargets(flow);
}

// Each target's port on the bus hands what it receives to the target's interface module and
// accepts every IPDU of the flow.
void OrvoSystemModel::acceptAtTargets(const BusFrameFlow& flow) {
    for (const Component* target : flow.targets()) {
        BusPort& receiver = receivingPort(*target, flow);
        receiver.setReceiver(&busInterface(*target, flow));
        for (const std::string& name : flow.ipduNames()) receiver.addAcceptedPdu(ipdus_.findIpdu(name));
    }
}

// Resolves the flows' IPDUs, then gives every IPDU its producer on its source host.
void OrvoSystemModel::completeIpduManager(const Sections&) {
    // findIpdu is called for its check: an IPDU name no IPDU has throws before any producer is
    // made. Kinds are checked in the order CAN, FlexRay, LIN, Ethernet, UDP.
    for (const auto& flow : canFrames_.flows())
        for (const std::string& name : flow->ipduNames()) ipdus_.findIpdu(name);
    for (const auto& flow : flexRayFrames_.flows())
        for (const std::string& name : flow->ipduNames()) ipdus_.findIpdu(name);
    for (const auto& flow : linFrames_.flows())
        for (const std::string& name : flow->ipduNames()) ipdus_.findIpdu(name);
    for (const auto& flow : ethernetFrames_.flows())
        for (const std::string& name : flow->ipduNames()) ipdus_.findIpdu(name);
    for (const auto& flow : udpFlows_.flows())
        for (const std::string& name : flow->ipduNames()) ipdus_.findIpdu(name);
    // Each IPDU's producer goes on the end device named by its source host; if two end devices
    // share that name, the last one in endDevices_ is chosen.
    for (const auto& ipdu : ipdus_.ipdus()) {
        EndDevice* device = nullptr;
        for (EndDevice* candidate : endDevices_)
            if (candidate->ownName() == ipdu->sourceHost()) device = candidate;
        if (device == nullptr)
            throw Exception("simulator/IpduManager", "IpduManager::createTasksGeneratingIpdus", 0,
                            "Unable to locate end device with name '%s'", ipdu->sourceHost().c_str());
        // A random offset requires a period. Example: a period of 0.01 gives an offset drawn
        // uniformly between 0 and 0.01, one draw per IPDU in IPDU order.
        if (ipdu->randomOffset) {
            if (ipdu->periodText.empty())
                throw Exception("simulator/IpduManager", "IpduManager::createTasksGeneratingIpdus", 0,
                                "No explicit Task element associated with Ipdu '%s' => The Ipdu must then specify a "
                                "period.",
                                ipdu->name().c_str());
            ipdu->offset = engine().randomGenerator().uniformReal(0.0, ipdu->period);
        }
        communicationStack(*device).createProducer(*ipdu);
    }
}

// UDP flows go into both registries. The order of filling decides which flow findEthernetFlow
// returns when names repeat.
void OrvoSystemModel::fillEthernetFlowRegistry(const Sections&) {
    for (const auto& flow : ethernetFrames_.flows()) registries_.ethernetFlows.push_back(flow.get());
    for (const auto& flow : capturedStreams_.flows()) registries_.ethernetFlows.push_back(flow.get());
    for (const auto& flow : udpFlows_.flows()) {
        registries_.ethernetFlows.push_back(flow.get());
        registries_.ipFlows.push_back(flow.get());
    }
}

// Bus flows get their receive tasks, and Ethernet frame flows resolve their source devices.
void OrvoSystemModel::createIpduTransmitTasks(const Sections&) {
    for (const auto& flow : canFrames_.flows()) createBusFlowTasks(*flow);
    for (const auto& flow : flexRayFrames_.flows()) createBusFlowTasks(*flow);
    for (const auto& flow : linFrames_.flows()) createBusFlowTasks(*flow);
    for (const auto& flow : ethernetFrames_.flows()) flow->resolveSource(*this);
}

// UDP flows take their source here: their own IPDU pass comes after this one. A flow whose
// source port is a radio port of its device (rather than an Ethernet port of that name) goes
// over the radio and skips the MAC tables and VLANs.
void OrvoSystemModel::resolveEthernetFlows(const Sections&) {
    // A UDP flow with a radio source port leaves over the radio; any other resolves an Ethernet
    // source.
    for (const auto& flow : udpFlows_.flows()) {
        if (newRadioSourcePort(*flow) != nullptr)
            flow->leaveOverNewRadio(*this);
        else
            flow->resolveSource(*this);
    }
    // Destinations are resolved for every kind before any MAC table is updated.
    for (const auto& flow : ethernetFrames_.flows())
        flow->resolveDestination(*this, topologyFileName_);
    for (const auto& flow : capturedStreams_.flows())
        flow->resolveDestination(*this, topologyFileName_);
    for (const auto& flow : udpFlows_.flows())
        if (!flow->overNewRadio()) flow->resolveDestination(*this, topologyFileName_);
    // Switch MAC tables are updated only once all destinations are known; radio flows do not touch
    // them.
    for (const auto& flow : ethernetFrames_.flows()) flow->updateSwitchMacUnicastAddressTables();
    for (const auto& flow : capturedStreams_.flows()) flow->updateSwitchMacUnicastAddressTables();
    for (const auto& flow : udpFlows_.flows())
        if (!flow->overNewRadio()) flow->updateSwitchMacUnicastAddressTables();
}

// Every end device gets its transport protocol module when there is UDP traffic at all, so
// every receiver reassembles and discards stale fragment groups from the start.
void OrvoSystemModel::createUdpTransmitTasks(const Sections&) {
    // Without UDP flows, no transmission is prepared and no module is created here.
    if (udpFlows_.flows().empty()) return;
    for (const auto& flow : udpFlows_.flows()) flow->prepareTransmission();
    for (const auto& stack : stacks_) stack->ethernetTransportProtocol();
}

// A flow carries the IPDU named first in its list from its source device.
void OrvoSystemModel::addIpduRoutes(const Sections&) {
    for (const auto& flow : canFrames_.flows()) addBusFlowRoutes(*flow);
    for (const auto& flow : flexRayFrames_.flows()) addFlexRayFlowRoutes(*flow);
    for (const auto& flow : linFrames_.flows()) addBusFlowRoutes(*flow);
    for (const auto& flow : ethernetFrames_.flows()) {
        if (flow->ipduNames().empty()) continue;
        Ipdu& ipdu = ipdus_.findIpdu(flow->ipduNames().front());
        // An Ethernet flow's frame names come from the frame pool, looked up by the flow's name.
        flow->setFrameNames(framePool_.names(flow->name()));
        communicationStack(flow->sourceDevice()).addEthernetRoute(ipdu, *flow);
    }
    for (const auto& flow : udpFlows_.flows()) {
        if (flow->ipduNames().empty()) continue;
        Ipdu& ipdu = ipdus_.findIpdu(flow->ipduNames().front());
        CommunicationStack& source = communicationStack(flow->sourceDevice());
        if (flow->overNewRadio()) {
            // The radio port is non-null here: resolveEthernetFlows sends a flow over the radio
            // only after finding it.
            newRadio_.addRoute(source, ipdu, *flow, *newRadioSourcePort(*flow));
            continue;
        }
        flow->setFrameNames(framePool_.names(flow->name()));
        source.addUdpRoute(ipdu, *flow);
    }
    // Declared tasks are applied after every route is added, pairing each device's OS with its
    // stack by index.
    for (std::size_t i = 0; i < endDevices_.size(); ++i)
        stacks_[i]->applyDeclaredTasks(endDevices_[i]->os().declaredTasks(), topologyFileName_);
}

// Does nothing; ending the devices is done by endDevices.
void OrvoSystemModel::endSimulation(double) {}

// FRER tables name devices through findDevice, which throws on unknown names.
void OrvoSystemModel::buildFrerTables(pugi::xml_node section) {
    streamServices_.createFrerTables(
        section, [this](const std::string& name) -> Device& { return findDevice(name); }, topologyFileName_);
}

// Filters are bound after the captured streams are complete, to their identification entries and
// flow meters.
void OrvoSystemModel::resolveStreamFilters(const Sections&) { streamServices_.resolveFilters(topologyFileName_); }

// A device's stream services are in place before anything of it starts.
void OrvoSystemModel::bootDevices(double& longestPeriod) {
    // Every Ethernet-carried flow is gathered: Ethernet frames, UDP flows and captured streams.
    std::vector<const EthernetFlow*> flows;
    for (const auto& flow : ethernetFrames_.flows()) flows.push_back(flow.get());
    for (const auto& flow : udpFlows_.flows()) flows.push_back(flow.get());
    for (const auto& flow : capturedStreams_.flows()) flows.push_back(flow.get());
    for (Device* device : devices_) {
        // Stream services are activated before the device boots, as the comment above requires.
        streamServices_.activate(*device, flows);
        // longestPeriod is shared by reference with every device's boot.
        device->boot(longestPeriod);
        // One warning per end device whose routing module is given no CPU time.
        if (device->isEndDevice() && static_cast<EndDevice*>(device)->os().routingTimeIgnored())
            engine().resultsSink().saveWarningMessage(
                "Host '" + device->name() +
                "': the execution time of its \"Routing Module\" is not simulated: the PDU router takes no CPU time");
    }
}

// The stale-fragment tasks start here rather than at boot: only now is the end time known.
void OrvoSystemModel::scheduleActions() {
    // Actions need the run's end time and the random generator.
    actions_.activate(engine().simulator().endTime(), engine().randomGenerator());
    for (const auto& stack : stacks_)
        if (EthernetTransportProtocol* protocol = stack->existingTransportProtocol()) protocol->startStaleFragmentTask();
    // Captured streams start with the end time as well.
    capturedStreams_.startStreams(engine().simulator().endTime());
}

void OrvoSystemModel::startFlexRayBuses() {
    // Each FlexRay bus is started.
    for (const auto& bus : flexRayBuses_.buses()) bus->start();
}

void OrvoSystemModel::endDevices(double finalTime) {
    // Each device ends at the given final time, in the order devices were added.
    for (Device* device : devices_) device->endSimulation(finalTime);
}

// Resource utilization up to endTime is written first, then switch buffers, timers, port
// statistics and packet counters, receive side before transmit side per port. Simulation info is
// saved next, and finishRun comes last with the flow identifier counter.
void OrvoSystemModel::finish(double endTime) {
    ISimulationPersistence& sink = engine().resultsSink();
    ActiveResource::computeUtilization(activeResources_, endTime, sink);
    for (Switch* device : switches_) device->writeFrameBufferUtilization(sink);
    timers_.finish(sink);
    for (Device* device : devices_)
        for (const auto& port : device->ports()) port->egressInterface().transmitter().writePortStatistics(sink);
    for (Device* device : devices_)
        for (const auto& port : device->ports()) {
            port->ingressInterface().receiver().writePacketCounters(sink);
            port->egressInterface().transmitter().writePacketCounters(sink);
        }
    sink.saveSimulationInfo(endTime, topologyFileName_);
    sink.finishRun(engine().flowIdCounter());
}

}  // namespace netsim
