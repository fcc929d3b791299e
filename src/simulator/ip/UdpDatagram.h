#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/PduPayload.h"
#include "simulator/ip/IPv4Header.h"
#include "simulator/kernel/Counted.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class DatagramPool;
class EthernetFlow;

// A UDP datagram of a flow (a UDP flow, or a captured stream that replays it), numbered per run. All IPv4 datagrams that carry it (the whole
// datagram, or each of its fragments) and every frame copy of those share it by counted
// reference, so a fragment group may keep it after the frame of its first fragment is gone.
class UdpDatagram final : public SampledObject, public Counted<UdpDatagram> {
public:
    UdpDatagram(const UdpDatagram&) = delete;
    UdpDatagram& operator=(const UdpDatagram&) = delete;
    ~UdpDatagram() override;

    const EthernetFlow& flow() const { return *flow_; }
    uint64_t number() const { return number_; }
    const UdpHeader& header() const { return header_; }
    // What the datagram carries, by counted reference: the PDU copy (an IPDU) of a simulated
    // datagram, the PTP message of a replayed one sent to port 319 or 320; none for other
    // replayed payloads. Its kind tells which.
    EthernetFramePayload* payload() const { return payload_; }
    // The carried PDU copy; none when the datagram carries something else.
    PduPayload* pdu() const {
        return payload_ != nullptr && payload_->isIpdu() ? static_cast<PduPayload*>(payload_) : nullptr;
    }

    // Sampled where the datagram starts its way: its flow and its number.
    const std::string& flowName() const override;
    uint64_t instanceIdentity() const override { return number_; }
    // It starts on its flow's source device, under any of that device's names.
    bool hasPassed(const std::string& samplingPoint) const override;

private:
    friend class DatagramPool;
    friend class Recycler<UdpDatagram>;
    friend class Counted<UdpDatagram>;
    explicit UdpDatagram(DatagramPool& pool) : pool_(&pool) {}
    void lastReleased();

    const EthernetFlow* flow_ = nullptr;
    uint64_t number_ = 0;
    UdpHeader header_;
    EthernetFramePayload* payload_ = nullptr;
    DatagramPool* pool_;
};

// An IPv4 datagram as the engine simulates it: the header and, as payload, either its whole
// UDP datagram or one fragment of it (a byte count of the datagram it refers to).
class IPv4Datagram final : public EthernetFramePayload {
public:
    // Total Length, Protocol, DSCP, Identification, MF and Fragment Offset as given; the
    // protocol must be UDP (17) or the experimental value 253.
    void set(uint32_t totalLength, uint8_t protocol, uint32_t dscp, uint16_t identification, bool mf,
             uint32_t fragmentOffset, UdpDatagram* datagram);
    // A captured header as it was read (its values already checked); the UDP datagram, if the
    // datagram starts one.
    void set(const IPv4Header& header, UdpDatagram* datagram);

    uint64_t sizeInBits() const override { return 8ULL * header_.totalLength(); }
    const char* displayName() const override { return "IPv4 Datagram"; }
    const char* shortName() const { return "IPv4"; }
    PayloadKind kind() const override { return PayloadKind::IPv4Datagram; }

    const IPv4Header& header() const { return header_; }
    uint16_t totalLength() const { return header_.totalLength(); }
    uint8_t protocol() const { return header_.protocol(); }
    uint8_t dscp() const { return header_.dscp(); }
    uint16_t fragmentOffset() const { return header_.fragmentOffset(); }
    uint16_t identification() const { return header_.identification(); }
    bool mf() const { return header_.mf(); }
    // A captured datagram is given its flow's priority; the checksum is left as it was.
    void setDscp(uint32_t priority) { header_.setDscp(priority); }

    // The UDP datagram this datagram carries whole or a fragment of.
    UdpDatagram* datagram() const { return datagram_; }
    bool isFragment() const { return header_.mf() || header_.fragmentOffset() != 0; }
    // Bytes of UDP datagram carried here: all of it, or this fragment's share.
    uint32_t payloadBytes() const { return header_.totalLength() - IPv4Header::kBytes; }

protected:
    void destroy() override;

private:
    friend class DatagramPool;
    friend class Recycler<IPv4Datagram>;
    explicit IPv4Datagram(DatagramPool& pool) : pool_(&pool) {}
    void carry(UdpDatagram* datagram);

    IPv4Header header_;
    UdpDatagram* datagram_ = nullptr;
    DatagramPool* pool_;
};

// Makes and recycles UDP and IPv4 datagrams. A recycled object keeps its storage, so a run in
// steady state allocates no datagrams. The pool must outlive every frame, queue and fragment
// group that may hold one.
class DatagramPool {
public:
    DatagramPool() = default;
    DatagramPool(const DatagramPool&) = delete;
    DatagramPool& operator=(const DatagramPool&) = delete;
    ~DatagramPool();

    // A datagram of the flow carrying the PDU copy, with the given number and UDP length.
    UdpDatagram* createUdpDatagram(const EthernetFlow& flow, uint64_t number, PduPayload& copy, uint32_t length);
    // A replayed datagram of the stream: the captured header and what the engine read of its
    // payload (none when it reads nothing of it).
    UdpDatagram* createUdpDatagram(const EthernetFlow& flow, uint64_t number, const UdpHeader& header,
                                   EthernetFramePayload* payload = nullptr);
    // Unreferenced until a frame takes it.
    IPv4Datagram* createIPv4Datagram();

    std::size_t createdCount() const { return udp_.createdCount() + ipv4_.createdCount(); }
    std::size_t freeCount() const { return udp_.waitingCount() + ipv4_.waitingCount(); }

private:
    friend class UdpDatagram;
    friend class IPv4Datagram;
    void giveBack(UdpDatagram* datagram);
    void giveBack(IPv4Datagram* datagram);

    Recycler<UdpDatagram> udp_;
    Recycler<IPv4Datagram> ipv4_;
};

}  // namespace netsim
