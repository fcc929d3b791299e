/*
 * Builds each replayed frame from a captured one by its EtherType, taking the payload from the UDP
 * manager's datagram pool or from this builder's own pools, and samples the frame or payload at
 * the source device's start sampling point. Only IPv4 datagrams that carry UDP, PROFINET messages
 * and camera video frames are sampled; PTP and opaque payloads are not. Every frame gets the
 * flow's frame names, its colour code and its addresses, whatever the capture held.
 */
#include "simulator/capture/ReplayedFrameBuilder.h"

#include "simulator/capture/CaptureFrame.h"
#include "simulator/capture/CapturedDatagram.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/flows/EthernetFlow.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/timesync/PtpMessage.h"

namespace netsim {

EthernetFrame* ReplayedFrameBuilder::build(FramePool& frames, const EthernetFlow& flow, const CaptureFrame& captured,
                                           const std::string& fileName, double time) {
    const uint16_t etherType = captured.etherType();
    SamplingPoint& start = flow.sourceDevice().startSamplingPoint();
    const MacAddress& source = flow.sourcePort().macAddress();
    // The flow id doubles as the colour code that marks the frame.
    const int32_t colourCode = static_cast<int32_t>(flow.flowId());
    switch (etherType) {
    case kIPv4EtherType: {
        // Read (and refused) before anything is taken from a pool.
        CapturedDatagram read = CapturedDatagram::read(captured, fileName);
        // The DSCP is written only when it differs from the flow's priority, so a capture that
        // already matches keeps its header as read.
        if (read.header.dscp() != static_cast<uint32_t>(flow.priority())) read.header.setDscp(flow.priority());
        DatagramPool& datagrams = udp_.datagrams();
        UdpDatagram* udp = nullptr;
        // Without UDP the IPv4 datagram carries a null payload; a decoded PTP message is attached
        // only when the UDP datagram carries one.
        if (read.udp)
            udp = datagrams.createUdpDatagram(flow, udp_.takeNextDatagramNumber(), *read.udp,
                                              read.ptp ? ptp_.create(*read.ptp) : nullptr);
        IPv4Datagram* ipv4 = datagrams.createIPv4Datagram();
        ipv4->set(read.header, udp);
        EthernetFrame* frame = frames.create(flow.frameNames(), colourCode, source, flow.destination(), etherType, ipv4);
        // Sampling comes after the frame exists and only for UDP, so an IPv4 datagram without UDP
        // starts no timer.
        if (udp != nullptr) start.sample(*udp, time);
        return frame;
    }
    case ProfinetRTMessage::kEtherType: {
        ProfinetRTMessage* message = profinet_.take();
        // The pre-increment numbers messages from 1, so after three releases the count reads 3 and
        // the last message number is 3.
        message->set(captured.payload(), captured.payloadLength(), flow.name(), flow.sourcePort(),
                     ++profinetMessages_);
        EthernetFrame* frame =
            frames.create(flow.frameNames(), colourCode, source, flow.destination(), etherType, message);
        start.sample(*message, time);
        return frame;
    }
    // A PTP frame decodes its payload bytes directly and starts no timer.
    case PtpMessage::kEtherType: {
        PtpMessagePayload* message =
            ptp_.create(PtpMessage::decode(std::span<const uint8_t>(captured.payload(), captured.payloadLength())));
        return frames.create(flow.frameNames(), colourCode, source, flow.destination(), etherType, message);
    }
    case CameraVideoFrame::kEtherType: {
        CameraVideoFrame* video = camera_.take();
        video->setByteCount(captured.payloadLength());
        EthernetFrame* frame = frames.create(flow.frameNames(), colourCode, source, flow.destination(), etherType, video);
        // Unlike the other typed payloads, the camera case samples the Ethernet frame itself.
        start.sample(*frame, time);
        return frame;
    }
    default:
        // Any other EtherType becomes an opaque payload of 8 bits per captured byte: a 46-byte
        // payload gives 368 bits.
        return frames.create(flow.frameNames(), colourCode, source, flow.destination(), etherType,
                             8ULL * captured.payloadLength());
    }
}

}  // namespace netsim
