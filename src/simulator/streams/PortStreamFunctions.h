#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "simulator/ethernet/PortStreamServices.h"
#include "simulator/streams/FrerCounter.h"
#include "simulator/streams/SequenceRecoveryFunction.h"
#include "simulator/streams/StreamIdentificationList.h"
#include "simulator/streams/StreamSet.h"

namespace netsim {

class EthernetPort;
class StreamFilterInstanceTable;

// A port side's sequence generation: the next number for every frame that passes, whatever
// its stream, from 1 on and from 65535 back to 0.
class SequenceGenerator {
public:
    uint16_t next() { return next_++; }

private:
    uint16_t next_ = 1;
};

// The stream services of one port, set up when its device boots from the device's tables:
// three identification lists, the streams it decodes and encodes, sequence generation and
// recovery on either side, the port's counters, and the device's stream filters.
class PortStreamFunctions final : public PortStreamServices {
public:
    // The filters are the device's; none where the device has none.
    PortStreamFunctions(EthernetPort& port, StreamFilterInstanceTable* filters);
    ~PortStreamFunctions() override;

    EthernetPort& port() const { return port_; }
    FrerCounterSet& counters() { return counters_; }
    StreamIdentificationList& egressIdentification() { return egress_; }
    StreamIdentificationList& identificationBeforeRecovery() { return beforeRecovery_; }
    StreamIdentificationList& identificationAfterRecovery() { return afterRecovery_; }
    StreamSet& decodedStreams() { return decoded_; }
    StreamSet& encodedStreams() { return encoded_; }
    void generateOnIngress() { ingressGenerator_.emplace(); }
    void generateOnEgress() { egressGenerator_.emplace(); }
    // The recovery function of the ingress (input) or egress side, made on first request with
    // the states it keeps: the port's own, or those an end device shares among its ports.
    SequenceRecoveryFunction& recoveryFunction(bool ingress, RecoveryStates* shared = nullptr);
    SequenceRecoveryFunction* existingRecoveryFunction(bool ingress) const {
        return (ingress ? ingressRecovery_ : egressRecovery_).get();
    }
    // The VLAN an end device's port offers to identification for an untagged frame.
    void setUntaggedVid(uint16_t vid) { untaggedVid_ = vid; }

    Verdict switchIngress(double time, FrameDescriptor& descriptor) override;
    Verdict hostIngress(double time, EthernetFrame& frame) override;
    Verdict recoverAtOutput(double time, const FrameDescriptor& descriptor) override;
    void egress(double time, FrameDescriptor& descriptor) override;

private:
    // The sequence number of the frame's redundancy tag, taken off, when the port decodes
    // the stream; none otherwise (the tag, if any, stays).
    std::optional<uint16_t> decode(EthernetFrame& frame, const FrameNames* stream);

    EthernetPort& port_;
    StreamFilterInstanceTable* filters_;
    FrerCounterSet counters_;
    StreamIdentificationList egress_;
    StreamIdentificationList beforeRecovery_;
    StreamIdentificationList afterRecovery_;
    StreamSet decoded_;
    StreamSet encoded_;
    std::optional<SequenceGenerator> ingressGenerator_;
    std::optional<SequenceGenerator> egressGenerator_;
    RecoveryStates ownStates_;
    std::unique_ptr<SequenceRecoveryFunction> ingressRecovery_;
    std::unique_ptr<SequenceRecoveryFunction> egressRecovery_;
    uint16_t untaggedVid_ = 1;
};

}  // namespace netsim
