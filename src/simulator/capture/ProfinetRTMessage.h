#pragma once

#include <cstdint>
#include <string>

#include "simulator/capture/PayloadPool.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class EthernetPort;

// The payload of a PROFINET real-time frame (EtherType 0x8892): the captured bytes (shared
// with the capture, not copied), the name of the stream that replays them and a message
// number of its own. Timers on the stream follow the message from its source to the device
// that receives it.
class ProfinetRTMessage final : public EthernetFramePayload, public SampledObject {
public:
    static constexpr uint16_t kEtherType = 0x8892;

    // A message of the stream named flowName sent by source, numbered number.
    void set(const uint8_t* bytes, uint32_t length, const std::string& flowName, const EthernetPort& source,
             uint64_t number);

    const uint8_t* bytes() const { return bytes_; }
    uint32_t length() const { return length_; }
    uint64_t number() const { return number_; }

    uint64_t sizeInBits() const override { return 8ULL * length_; }
    const char* displayName() const override { return "PROFINET"; }
    PayloadKind kind() const override { return PayloadKind::ProfinetRT; }
    const SampledObject* sampledObject() const override { return this; }

    const std::string& flowName() const override { return *flowName_; }
    uint64_t instanceIdentity() const override { return number_; }
    // It starts at its source port, under the port's and its device's names.
    bool hasPassed(const std::string& samplingPoint) const override;

protected:
    void destroy() override { pool_.giveBack(this); }

private:
    friend class Recycler<ProfinetRTMessage>;
    explicit ProfinetRTMessage(PayloadPool<ProfinetRTMessage>& pool) : pool_(pool) {}

    PayloadPool<ProfinetRTMessage>& pool_;
    const uint8_t* bytes_ = nullptr;
    uint32_t length_ = 0;
    const std::string* flowName_ = nullptr;
    const EthernetPort* source_ = nullptr;
    uint64_t number_ = 0;
};

}  // namespace netsim
