/*
 * Builds the egress interface of an Ethernet port from its scheduling policy. An absent or empty
 * policy means SPS, which needs nothing more. AVB and TAS first settle the number of stream
 * reservation classes and turn one whole percentage per class into bandwidth fractions for the
 * interface. TAS also reads the gate control lists from an optional ControlLists child, checked
 * against the port's queue count.
 */
#include "simulator/tsn/TsnEgressInterfaceFactory.h"

#include <charconv>
#include <vector>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/tsn/EthernetAvbEgressInterface.h"
#include "simulator/tsn/EthernetTasEgressInterface.h"
#include "simulator/tsn/GateControlList.h"

namespace netsim {

std::unique_ptr<EthernetEgressInterface> TsnEgressInterfaceFactory::create(EthernetPort& port,
                                                                           const EthernetPortSpec& spec,
                                                                           pugi::xml_node element,
                                                                           const std::string& topologyFileName) const {
    // The queue count serves as the number of traffic classes for every interface, and as the
    // count the gate control lists are checked against.
    const unsigned queueCount = port.queueCount();

    // nonEmpty makes schedulingPolicy="" behave like a missing attribute, so it selects SPS.
    std::string policy = nonEmpty(spec.schedulingPolicy).value_or("SPS");
    // The comparison is exact and case-sensitive, so "sps" or "Tas" is refused here.
    if (policy != "SPS" && policy != "AVB" && policy != "TAS")
        throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateSchedulingPolicy", 0,
                        "%s: EthernetPort-element: the value of attribute 'schedulingPolicy' must be either SPS, AVB "
                        "or TAS",
                        topologyFileName.c_str());
    if (policy == "SPS") {
        return std::make_unique<EthernetSpsEgressInterface>(port, queueCount, port.framePreemptionActive());
    }

    // validateStreamReservationClassCount
    unsigned srClassCount = 2;
    // An explicit srClassCount overrides both defaults. Any value that fits in 16 bits is
    // accepted; the bandwidth check below then needs that many percentages.
    if (spec.srClassCount) {
        uint16_t count = 0;
        if (!Convert::toUInt16(*spec.srClassCount, count))
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateStreamReservationClassCount", 0,
                            "%s, EthernetPort-element: Unable to parse attribute 'srClassCount'",
                            topologyFileName.c_str());
        srClassCount = count;
    } else if ((queueCount == 2 && policy == "AVB") || (queueCount == 3 && policy == "TAS")) {
        // The default is two classes, reduced to one when an AVB port has only two queues or a TAS
        // port has three. For example, a TAS port with three queues and no srClassCount gets one
        // class and needs exactly one percentage.
        srClassCount = 1;
    }

    // validateBandwidthFraction: exactly one whole percentage per SR class, in class-letter
    // order, none negative and together at most 100.
    std::vector<double> fractions;
    {
        // A missing bandwidthFraction splits into an empty list, which passes the count check only
        // when srClassCount is 0.
        std::vector<std::string> values = Convert::splitWhitespace(spec.bandwidthFraction.value_or(""));
        bool valid = values.size() == srClassCount;
        long long sum = 0;
        for (std::size_t i = 0; valid && i < values.size(); ++i) {
            const std::string& text = values[i];
            long long value = 0;
            // from_chars accepts neither a leading '+' nor whitespace, and the end check refuses
            // trailing text such as "50%".
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            valid = error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 100;
            sum += value;
            // The sum is a running one, so "60 50" fails at the second value once the total
            // reaches 110.
            valid = valid && sum <= 100;
            // The fractions are kept in class order, and a percentage of 75 becomes 0.75.
            fractions.push_back(static_cast<double>(value) / 100.0);
        }
        if (!valid)
            throw Exception("simulator/EthernetPortSpec", "EthernetPortSpec::validateBandwidthFraction", 0,
                            "In file '%s', EthernetPort-element '%s', attribute 'bandwidthFraction': as the selected "
                            "number of stream reservation (SR) classes is %u, attribute bandwidthFraction must be an "
                            "array specifying %u positive integers whose sum is not greater than 100",
                            topologyFileName.c_str(), port.ownName().c_str(), srClassCount, srClassCount);
    }

    // Unlike TAS, an AVB interface receives the port's frame preemption setting.
    if (policy == "AVB") {
        return std::make_unique<EthernetAvbEgressInterface>(port, queueCount, srClassCount, fractions,
                                                            port.framePreemptionActive());
    }
    // A "TAS" port never preempts, whatever fpActive says: its interface turns preemption off.
    // The class count is checked before the lists, which are read against it.
    timeAwareDefaultTrafficClassTable(queueCount);
    std::vector<GateControlList> lists;
    // Without a ControlLists child the list stays empty.
    if (pugi::xml_node controlLists = element.child("ControlLists"))
        lists = readControlLists(controlLists, topologyFileName, port.name(), queueCount);
    return std::make_unique<EthernetTasEgressInterface>(port, queueCount, srClassCount, fractions, std::move(lists));
}

}  // namespace netsim
