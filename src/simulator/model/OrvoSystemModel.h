#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/actions/ActionsManager.h"
#include "simulator/bus/BusFrameFlow.h"
#include "simulator/bus/CanBus.h"
#include "simulator/bus/FlexRayBus.h"
#include "simulator/bus/LinBus.h"
#include "simulator/capture/StreamFlowManager.h"
#include "simulator/com/CommunicationStack.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/flows/EthernetFrameFlow.h"
#include "simulator/flows/NetworkDirectory.h"
#include "simulator/ethernet/EthernetLink.h"
#include "simulator/ethernet/Vlan.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/SimulationModel.h"
#include "simulator/nr/NewRadioNetwork.h"
#include "simulator/stats/Timer.h"
#include "simulator/streams/StreamServicesManager.h"
#include "simulator/timesync/GptpDomain.h"
#include "simulator/tsn/TsnEgressInterfaceFactory.h"

namespace netsim {

class Device;
class EndDevice;
struct EndDeviceSection;
class EthernetPort;
class Host;
class Switch;

// The whole simulated system built from one orvo-file: every device, link, bus, flow, table
// and timer, and the registries through which they find each other by name.
class OrvoSystemModel final : public SimulationModel, public NetworkDirectory, private SamplingPointDirectory {
public:
    static constexpr int kSupportedVersion = 40;

    OrvoSystemModel();
    ~OrvoSystemModel() override;
    OrvoSystemModel(const OrvoSystemModel&) = delete;
    OrvoSystemModel& operator=(const OrvoSystemModel&) = delete;

    // Reads the file and builds its sections in their fixed order, then resolves what the
    // sections refer to. A fallback seed of 0 lets the generator draw its own.
    void load(const std::string& path, uint32_t fallbackSeed = 0);

    const std::string& topologyFileName() const { return topologyFileName_; }
    ActiveResourceList& activeResources() { return activeResources_; }
    const TimerSet& timers() const { return timers_; }

    // Lookups by exact name; each fails with its message when nothing is found. Devices are
    // searched hosts, base stations, sensors, switches; nodes also include the buses, after
    // the devices.
    Component& findDeviceWithName(const std::string& name) const;
    Component& findNodeWithName(const std::string& name) const override;
    Name& findEthernetFlow(const std::string& name) const;
    // As findDeviceWithName, for the devices that own Ethernet ports.
    Device& findDevice(const std::string& name) const;
    // "Device.Port", split at the first '.'; the device's own lookup rejects a bad port name.
    EthernetPort& findDeviceAndPort(const std::string& text) const;
    EndDevice& findEndDeviceWithName(const std::string& name) const;
    // The source of a flow: hosts, then base stations, then sensors.
    EndDevice& findSourceEndDevice(const std::string& name) const override;
    // The VLAN a flow runs in; a network without it fails with a hint of what to add.
    const Vlan& findVlanForFlow(uint16_t vid) const override;
    const IpduManager& ipdus() const { return ipdus_; }
    const EthernetFrameFlowManager& ethernetFrameFlows() const { return ethernetFrames_; }
    const UdpFlowManager& udpFlows() const { return udpFlows_; }
    const StreamFlowManager& capturedStreams() const { return capturedStreams_; }
    const CanBusManager& canBuses() const { return canBuses_; }
    const CanFrameFlowManager& canFrameFlows() const { return canFrames_; }
    const LinBusManager& linBuses() const { return linBuses_; }
    const LinFrameFlowManager& linFrameFlows() const { return linFrames_; }
    const FlexRayBusManager& flexRayBuses() const { return flexRayBuses_; }
    const FlexRayFrameFlowManager& flexRayFrameFlows() const { return flexRayFrames_; }
    const NewRadioNetwork& newRadio() const { return newRadio_; }
    const StreamServicesManager& streamServices() const { return streamServices_; }
    CommunicationStack& communicationStack(const EndDevice& device) const;
    // Fails with "No Switch with name '%s' found in SwitchList\n".
    Switch& findSwitchWithName(const std::string& name) const;
    Name& findIpFlow(const std::string& name) const;

    // Registries in construction order, filled by the section builders (not owning).
    struct Registries {
        std::vector<Component*> hosts, baseStations, sensors, switches;
        std::vector<Component*> canBuses, flexRayBuses, linBuses;
        std::vector<Name*> ethernetFlows, ipFlows;
    };
    Registries& registries() { return registries_; }

    // Every device in construction order: boot, draws and statistics follow it.
    const std::vector<Device*>& devices() const { return devices_; }
    const EthernetLinkManager& ethernetLinks() const { return links_; }
    // The switches in construction order: their buffers report in this order.
    const std::vector<Switch*>& switches() const { return switches_; }
    const VlanManager& vlanManager() const { return vlans_; }
    FramePool& framePool() { return framePool_; }
    const GptpDomainManager& gptpDomains() const { return gptpDomains_; }

    // Called by the shutdown task at the end time: every port of every host, then of every
    // switch, learns that the simulation ends.
    void endSimulation(double time);

    void bootDevices(double& longestPeriod) override;
    void scheduleActions() override;
    void startFlexRayBuses() override;
    void endDevices(double finalTime) override;
    void finish(double endTime) override;

    // The sections of the file by name; of two with one name the later one counts.
    using Sections = std::map<std::string, pugi::xml_node>;

    // Whether the engine reads a section of that name: one of the build order, or "Timers".
    static bool isKnownSection(const std::string& name);

private:
    using SectionBuilder = void (OrvoSystemModel::*)(pugi::xml_node section);
    struct SectionStep {
        const char* section;
        SectionBuilder build;
    };
    using PostProcessor = void (OrvoSystemModel::*)(const Sections& sections);
    struct PostProcessingStep {
        const char* what;
        PostProcessor run;
    };
    static const SectionStep kBuildOrder[];
    static const PostProcessingStep kPostProcessing[];

    void validateZavuRivVersion(pugi::xml_node network);
    void nothingToResolve(const Sections&) {}
    void buildTimers(const Sections& sections);
    void buildBaseStations(pugi::xml_node section);
    void buildNewRadioLinks(pugi::xml_node section);
    void buildNewRadioFrames(pugi::xml_node section);
    // The radio port a UDP flow leaves from, if its source port names one.
    NewRadioPort* newRadioSourcePort(const UdpFlow& flow) const;
    void buildHosts(pugi::xml_node section);
    void buildSensors(pugi::xml_node section);
    template <typename Kind, typename Read>
    void buildEndDevices(pugi::xml_node section, const EndDeviceSection& kind, std::vector<Component*>& registry,
                         Read read);
    // Gives the device's ports that name a capture file their replay.
    void attachReplayers(const Device& device);
    // Gives each port of the device the packet counters its element configures.
    static void attachPacketCounters(const Device& device);
    void buildSwitches(pugi::xml_node section);
    void buildVlans(pugi::xml_node section);
    void buildEthernetLinks(pugi::xml_node section);
    void buildIpdus(pugi::xml_node section);
    void buildGptpDomains(pugi::xml_node section);
    void bindGptpDomains(const Sections&);
    void joinGptpMulticastGroups(const Sections&);
    void buildEthernetFrames(pugi::xml_node section);
    void buildUdpDatagrams(pugi::xml_node section);
    void buildCapturedStreams(pugi::xml_node section);
    void completeCapturedStreams(const Sections&);
    void buildFrerTables(pugi::xml_node section);
    void resolveStreamFilters(const Sections&);
    void createUdpTransmitTasks(const Sections&);
    void buildActions(pugi::xml_node section);
    void buildCanBuses(pugi::xml_node section);
    void buildLinBuses(pugi::xml_node section);
    void buildFlexRayBuses(pugi::xml_node section);
    void buildCanBusFrames(pugi::xml_node section);
    void buildLinBusFrames(pugi::xml_node section);
    void buildFlexRayFrames(pugi::xml_node section);
    // The port through which a target of a bus flow receives; fails with the bus kind's
    // message when the target has none on the flow's bus.
    BusPort& receivingPort(const Component& target, const BusFrameFlow& flow) const;
    BusInterfaceModule& busInterface(const Component& device, const BusFrameFlow& flow) const;
    void createBusFlowTasks(const BusFrameFlow& flow);
    void addBusFlowRoutes(const BusFrameFlow& flow);
    void addFlexRayFlowRoutes(const FlexRayFrameFlow& flow);
    void acceptAtTargets(const BusFrameFlow& flow);
    void completeIpduManager(const Sections&);
    void fillEthernetFlowRegistry(const Sections&);
    void createIpduTransmitTasks(const Sections&);
    void resolveEthernetFlows(const Sections&);
    void addIpduRoutes(const Sections&);
    void addDevice(std::unique_ptr<Device> device, std::vector<Component*>& registry);
    void attachPortSampler(TimeSampler& sampler) override;
    void attachIpduSampler(TimeSampler& sampler) override;

    std::string topologyFileName_;
    // What the devices' ports make their egress interfaces with.
    TsnEgressInterfaceFactory egressInterfaces_;
    ActiveResourceList activeResources_;
    // The IPDUs outlive the frames and queues that hold copies of them.
    IpduManager ipdus_;
    // Its datagram pool outlives the frames, queues and fragment groups that hold datagrams.
    UdpFlowManager udpFlows_;
    // Its message pool outlives the frames and queues that hold Syncs.
    GptpDomainManager gptpDomains_;
    // Its payload pools and capture files outlive the frames that replays made.
    StreamFlowManager capturedStreams_;
    FramePool framePool_;
    // Owned devices; released before the registries that name them.
    std::vector<std::unique_ptr<Device>> ownedDevices_;
    std::vector<Device*> devices_;
    std::vector<EndDevice*> endDevices_;
    std::vector<Switch*> switches_;
    VlanManager vlans_;
    EthernetLinkManager links_;
    EthernetFrameFlowManager ethernetFrames_;
    // The bus ports of the hosts live with the buses; the pools of the buses hold IPDU copies.
    CanBusManager canBuses_;
    LinBusManager linBuses_;
    FlexRayBusManager flexRayBuses_;
    CanFrameFlowManager canFrames_;
    FlexRayFrameFlowManager flexRayFrames_;
    LinFrameFlowManager linFrames_;
    // One per end device, in the same order; released before the devices.
    std::vector<std::unique_ptr<CommunicationStack>> stacks_;
    // Radio ports, links and their transport modules; released before the stacks.
    NewRadioNetwork newRadio_;
    // Released before the devices, whose ports they serve.
    StreamServicesManager streamServices_;
    TimerSet timers_;
    Registries registries_;
    // Their tasks name links by text and look them up only when they fire.
    ActionsManager actions_;
};

}  // namespace netsim
