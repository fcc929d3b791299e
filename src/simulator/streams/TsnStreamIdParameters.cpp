/*
 * Implements matching for the VLAN-based and flow identification functions. init fills an
 * automatic entry from its flow only once. The Null and Source MAC variants compare their own
 * address against one frame address and then share matchVlan. The flow variant compares the
 * frame's flow name with the handle.
 */
#include "simulator/streams/TsnStreamIdParameters.h"

#include "common/Exception.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/TsnStreamIdParameters";
}

void VlanStreamIdentificationParameters::init(const FlowIdentity& flow) {
    // A nonzero address means the entry is already filled, so later calls keep the values taken
    // from the first flow.
    if (address_.value() != 0) return;
    address_ = addressOf(flow);
    taggedMode_ = flow.taggedMode;
    vid_ = flow.vid;
}

bool VlanStreamIdentificationParameters::matchVlan(const IdentifiedFrame& frame, uint16_t vid,
                                                   const char* illegalModeMessage) const {
    // An entry VID of 0 accepts any VID. For example, an entry VID of 10 against a frame VID of 20
    // fails here, before the tagged mode is looked at.
    if (vid_ != 0 && vid != vid_) return false;
    switch (taggedMode_) {
        case kTaggedOnly: return frame.tagged;
        case kPriorityTagged: return !frame.tagged || frame.tagVid == 0;
        case kAllFrames: return true;
        // A tagged mode outside 0..2 throws with the message of the calling function's own
        // variable.
        default: throw Exception(kFile, "TsnStreamIdParameters::match", 0, "%s", illegalModeMessage);
    }
}

bool NullStreamIdentificationParameters::match(const IdentifiedFrame& frame, uint16_t vid, const std::string&) const {
    return frame.destination == address_.value() &&
           matchVlan(frame, vid, "variable tsnCpeNullDownTagged has been assigned an illegal value");
}

bool SourceMacAndVlanStreamIdentificationParameters::match(const IdentifiedFrame& frame, uint16_t vid,
                                                           const std::string&) const {
    return frame.source == address_.value() &&
           matchVlan(frame, vid, "variable oTsnCpeSmacVlanDownTagged has been assigned an illegal value");
}

bool OrvoFlowIdentificationParameters::match(const IdentifiedFrame& frame, uint16_t,
                                             const std::string& streamHandle) const {
    // A frame with no flow name never matches a non-empty handle.
    return streamHandle.empty() || (frame.flowName != nullptr && *frame.flowName == streamHandle);
}

}  // namespace netsim
