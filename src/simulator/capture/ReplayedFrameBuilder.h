#pragma once

#include <cstdint>
#include <string>

#include "simulator/capture/CameraVideoFrame.h"
#include "simulator/capture/PayloadPool.h"
#include "simulator/capture/ProfinetRTMessage.h"
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim {

class CaptureFrame;
class EthernetFlow;
class EthernetFrame;
class FramePool;
class UdpFlowManager;

// Turns captured frames into frames of the simulated network, with a payload typed by their
// EtherType, and samples what timers follow of them where they start. The payloads come from
// pools and the captured bytes are never copied, so a replay in steady state allocates
// nothing. It must outlive every frame that may hold one of its payloads.
class ReplayedFrameBuilder {
public:
    static constexpr uint16_t kIPv4EtherType = 0x0800;

    // Replayed UDP datagrams are numbered and pooled with those of the UDP flows.
    explicit ReplayedFrameBuilder(UdpFlowManager& udp) : udp_(udp) {}
    ReplayedFrameBuilder(const ReplayedFrameBuilder&) = delete;
    ReplayedFrameBuilder& operator=(const ReplayedFrameBuilder&) = delete;

    // A frame of the flow from the captured frame (read from the named capture file), released
    // at the time. Its addresses are the flow's: the source port's MAC address and the flow's
    // destination; the captured VLAN tag is not kept. By EtherType the payload is an IPv4
    // datagram (0x0800; its DSCP becomes the flow's priority, and the UDP datagram it starts
    // is sampled; a UDP datagram to port 319 or 320 carries the PTP message decoded from its
    // payload), a PROFINET message (0x8892; sampled), a camera video frame (0x88B5; the frame
    // is sampled), a PTP message decoded from the bytes (0x88F7) or an opaque payload of the
    // captured length (anything else). Each typed payload answers its PayloadKind. Bytes that
    // do not make the payload of their EtherType fail with that payload's message.
    EthernetFrame* build(FramePool& frames, const EthernetFlow& flow, const CaptureFrame& captured,
                         const std::string& fileName, double time);

    uint64_t profinetMessageCount() const { return profinetMessages_; }
    const PayloadPool<CameraVideoFrame>& cameraFrames() const { return camera_; }
    const PayloadPool<ProfinetRTMessage>& profinetMessages() const { return profinet_; }
    const PtpMessagePool& ptpMessages() const { return ptp_; }

private:
    UdpFlowManager& udp_;
    PayloadPool<CameraVideoFrame> camera_;
    PayloadPool<ProfinetRTMessage> profinet_;
    PtpMessagePool ptp_;
    uint64_t profinetMessages_ = 0;
};

}  // namespace netsim
