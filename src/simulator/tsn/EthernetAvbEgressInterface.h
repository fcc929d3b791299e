#pragma once

#include <memory>
#include <vector>

#include "simulator/ethernet/EthernetEgressInterface.h"

namespace netsim {

class CreditBasedShaper;

// The egress interface of an "AVB" port: the top c traffic classes are the stream
// reservation classes, each behind its credit-based shaper; the classes below feed the
// selector directly. The highest SR class is class A.
class EthernetAvbEgressInterface final : public EthernetEgressInterface {
public:
    // fractions: one share (0 to 1) per SR class in letter order, class A first.
    EthernetAvbEgressInterface(EthernetPort& port, unsigned queueCount, unsigned srClassCount,
                               const std::vector<double>& fractions, bool preemptionActive);
    ~EthernetAvbEgressInterface() override;

    // The default table for 2 to 8 classes: the SR priorities 3 and 2 on the top classes.
    static TrafficClassTable defaultTrafficClassTable(unsigned queueCount);

    unsigned srClassCount() const { return static_cast<unsigned>(shapers_.size()); }
    // Shaper i shapes traffic class n - c + i; class A is the last.
    CreditBasedShaper& shaper(unsigned index) const { return *shapers_[index]; }
    // 'A' for the highest SR class, 'B' for the next lower one, and so on.
    CreditBasedShaper& shaperOfClass(char letter) const;

private:
    std::vector<std::unique_ptr<CreditBasedShaper>> shapers_;
};

}  // namespace netsim
