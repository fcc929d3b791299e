#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/timesync/PtpMessage.h"

namespace netsim {

class PtpMessagePool;

// A PTP message as the payload of an Ethernet frame (EtherType 0x88F7). Frame copies share it
// by counted reference, so a correction written while its frame is on the wire is what the
// receiver reads.
class PtpMessagePayload final : public EthernetFramePayload {
public:
    PtpMessagePayload(const PtpMessagePayload&) = delete;
    PtpMessagePayload& operator=(const PtpMessagePayload&) = delete;

    PtpMessage& message() { return message_; }
    const PtpMessage& message() const { return message_; }

    uint64_t sizeInBits() const override { return message_.sizeInBits(); }
    const char* displayName() const override { return message_.displayName(); }
    PayloadKind kind() const override { return PayloadKind::PtpMessage; }

protected:
    void destroy() override;

private:
    friend class PtpMessagePool;
    friend class Recycler<PtpMessagePayload>;
    explicit PtpMessagePayload(PtpMessagePool& pool) : pool_(&pool) {}

    PtpMessage message_;
    PtpMessagePool* pool_;
};

// The PTP message a frame carries: a frame of EtherType 0x88F7 whose payload is a message;
// none for any other frame (also for a PTP frame whose payload could not be decoded).
PtpMessagePayload* ptpMessageOf(const EthernetFrame& frame);

// Makes and recycles message payloads, so a run in steady state allocates none. It must
// outlive every frame that may hold one of its payloads.
class PtpMessagePool {
public:
    PtpMessagePool() = default;
    PtpMessagePool(const PtpMessagePool&) = delete;
    PtpMessagePool& operator=(const PtpMessagePool&) = delete;

    // Unreferenced until a frame takes it.
    PtpMessagePayload* create(const PtpMessage& message);

    std::size_t createdCount() const { return payloads_.createdCount(); }
    std::size_t freeCount() const { return payloads_.waitingCount(); }

private:
    friend class PtpMessagePayload;

    Recycler<PtpMessagePayload> payloads_;
};

}  // namespace netsim
