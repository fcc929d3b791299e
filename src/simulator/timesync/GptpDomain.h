#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/MacAddress.h"
#include "simulator/timesync/PtpInstance.h"
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim {

class Device;
class EndDevice;
class EthernetPort;
class FramePool;
class PtpPortBinding;
class Switch;
class LocalClockUpdateTimeTask;
class ISimulationPersistence;

// One gPTP domain of a GPTPDomain element: its grandmaster, how often the grandmaster's clock
// ticks, how its Sync frames are tagged, and its time-aware systems in element order.
class GptpDomain {
public:
    static constexpr uint8_t kDomainNumber = 0;
    static constexpr double kDefaultSyncPeriod = 0.01;
    // Where gPTP sends its messages, and the group address of the domain's IPv4 multicast
    // address 224.0.1.129 (+ the domain number), whose record the switches' tables hold.
    static const MacAddress kSyncDestination;
    static const MacAddress kMulticastAddress;
    // The fixed colour code of the Sync frames' jobs.
    static constexpr int32_t kSyncColour = 2;

    GptpDomain() = default;
    GptpDomain(const GptpDomain&) = delete;
    GptpDomain& operator=(const GptpDomain&) = delete;
    ~GptpDomain();

    const std::string& name() const { return name_; }
    const std::string& grandMaster() const { return grandMaster_; }
    // Zero: the grandmaster never ticks and no Sync is sent.
    double syncPeriod() const { return syncPeriod_; }
    uint16_t vlanId() const { return vlanId_; }
    const std::optional<uint32_t>& vlanPriority() const { return vlanPriority_; }
    bool vlanTag() const { return vlanTag_; }
    const std::vector<std::unique_ptr<PtpInstance>>& instances() const { return instances_; }

private:
    friend class GptpDomainManager;

    std::string name_;
    std::string grandMaster_;
    double syncPeriod_ = kDefaultSyncPeriod;
    uint16_t vlanId_ = 1;
    std::optional<uint32_t> vlanPriority_;
    bool vlanTag_ = false;
    std::vector<std::unique_ptr<PtpInstance>> instances_;
    // The device-side glue of each port, in instance and port order; the grandmaster's clock
    // ticks; the clocks of the end devices it synchronises.
    std::vector<std::unique_ptr<PtpPortBinding>> bindings_;
    std::vector<std::unique_ptr<LocalClockUpdateTimeTask>> ticks_;
    std::vector<std::unique_ptr<SlaveClock>> clocks_;
};

// Builds the domains of the "GPTPDomains" section and ties them to the devices once every
// section is read. It owns the message pool, which must outlive every frame that may hold a
// Sync: the model declares it before its frame pool.
class GptpDomainManager {
public:
    // The model's lookups; each fails with its own message when nothing is found.
    struct Lookups {
        std::function<EndDevice&(const std::string&)> findEndDevice;
        std::function<Switch&(const std::string&)> findSwitch;
    };

    GptpDomainManager();
    GptpDomainManager(const GptpDomainManager&) = delete;
    GptpDomainManager& operator=(const GptpDomainManager&) = delete;
    ~GptpDomainManager();

    void createDomains(pugi::xml_node section, const std::string& topologyFileName);

    // First completion pass: finds each instance's device and binds its ports to the device's
    // ports both ways, with the neighbour rate ratio and propagation delay of their links;
    // refuses roles that would relay Syncs around a cycle.
    void bindDevices(const Lookups& lookups, FramePool& frames, ISimulationPersistence& messages);
    // Second completion pass: every switch instance's ports that are not disabled join the
    // domain's multicast record of their switch.
    void joinMulticastGroups();

    const std::vector<std::unique_ptr<GptpDomain>>& domains() const { return domains_; }
    PtpMessagePool& messagePool() { return pool_; }
    bool empty() const { return domains_.empty(); }

private:
    struct InstanceDevice {
        PtpInstance* instance;
        Device* device;
    };

    void readDomain(pugi::xml_node element, const std::string& topologyFileName);
    void refuseRelayCycles(const GptpDomain& domain) const;

    std::string topologyFileName_;
    PtpMessagePool pool_;
    std::vector<std::unique_ptr<GptpDomain>> domains_;
    std::vector<InstanceDevice> devices_;
};

}  // namespace netsim
