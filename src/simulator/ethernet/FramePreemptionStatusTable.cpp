/*
 * Parses a port's fpst attribute into a preemption table, checking every character before any
 * entry is set, so a bad string throws without yielding a partial table.
 */
#include "simulator/ethernet/FramePreemptionStatusTable.h"

#include "common/Exception.h"

namespace netsim {

FramePreemptionStatusTable FramePreemptionStatusTable::validateFramePreemptionStatusTable(
    const std::string& text, const std::string& topologyFileName) {
    FramePreemptionStatusTable table;
    if (text.empty()) return table;
    // Eight letters and seven single spaces make 15 characters: in "E P P E E E P E" letters sit
    // at even indexes 0..14 and spaces at odd ones.
    bool valid = text.size() == 2 * kEntries - 1;
    for (std::size_t i = 0; valid && i < text.size(); ++i) {
        if (i % 2 == 1)
            valid = text[i] == ' ';
        else
            valid = text[i] == 'E' || text[i] == 'P';
    }
    if (!valid)
        throw Exception("simulator/FramePreemptionStatusTable",
                        "FramePreemptionStatusTable::validateFramePreemptionStatusTable", 0,
                        "'%s': element EthernetPort, attribute 'fpst': attribute 'fpst' must be an array containg %u "
                        "element and be on the form \"E P P E E E P E\", where E represent Express and P Preemptive",
                        topologyFileName.c_str(), kEntries);
    // The letter for priority p is at index 2p, so index 4 sets priority 2; a validated letter
    // that is not 'E' is 'P' and makes it preemptable.
    for (unsigned priority = 0; priority < kEntries; ++priority) table.express_[priority] = text[2 * priority] == 'E';
    return table;
}

}  // namespace netsim
