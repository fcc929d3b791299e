#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/FramePreemptionStatusTable.h"
#include "simulator/ethernet/MacAddress.h"
#include "simulator/kernel/Name.h"
#include "simulator/xml/AttributeSpec.h"

namespace netsim {

class Device;
class EthernetEgressInterface;
class EthernetFrame;
class EthernetIngressInterface;
class EthernetLink;
class EthernetPort;
class FrameStatistics;
class PortStreamServices;
class PtpFrameHandler;
class RandomGenerator;

// The attributes of an EthernetPort element as text, empty where not given; the port checks
// them when it is built, in its fixed order.
struct EthernetPortSpec {
    std::optional<std::string> name, portNumber, speed, macAddress, queueCount, schedulingPolicy, srClassCount,
        bandwidthFraction, trafficClassTable, fpActive, fpst;
    // End-device ports.
    std::optional<std::string> mtu, ipAddress, captureFile, delayFile;
    // Switch ports.
    std::optional<std::string> priority, priorityMode, trafficClassLimit, ingressDelay;

    // What each kind of port accepts; anything else ends in the shared rejection.
    static const AttributeTable<EthernetPortSpec>& endDevicePortAttributes();
    static const AttributeTable<EthernetPortSpec>& switchPortAttributes();
};

// What every port kind takes from its element before the port exists, checked.
struct EthernetPortSettings {
    std::string name;
    uint16_t portNumber = 0;
    uint64_t bitSpeed = 0;
    MacAddress macAddress;
    unsigned queueCount = 0;
    bool preemptionActive = false;
    FramePreemptionStatusTable preemptionStatus;
};

// Makes a port's egress interface, the kind its "schedulingPolicy" names. The port itself knows
// only what every kind shares; the shapers build on Ethernet, so the model assembly hands the
// devices a factory that knows them all.
class EgressInterfaceFactory {
public:
    virtual ~EgressInterfaceFactory() = default;
    // Called once the port has its queue count and preemption setting; checks the kind's own
    // attributes and child elements (gate control lists) with their messages.
    virtual std::unique_ptr<EthernetEgressInterface> create(EthernetPort& port, const EthernetPortSpec& spec,
                                                            pugi::xml_node element,
                                                            const std::string& topologyFileName) const = 0;
};

// An Ethernet port of a device. It owns its egress interface ("EI") and ingress interface
// ("II"); the link attaches to it.
class EthernetPort : public SubComponent {
public:
    static constexpr uint64_t kDefaultBitSpeed = 100'000'000;

    ~EthernetPort() override;

    // The bit-speed rule of every port kind: decimal digits, within range, not zero; an empty
    // text keeps the default. Ethernet ports then also require one of their four speeds.
    static uint64_t extractBitSpeed(const std::string& text, uint64_t defaultSpeed = kDefaultBitSpeed);

    // Checks the attributes every port kind shares, in their fixed order, and draws the MAC
    // address when none is given. The egress interface, the traffic class table and the child
    // elements come once the port exists (readInterfaces).
    static EthernetPortSettings readSettings(const EthernetPortSpec& spec, const std::string& topologyFileName,
                                             RandomGenerator& random);

    Device& device() const { return device_; }
    uint16_t portNumber() const { return portNumber_; }
    uint64_t bitSpeed() const { return bitSpeed_; }
    // Only auto-negotiation changes the speed after the port is built.
    void setBitSpeed(uint64_t bitsPerSecond) { bitSpeed_ = bitsPerSecond; }
    uint64_t configuredBitSpeed() const { return configuredBitSpeed_; }
    uint16_t mtu() const { return mtu_; }
    const MacAddress& macAddress() const { return mac_; }
    unsigned queueCount() const { return queueCount_; }
    bool framePreemptionActive() const { return preemptionActive_; }

    EthernetEgressInterface& egressInterface() const { return *egress_; }
    EthernetIngressInterface& ingressInterface() const { return *ingress_; }
    EthernetLink* link() const { return link_; }
    bool isConnected() const { return link_ != nullptr; }
    void setLink(EthernetLink* link) { link_ = link; }
    // A link cut during the run leaves the port sending into nothing. Unlike a port that never
    // had a link, a switch still forwards to it, so the frames the cut loses show as drops of
    // its transmitter.
    void loseLink() {
        link_ = nullptr;
        lostLink_ = true;
    }
    bool lostLink() const { return lostLink_; }
    // The port at the other end of the link, or none.
    EthernetPort* partnerPort() const;

    // What the stream services do at this port; none unless its device configures them (not
    // owned).
    PortStreamServices* streamServices() const { return streamServices_; }
    void setStreamServices(PortStreamServices* services) { streamServices_ = services; }
    // The port's time synchronisation; none when no gPTP domain names the port.
    PtpFrameHandler* ptpFrameHandler() const { return ptpFrameHandler_; }
    void setPtpFrameHandler(PtpFrameHandler* handler) { ptpFrameHandler_ = handler; }

    // The type texts of the packet counters configured under the port's EgressInterface and
    // IngressInterface elements, in element order, as written.
    const std::vector<std::string>& egressPacketCounterTypes() const { return egressCounterTypes_; }
    const std::vector<std::string>& ingressPacketCounterTypes() const { return ingressCounterTypes_; }

    virtual bool isSwitchPort() const { return false; }
    // A frame sent by this port has left the transmitter.
    virtual void frameTransmitted(EthernetFrame&) {}

protected:
    // Only stores the settings; each kind's build() goes on with readInterfaces.
    EthernetPort(Device& device, const EthernetPortSettings& settings);

    // The checks after the shared attributes, in order: the egress interface of the kind
    // "schedulingPolicy" names, its traffic class table, the child elements. Each kind calls it
    // right after construction, before it reads its own attributes and builds its ingress
    // interface.
    void readInterfaces(pugi::xml_node element, const EthernetPortSpec& spec, const EthernetPortSettings& settings,
                        const std::string& topologyFileName, const EgressInterfaceFactory& egressInterfaces);

    Device& device_;
    uint16_t portNumber_;
    uint64_t bitSpeed_;
    uint64_t configuredBitSpeed_;
    uint16_t mtu_ = 1500;
    MacAddress mac_;
    unsigned queueCount_;
    bool preemptionActive_;
    std::unique_ptr<EthernetEgressInterface> egress_;
    std::unique_ptr<EthernetIngressInterface> ingress_;
    EthernetLink* link_ = nullptr;
    PortStreamServices* streamServices_ = nullptr;
    PtpFrameHandler* ptpFrameHandler_ = nullptr;
    bool lostLink_ = false;
    std::vector<std::string> egressCounterTypes_;
    std::vector<std::string> ingressCounterTypes_;

private:
    void readChildElements(pugi::xml_node element, const std::string& topologyFileName);
    std::string readPacketCounterType(pugi::xml_node counter, const std::string& topologyFileName) const;
};

// A port of an end device: adds the MTU, the IP address, the capture file it replays and the
// frames it has sent.
class EthernetEndDevicePort final : public EthernetPort {
public:
    // Reads the port from its element: the shared attributes, the interfaces, then the
    // end-device attributes.
    static std::unique_ptr<EthernetEndDevicePort> build(Device& device, pugi::xml_node element,
                                                        const std::string& topologyFileName,
                                                        const EgressInterfaceFactory& egressInterfaces);
    ~EthernetEndDevicePort() override;

    const std::string& ipAddressText() const { return ipAddress_; }
    // The capture file named by the element, as written; empty when the port replays nothing.
    // The model resolves it and gives the port its replay.
    const std::string& captureFile() const { return captureFile_; }
    void frameTransmitted(EthernetFrame&) override;
    FrameStatistics& frameStatistics() { return *statistics_; }

private:
    EthernetEndDevicePort(Device& device, const EthernetPortSettings& settings);
    void readEndDeviceAttributes(const EthernetPortSpec& spec, const std::string& topologyFileName);
    void buildIngress();

    std::string ipAddress_;
    std::string captureFile_;
    std::unique_ptr<FrameStatistics> statistics_;
};

}  // namespace netsim
