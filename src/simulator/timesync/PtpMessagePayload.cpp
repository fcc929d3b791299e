#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim {

PtpMessagePayload* ptpMessageOf(const EthernetFrame& frame) {
    if (frame.etherType() != PtpMessage::kEtherType) return nullptr;
    for (std::size_t i = 0; i < frame.fieldCount(); ++i) {
        const EthernetFrameField& field = frame.field(i);
        if (field.kind == FieldKind::Payload)
            return field.payload != nullptr && field.payload->kind() == PayloadKind::PtpMessage
                       ? static_cast<PtpMessagePayload*>(field.payload)
                       : nullptr;
    }
    return nullptr;
}

void PtpMessagePayload::destroy() { pool_->free_.push_back(this); }

PtpMessagePayload* PtpMessagePool::create(const PtpMessage& message) {
    PtpMessagePayload* payload;
    if (free_.empty()) {
        owned_.push_back(std::unique_ptr<PtpMessagePayload>(new PtpMessagePayload()));
        payload = owned_.back().get();
        payload->pool_ = this;
    } else {
        payload = free_.back();
        free_.pop_back();
    }
    payload->message_ = message;
    return payload;
}

}  // namespace netsim
