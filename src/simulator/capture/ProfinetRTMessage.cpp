/*
 * Fills a pooled PROFINET message with pointers to the captured bytes, the stream's name and its
 * source port, and matches a sampling point against that port's name or its device's name.
 */
#include "simulator/capture/ProfinetRTMessage.h"

#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"

namespace netsim {

void ProfinetRTMessage::set(const uint8_t* bytes, uint32_t length, const std::string& flowName,
                            const EthernetPort& source, uint64_t number) {
    bytes_ = bytes;
    length_ = length;
    flowName_ = &flowName;
    source_ = &source;
    number_ = number;
}

bool ProfinetRTMessage::hasPassed(const std::string& samplingPoint) const {
    return source_->name() == samplingPoint || source_->device().name() == samplingPoint;
}

}  // namespace netsim
