/*
 * On each frame, the meter first refills both buckets for the time elapsed since the previous
 * frame. It then colours the frame by which bucket can pay its length: committed gives green,
 * excess gives yellow, and neither gives red.
 */
#include "simulator/streams/FlowMeter.h"

#include <algorithm>

namespace netsim {

FlowMeter::FlowMeter(const Parameters& parameters) : parameters_(parameters) {}

FlowMeter::Colour FlowMeter::meter(double time, uint64_t lengthOctets) {
    const Parameters& p = parameters_;
    // A meter that marks every frame red returns before touching the buckets or the last update
    // time.
    if (p.markAllFramesRedEnable && p.markAllFramesRed) return Colour::Red;
    if (committedTokens_ < 0.0) committedTokens_ = p.cbs;
    if (excessTokens_ < 0.0) excessTokens_ = p.ebs;
    double elapsed = time - lastUpdate_;
    // The factor 0.125 turns bits into octets. For example, a CIR of 2,000,000 bit/s over 1 ms
    // adds 250 octets.
    double committed = committedTokens_ + p.cir * 0.125 * elapsed;
    double overflow = std::max(0.0, committed - p.cbs);
    committed = std::min(p.cbs, committed);
    double excess = std::min(p.ebs, excessTokens_ + p.eir * 0.125 * elapsed + (p.couplingFlag ? overflow : 0.0));
    auto length = static_cast<double>(lengthOctets);
    Colour colour = Colour::Red;
    // A frame longer than both buckets is red and takes no tokens from either bucket.
    if (committed >= length) {
        committed -= length;
        colour = Colour::Green;
    } else if (excess >= length) {
        excess -= length;
        colour = Colour::Yellow;
    }
    committedTokens_ = committed;
    excessTokens_ = excess;
    lastUpdate_ = time;
    return colour;
}

}  // namespace netsim
