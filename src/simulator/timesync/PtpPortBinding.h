#pragma once

#include <cstdint>

#include "simulator/ethernet/PtpFrameHandler.h"
#include "simulator/timesync/PtpInstance.h"
#include "simulator/timesync/PtpPort.h"

namespace netsim {

class EndDevice;
class EthernetPort;
class FramePool;
class GptpDomain;
class PtpMessagePool;
struct FrameNames;

// Ties a PTP port to the device port of the same name: the device port hands it the time
// stamps and messages of its PTP frames, and it sends its Syncs through the device port's
// egress processing.
class PtpPortBinding final : public PtpFrameHandler, public SyncSender {
public:
    PtpPortBinding(PtpPort& ptpPort, EthernetPort& port, const GptpDomain& domain, FramePool& frames,
                   PtpMessagePool& messages);
    ~PtpPortBinding() override;

    PtpPort& ptpPort() const { return ptpPort_; }
    EthernetPort& port() const { return port_; }

    void transmissionStarted(double time, const EthernetFrame& frame) override;
    // Only a Sync the machines made sets the ingress time stamp: a replayed PTP frame in
    // between would otherwise move it under the Sync that still waits for ingress.
    void receptionStarted(double time, const EthernetFrame& frame) override;
    void receive(double time, const EthernetFrame& frame) override;

    bool canSend() const override;
    PtpMessagePayload* makePayload(const PtpMessage& sync) override;
    void send(double time, PtpMessagePayload* payload) override;

private:
    PtpPort& ptpPort_;
    EthernetPort& port_;
    const GptpDomain& domain_;
    FramePool& frames_;
    PtpMessagePool& messages_;
    const FrameNames& names_;
    int32_t priority_;
};

// The clock of an end device that a gPTP domain synchronises, and the alarms of its
// operating system that follow the corrected rate.
class EndDeviceSlaveClock final : public SlaveClock {
public:
    explicit EndDeviceSlaveClock(EndDevice& device) : device_(device) {}
    double localTime(double time) const override;
    void correctRate(double ratio, double time) override;

private:
    EndDevice& device_;
};

}  // namespace netsim
