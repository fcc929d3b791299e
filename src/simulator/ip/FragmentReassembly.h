#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace netsim {

class IPv4Datagram;
class UdpDatagram;

// The fragments of one datagram received so far, under their Identification.
struct FragmentGroup {
    struct Record {
        uint16_t totalLength;
        uint16_t fragmentOffset;
        bool mf;
    };

    uint16_t identification = 0;
    double lastTime = -1.0;
    // The datagram of the first fragment, held by counted reference: the frame that brought it
    // is gone after its reception job.
    UdpDatagram* datagram = nullptr;
    std::vector<Record> records;  // in arrival order
};

// The fragment groups of one receiving module, one list per flow. Lists are indexed by flow
// identifier (small integers handed out at load), so a reception finds its list without a
// lookup by name. A flow has only a few groups in flight, so a group is found by scanning its
// list; groups that end are swapped behind the live ones and keep their record storage for
// the next group, so steady state allocates nothing.
class ReassemblyStore {
public:
    ReassemblyStore() = default;
    ReassemblyStore(const ReassemblyStore&) = delete;
    ReassemblyStore& operator=(const ReassemblyStore&) = delete;
    ~ReassemblyStore();

    // The complete UDP datagram this IPv4 datagram finishes (a reference the caller releases),
    // or none. A group whose last fragment arrives out of order yields nothing and ends.
    UdpDatagram* reassemble(double time, uint32_t flowId, const IPv4Datagram& datagram);

    // Ends every group whose latest fragment is more than a second older than the time.
    void discardStale(double time);
    // Ends every group still waiting for fragments (the end of the run).
    void discardAll();

    uint64_t deliveredCount() const { return delivered_; }
    uint64_t discardedCount() const { return discarded_; }
    std::size_t groupCount() const;

private:
    struct FlowGroups {
        std::vector<FragmentGroup> groups;  // [0, live) are in use
        std::size_t live = 0;
    };

    FragmentGroup& findOrCreate(FlowGroups& flow, uint16_t identification);
    static void end(FlowGroups& flow, std::size_t index);

    std::vector<FlowGroups> flows_;  // by flow identifier
    uint64_t delivered_ = 0;
    uint64_t discarded_ = 0;
};

}  // namespace netsim
