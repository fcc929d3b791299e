/*
 * Finds the PTP payload an Ethernet frame carries and hands pooled payloads back to their pool
 * instead of freeing them.
 */
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim {

PtpMessagePayload* ptpMessageOf(const EthernetFrame& frame) {
    if (frame.etherType() != PtpMessage::kEtherType) return nullptr;
    // The first Payload-kind field decides: a payload of any other kind gives null.
    for (std::size_t i = 0; i < frame.fieldCount(); ++i) {
        const EthernetFrameField& field = frame.field(i);
        if (field.kind == FieldKind::Payload)
            return field.payload != nullptr && field.payload->kind() == PayloadKind::PtpMessage
                       ? static_cast<PtpMessagePayload*>(field.payload)
                       : nullptr;
    }
    return nullptr;
}

// Returns the payload to the pool that created it.
void PtpMessagePayload::destroy() { pool_->payloads_.giveBack(*this); }

// Reuses a waiting payload when there is one, then copies the message into it.
PtpMessagePayload* PtpMessagePool::create(const PtpMessage& message) {
    PtpMessagePayload& payload = payloads_.take(*this);
    payload.message_ = message;
    return &payload;
}

}  // namespace netsim
