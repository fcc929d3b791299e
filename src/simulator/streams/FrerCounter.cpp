/*
 * Creates identification and redundancy counters on first use and names each one from the holder's
 * name and the counter's name. Port-wide counters sit in a fixed array indexed by enumerator.
 * Per-stream counters sit in a vector indexed by the stream's frame-name id, each entry holding
 * one slot per stream counter. find rebuilds the full name from its arguments and scans every
 * counter created so far.
 */
#include "simulator/streams/FrerCounter.h"

#include "simulator/ethernet/EthernetFrame.h"

namespace netsim {

const char* FrerCounterSet::counterName(PortCounter counter) {
    switch (counter) {
        case PortCounter::SidInput: return "tsnCpSidInputPackets";
        case PortCounter::SidOutput: return "tsnCpSidOutputPackets";
        case PortCounter::SeqRcvyPassed: return "frerCpSeqRcvyPassedPackets";
        case PortCounter::SeqRcvyDiscard: return "frerCpSeqRcvyDiscardPackets";
    }
    // This is reached only for a value outside the enumeration; that value gets an empty counter
    // name.
    return "";
}

const char* FrerCounterSet::counterName(StreamCounter counter) {
    switch (counter) {
        case StreamCounter::SidInput: return "tsnCpsSidInputPackets";
        case StreamCounter::SidOutput: return "tsnCpsSidOutputPackets";
        case StreamCounter::SeqRcvyTagless: return "frerCpsSeqRcvyTaglessPackets";
        case StreamCounter::SeqRcvyPassed: return "frerCpsSeqRcvyPassedPackets";
        case StreamCounter::SeqRcvyDiscarded: return "frerCpsSeqRcvyDiscardedPackets";
        case StreamCounter::SeqRcvyOutOfOrder: return "frerCpsSeqRcvyOutOfOrderPackets";
        case StreamCounter::SeqRcvyRogue: return "frerCpsSeqRcvyRoguePackets";
        case StreamCounter::SeqRcvyResets: return "frerCpsSeqRcvyResets";
    }
    return "";
}

FrerCounter& FrerCounterSet::port(PortCounter counter) {
    // The enumerator's value is the array index; the four PortCounter values fill kPortCounters
    // exactly.
    std::unique_ptr<FrerCounter>& slot = port_[static_cast<std::size_t>(counter)];
    if (!slot) slot = std::make_unique<FrerCounter>(holderName_ + "." + counterName(counter));
    return *slot;
}

FrerCounter& FrerCounterSet::stream(StreamCounter counter, const FrameNames& stream) {
    // The vector grows to id + 1, leaving empty slots for the ids in between. For example, a first
    // frame with id 5 and two existing entries grows the vector to six.
    if (stream.id >= streams_.size()) streams_.resize(stream.id + 1);
    std::unique_ptr<FrerCounter>& slot = streams_[stream.id][static_cast<std::size_t>(counter)];
    // The stream's name is captured only on the counter's first use. Later calls with the same id
    // reuse that counter whatever name they carry.
    if (!slot) slot = std::make_unique<FrerCounter>(holderName_ + "." + counterName(counter) + "<" + stream.name + ">");
    return *slot;
}

const FrerCounter* FrerCounterSet::find(const std::string& counterName, const std::string& stream) const {
    // An empty stream builds the per-port form of the name, so a per-port counter can be found
    // only with an empty stream.
    std::string name = holderName_ + "." + counterName + (stream.empty() ? std::string() : "<" + stream + ">");
    for (const auto& counter : port_)
        if (counter && counter->name == name) return counter.get();
    for (const StreamCounters& counters : streams_)
        for (const auto& counter : counters)
            if (counter && counter->name == name) return counter.get();
    return nullptr;
}

}  // namespace netsim
