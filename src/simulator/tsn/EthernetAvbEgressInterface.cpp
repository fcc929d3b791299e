/*
 * Builds the egress interface of an AVB port. It checks the class counts, installs the default
 * traffic-class table and creates one queue per class. The lower queueCount - srClassCount classes
 * feed the selector directly. Each of the top srClassCount classes gets a shaper placed between
 * its queue and the selector. shaperOfClass maps a class letter back to its place among the
 * shapers.
 */
#include "simulator/tsn/EthernetAvbEgressInterface.h"

#include "common/Exception.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/tsn/CreditBasedShaper.h"

namespace netsim {

EthernetAvbEgressInterface::EthernetAvbEgressInterface(EthernetPort& port, unsigned queueCount,
                                                       unsigned srClassCount, const std::vector<double>& fractions,
                                                       bool preemptionActive)
    : EthernetEgressInterface(port, preemptionActive, true) {
    table_ = defaultTrafficClassTable(queueCount);
    CreditBasedShaper::validateClassCount(port, queueCount, srClassCount, 0);
    createQueues(queueCount);

    // With 8 queues and 2 SR classes, classes 0 to 5 are unshaped and classes 6 and 7 are shaped.
    const unsigned firstShaped = queueCount - srClassCount;
    std::vector<EthTxUpstreamPipelineElement*> inputs;
    for (unsigned trafficClass = 0; trafficClass < firstShaped; ++trafficClass) {
        queues_[trafficClass]->setDownstream(&selector_);
        inputs.push_back(queues_[trafficClass].get());
    }
    for (unsigned i = 0; i < srClassCount; ++i) {
        TrafficClassQueue& queue = *queues_[firstShaped + i];
        // Letters count down from the top class, and the fractions are given in letter order.
        unsigned letterIndex = srClassCount - 1 - i;
        auto shaper = std::make_unique<CreditBasedShaper>(
            *this, queue, CreditBasedShaper::kClassLetters[letterIndex], fractions.at(letterIndex));
        queue.setDownstream(shaper.get());
        shaper->setDownstream(&selector_);
        inputs.push_back(shaper.get());
        shapers_.push_back(std::move(shaper));
    }
    // The selector's inputs are in traffic-class order: the unshaped queues first, then the
    // shapers.
    connectSelector(std::move(inputs));
}

EthernetAvbEgressInterface::~EthernetAvbEgressInterface() = default;

TrafficClassTable EthernetAvbEgressInterface::defaultTrafficClassTable(unsigned queueCount) {
    // Counts outside 2 to 8 have no table and fail here, before any queue is created.
    if (queueCount < 2 || queueCount > 8)
        throw Exception("simulator/EthernetAvbEgressInterface", "EthernetAvbEgressInterface::initializeTrafficClassTable",
                        0,
                        "A traffic class count of %u is outside the allowed range [2, 8] for a Bridge Port supporting "
                        "Audio Video Briding (AVB)",
                        queueCount);
    static const TrafficClassTable kTables[7] = {
        {0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 0, 0}, {0, 0, 2, 3, 1, 1, 1, 1}, {0, 0, 3, 4, 1, 1, 2, 2},
        {0, 0, 4, 5, 1, 1, 2, 3}, {0, 0, 5, 6, 1, 2, 3, 4}, {1, 0, 6, 7, 2, 3, 4, 5},
    };
    // The table is indexed by queueCount - 2, so 8 classes take the seventh table.
    return kTables[queueCount - 2];
}

CreditBasedShaper& EthernetAvbEgressInterface::shaperOfClass(char letter) const {
    // 'A' maps to the last shaper. With 2 SR classes, 'B' maps to shapers_[0]; a letter beyond the
    // count wraps the index, and at() throws.
    unsigned letterIndex = static_cast<unsigned>(letter - 'A');
    return *shapers_.at(srClassCount() - 1 - letterIndex);
}

}  // namespace netsim
