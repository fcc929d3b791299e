/*
 * Collects IPv4 fragments per flow and Identification, and hands out the UDP datagram when a
 * group's closing fragment completes it. reassemble is the entry for each received datagram.
 * findOrCreate and end keep each flow's groups packed in [0, live), and end is where a group's
 * datagram reference is released. discardStale and discardAll end unfinished groups and count
 * them; the destructor ends what remains without counting.
 */
#include "simulator/ip/FragmentReassembly.h"

#include <utility>

#include "simulator/ip/IPv4Header.h"
#include "simulator/ip/UdpDatagram.h"

namespace netsim {
namespace {
constexpr double kStaleAge = 1.0;
}

ReassemblyStore::~ReassemblyStore() {
    // Ending the last live group never swaps, so this just releases each held reference.
    for (FlowGroups& flow : flows_)
        while (flow.live > 0) end(flow, flow.live - 1);
}

std::size_t ReassemblyStore::groupCount() const {
    std::size_t count = 0;
    for (const FlowGroups& flow : flows_) count += flow.live;
    return count;
}

FragmentGroup& ReassemblyStore::findOrCreate(FlowGroups& flow, uint16_t identification) {
    for (std::size_t i = 0; i < flow.live; ++i)
        if (flow.groups[i].identification == identification) return flow.groups[i];
    // A slot is appended only when every existing slot is live. Otherwise the first free slot is
    // reused, with the records that end already cleared.
    if (flow.live == flow.groups.size()) flow.groups.emplace_back();
    FragmentGroup& group = flow.groups[flow.live++];
    group.identification = identification;
    group.lastTime = -1.0;
    return group;
}

void ReassemblyStore::end(FlowGroups& flow, std::size_t index) {
    FragmentGroup& group = flow.groups[index];
    if (group.datagram != nullptr) group.datagram->release();
    group.datagram = nullptr;
    group.records.clear();
    --flow.live;
    // This keeps live groups contiguous but reorders them. With live 3, end(0) leaves live 2 and
    // swaps slots 0 and 2.
    if (index != flow.live) std::swap(group, flow.groups[flow.live]);
}

UdpDatagram* ReassemblyStore::reassemble(double time, uint32_t flowId, const IPv4Datagram& datagram) {
    UdpDatagram* udp = datagram.datagram();
    // An unfragmented datagram is counted and returned at once with an extra reference. A null UDP
    // datagram is returned as null but still counted.
    if (!datagram.isFragment()) {
        ++delivered_;
        if (udp != nullptr) udp->retain();
        return udp;
    }
    // Lists grow to cover the highest flow id seen: flow id 7 with 3 lists resizes to 8.
    if (flowId >= flows_.size()) flows_.resize(flowId + 1);
    FlowGroups& flow = flows_[flowId];
    FragmentGroup& group = findOrCreate(flow, datagram.identification());
    // Only the offset-0 fragment carries the UDP datagram. A repeated first fragment replaces the
    // earlier reference.
    if (datagram.fragmentOffset() == 0 && udp != nullptr) {
        udp->retain();
        if (group.datagram != nullptr) group.datagram->release();
        group.datagram = udp;
    }
    group.records.push_back({datagram.totalLength(), datagram.fragmentOffset(), datagram.mf()});
    group.lastTime = time;
    // Fragments with MF set only wait. The first fragment without MF closes the group, whether or
    // not the others have arrived.
    if (datagram.mf()) return nullptr;

    uint32_t expected = 0;
    bool inOrder = true;
    // Each record must start where the previous payload ended. For total lengths 1500, 1500, 520,
    // the offsets must be 0, 1480, 2960.
    for (const FragmentGroup::Record& record : group.records) {
        if (record.fragmentOffset != expected) {
            inOrder = false;
            break;
        }
        expected += record.totalLength - IPv4Header::kBytes;
    }
    UdpDatagram* complete = nullptr;
    // A group whose offset-0 fragment never arrived yields nothing.
    if (inOrder && group.datagram != nullptr) {
        ++delivered_;
        complete = group.datagram;
        complete->retain();
    }
    // The group ends either way. Its index comes from its address because findOrCreate returns a
    // reference.
    end(flow, static_cast<std::size_t>(&group - flow.groups.data()));
    return complete;
}

void ReassemblyStore::discardStale(double time) {
    for (FlowGroups& flow : flows_) {
        // Walking backward means the group that end swaps into slot i comes from a higher slot,
        // which was already checked and kept.
        for (std::size_t i = flow.live; i-- > 0;) {
            // A gap of exactly kStaleAge is kept; only a strictly larger gap ends the group.
            if (time - flow.groups[i].lastTime > kStaleAge) {
                ++discarded_;
                end(flow, i);
            }
        }
    }
}

void ReassemblyStore::discardAll() {
    for (FlowGroups& flow : flows_) {
        while (flow.live > 0) {
            ++discarded_;
            end(flow, flow.live - 1);
        }
    }
}

}  // namespace netsim
