/*
 * Runs one port's stream functions on each frame in a fixed order. On a switch's input the frame
 * is identified before recovery, its tag is taken off when the stream is decoded, it may get a
 * fresh number, and it is identified again and filtered. The number and stream then ride in the
 * frame descriptor to the output, where recoverAtOutput may discard the copy and egress may
 * renumber and encode it. An end device's input identifies, decodes, recovers and filters in one
 * pass on the bare frame. Recovery functions are made on first request and keep their states
 * across frames.
 */
#include "simulator/streams/PortStreamFunctions.h"

#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetIngressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/streams/StreamFilter.h"

namespace netsim {

PortStreamFunctions::PortStreamFunctions(EthernetPort& port, StreamFilterInstanceTable* filters)
    : port_(port),
      filters_(filters),
      counters_(port.name()),
      egress_(counters_, StreamIdentificationList::Direction::Output),
      beforeRecovery_(counters_, StreamIdentificationList::Direction::Input),
      afterRecovery_(counters_, StreamIdentificationList::Direction::Input) {}

PortStreamFunctions::~PortStreamFunctions() = default;

SequenceRecoveryFunction& PortStreamFunctions::recoveryFunction(bool ingress, RecoveryStates* shared) {
    // A reference to the member itself, so the assignment below fills the chosen side's slot.
    std::unique_ptr<SequenceRecoveryFunction>& function = ingress ? ingressRecovery_ : egressRecovery_;
    if (!function) {
        // The function is constructed under the interface of its side, ingress or egress.
        const Component& side = ingress ? static_cast<const Component&>(port_.ingressInterface())
                                        : static_cast<const Component&>(port_.egressInterface());
        // The choice of states is fixed at the first request; later calls with a different shared
        // pointer return this same function.
        function = std::make_unique<SequenceRecoveryFunction>(side, counters_, shared != nullptr ? *shared : ownStates_);
    }
    return *function;
}

std::optional<uint16_t> PortStreamFunctions::decode(EthernetFrame& frame, const FrameNames* stream) {
    if (stream == nullptr || !decoded_.contains(*stream)) return std::nullopt;
    return frame.removeRedundancyTag();
}

// A recovery function on a switch port's input side is never consulted.
PortStreamServices::Verdict PortStreamFunctions::switchIngress(double time, FrameDescriptor& descriptor) {
    EthernetFrame& frame = *descriptor.frame;
    const FrameNames* before = beforeRecovery_.identify(time, frame, descriptor.vid);
    descriptor.sequenceNumber = decode(frame, before);
    // A generating side overwrites the decoded number, so it renumbers even frames that arrived
    // tagged.
    if (ingressGenerator_) descriptor.sequenceNumber = ingressGenerator_->next();
    const FrameNames* after = afterRecovery_.identify(time, frame, descriptor.vid);
    // Filtering uses only the identity after recovery, but the descriptor falls back to the
    // earlier match so output recovery and encoding still see a stream.
    descriptor.stream = after != nullptr ? after : before;
    if (after != nullptr && filters_ != nullptr &&
        filters_->filter(time, frame.length(), *after, static_cast<uint32_t>(descriptor.priority)))
        return Verdict::Filtered;
    return Verdict::Pass;
}

// An end device offers the VLAN a switch would: the tag's when it is not 0, else the port's.
PortStreamServices::Verdict PortStreamFunctions::hostIngress(double time, EthernetFrame& frame) {
    // Example: a frame tagged with VID 0 and an untagged frame are both identified under
    // untaggedVid_, which is 1 unless set.
    uint16_t vid = frame.isTagged() ? frame.vid() : 0;
    if (vid == 0) vid = untaggedVid_;
    const FrameNames* before = beforeRecovery_.identify(time, frame, vid);
    std::optional<uint16_t> sequenceNumber = decode(frame, before);
    // Recovery runs only on frames identified before recovery; an unmatched frame, or a port with
    // no ingress recovery, goes straight to the second identification. The filter below uses
    // priority 0.
    if (before != nullptr && ingressRecovery_ && !ingressRecovery_->recover(time, frame, *before, sequenceNumber))
        return Verdict::Discarded;
    const FrameNames* after = afterRecovery_.identify(time, frame, vid);
    if (after != nullptr && filters_ != nullptr && filters_->filter(time, frame.length(), *after, 0))
        return Verdict::Filtered;
    return Verdict::Pass;
}

PortStreamServices::Verdict PortStreamFunctions::recoverAtOutput(double time, const FrameDescriptor& descriptor) {
    // Frames with no stream, and ports without output recovery, pass untouched.
    if (!egressRecovery_ || descriptor.stream == nullptr) return Verdict::Pass;
    return egressRecovery_->recover(time, *descriptor.frame, *descriptor.stream, descriptor.sequenceNumber)
               ? Verdict::Pass
               : Verdict::Discarded;
}

// A frame that has no number by now is not encoded: a redundancy tag always carries a real
// one. A tag that no decoding took off stays as it came.
void PortStreamFunctions::egress(double time, FrameDescriptor& descriptor) {
    EthernetFrame& frame = *descriptor.frame;
    // An egress match replaces the stream carried from the input side; no match keeps it.
    if (const FrameNames* stream = egress_.identify(time, frame, descriptor.vid)) descriptor.stream = stream;
    // Renumbering here replaces any number carried from the input side.
    if (egressGenerator_) descriptor.sequenceNumber = egressGenerator_->next();
    if (descriptor.stream != nullptr && descriptor.sequenceNumber && encoded_.contains(*descriptor.stream))
        frame.setRedundancyTag(*descriptor.sequenceNumber);
}

}  // namespace netsim
