#pragma once

#include <cstdint>
#include <vector>

#include "simulator/com/CommunicationStack.h"
#include "simulator/com/IpduTable.h"
#include "simulator/ip/FragmentReassembly.h"
#include "simulator/kernel/Task.h"
#include "simulator/os/SoftwareComponent.h"

namespace netsim {

class EthernetFrame;
class SamplingPoint;
class UdpDatagram;
class UdpFlow;

// Ends fragment groups that wait too long for their last fragment: one instant job at every
// whole second of the run. It charges no resource and, unlike the recurring tasks, does not
// switch the samplers off when it stops re-arming.
class DiscardStaleFragmentRecordGroupsTask final : public Task {
public:

    explicit DiscardStaleFragmentRecordGroupsTask(ReassemblyStore& store);
    // The first run at 1 s, once the end time is known; nothing at or after the end time.
    void start();
    int32_t onCommence(double time) override;
    void onTerminate(double time) override;

private:
    void scheduleRun(uint64_t second);

    ReassemblyStore& store_;
    uint64_t second_ = 0;
};

// "EthTp": sends the IPDUs routed to it in UDP datagrams over IPv4, fragmented where the
// flow's port needs it, and reassembles what the device receives. Its start and stop lists
// are the end device's sampling points, where timers on UDP flows sample datagrams.
class EthernetTransportProtocol final : public PduForwardingModule,
                                        private IpStackModule::Protocol {
public:
    static constexpr uint16_t kIPv4EtherType = 0x0800;

    explicit EthernetTransportProtocol(CommunicationStack& stack);
    ~EthernetTransportProtocol() override;

    // Load: this device sends the IPDU in datagrams of that flow.
    void addFlow(const Ipdu& ipdu, const UdpFlow& flow);
    // Once the end time is known.
    void startStaleFragmentTask() { staleTask_.start(); }

    // A frame whose payload is not an IPDU, at the end of its reception job; the frame stays
    // the caller's.
    void receive(double time, const EthernetFrame& frame);
    void sampleSentDatagram(double time, const UdpDatagram& datagram);
    void sampleSentFrame(double time, const EthernetFrame& frame);

    const ReassemblyStore& reassembly() const { return store_; }

protected:
    void send(double time, Ipdu& copy) override;

private:
    void finish(double finalTime) override;
    void sendDatagram(double time, const UdpFlow& flow, UdpDatagram& datagram, uint32_t totalLength,
                      uint16_t identification, bool moreFragments, uint32_t fragmentOffset);

    IpduTable<std::vector<const UdpFlow*>> flows_;  // in flow order
    SamplingPoint& startSamplers_;
    SamplingPoint& stopSamplers_;
    ReassemblyStore store_;
    DiscardStaleFragmentRecordGroupsTask staleTask_;
};

}  // namespace netsim
