/*
 * Declares the pooled payload of a replayed camera frame, which records only a byte count and
 * reports eight bits per byte as its size. Only the pool's recycler can construct one, and
 * destroy() hands it back to the pool that made it rather than freeing it.
 */
#pragma once

#include <cstdint>

#include "simulator/capture/PayloadPool.h"
#include "simulator/ethernet/EthernetFrame.h"

namespace netsim {

// The payload of a replayed camera frame (EtherType 0x88B5): opaque bytes, counted only.
class CameraVideoFrame final : public EthernetFramePayload {
public:
    static constexpr uint16_t kEtherType = 0x88B5;

    uint32_t byteCount() const { return bytes_; }
    void setByteCount(uint32_t bytes) { bytes_ = bytes; }

    // Widened to 64 bits before multiplying: 1500 bytes give 12000 bits.
    uint64_t sizeInBits() const override { return 8ULL * bytes_; }
    const char* displayName() const override { return "Unknown Frame"; }
    PayloadKind kind() const override { return PayloadKind::CameraVideo; }

protected:
    void destroy() override { pool_.giveBack(this); }

private:
    friend class Recycler<CameraVideoFrame>;
    // Private and reached through the friend Recycler, so every instance belongs to a pool.
    explicit CameraVideoFrame(PayloadPool<CameraVideoFrame>& pool) : pool_(pool) {}

    PayloadPool<CameraVideoFrame>& pool_;
    uint32_t bytes_ = 0;
};

}  // namespace netsim
