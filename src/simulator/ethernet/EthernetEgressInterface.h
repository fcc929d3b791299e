#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/ethernet/TransmissionSelector.h"
#include "simulator/kernel/Name.h"

namespace netsim {

class EthernetFrame;
class EthernetPort;
class EthernetTransmitter;
class TrafficClassQueue;
struct FrameDescriptor;

using TrafficClassTable = std::array<uint8_t, 8>;

// The egress side of an Ethernet port, named "EI": tags frames, maps their priority to a
// traffic class, queues them per class and lets the selector feed the transmitter. Its kinds
// differ in the default table and in what stands between queues and selector.
class EthernetEgressInterface : public SubComponent {
public:
    ~EthernetEgressInterface() override;

    EthernetPort& port() const { return port_; }
    unsigned queueCount() const { return static_cast<unsigned>(queues_.size()); }
    bool hasShapers() const { return hasShapers_; }
    bool preemptionActive() const { return preemptionActive_; }
    TrafficClassQueue& queue(unsigned trafficClass) const { return *queues_[trafficClass]; }
    TransmissionSelector& selector() { return selector_; }
    EthernetTransmitter& transmitter() const { return *transmitter_; }

    const TrafficClassTable& trafficClassTable() const { return table_; }
    void setTrafficClassTable(const TrafficClassTable& table) { table_ = table; }

    // Which priorities are express on a port with frame preemption.
    void setExpressPriorities(const std::array<bool, 8>& express) { express_ = express; }

    // How every frame source hands a frame to the port: checks the priority, sets or removes
    // the VLAN tag, lets the stream services identify, number and encode it, and queues the
    // frame by its priority.
    void transmitRequest(double time, FrameDescriptor& descriptor, bool tagged);
    // Queues without tagging (replayed streams); checks the priority.
    void enqueue(double time, EthernetFrame* frame, uint32_t priority);

protected:
    EthernetEgressInterface(EthernetPort& port, bool preemptionActive, bool hasShapers);

    // Builds n queues and the transmitter; the kinds call it once the count is validated.
    void createQueues(unsigned count);
    // Queue i feeds the selector's input i directly.
    void wireStrictPriority();
    void connectSelector(std::vector<EthTxUpstreamPipelineElement*> inputs);
    // The queueing step of both ways in, once the priority is known to be below 8.
    void queueFrame(double time, EthernetFrame* frame, uint32_t priority);

    EthernetPort& port_;
    bool preemptionActive_;
    bool hasShapers_;
    std::vector<std::unique_ptr<TrafficClassQueue>> queues_;
    TransmissionSelector selector_;
    std::unique_ptr<EthernetTransmitter> transmitter_;
    TrafficClassTable table_{};
    // Every priority is express until the port's status table says otherwise.
    std::array<bool, 8> express_{true, true, true, true, true, true, true, true};
};

// Strict priority: queues feed the selector directly; 1 to 8 traffic classes.
class EthernetSpsEgressInterface final : public EthernetEgressInterface {
public:
    EthernetSpsEgressInterface(EthernetPort& port, unsigned queueCount, bool preemptionActive);

    // The recommended priority-to-traffic-class mapping of IEEE 802.1Q for n classes; fails
    // outside 1 to 8 classes.
    static TrafficClassTable defaultTrafficClassTable(unsigned queueCount);
};

// The default table of a port with transmission gates (3 to 8 classes): the top n-1
// priorities one to one onto classes 1 to n-1, all others to class 0. Here rather than with
// the gated interface so that every kind's table is checked in one place.
TrafficClassTable timeAwareDefaultTrafficClassTable(unsigned queueCount);

}  // namespace netsim
