#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "UdpNetwork.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ip/FragmentReassembly.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {
namespace {

// A loaded network with one UDP flow, whose datagrams the tests build by hand and hand to a
// reassembly store of their own.
class ReassemblyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string path = dir_.write("udp.orvo", "<Network version=\"40\">" + udpIpdu("I1", 8 * 3000) +
                                                      twoUdpHosts() + udpFlow("U1", "I1", {"H1", "H2"}) + "</Network>");
        EngineContext& context = EngineContext::renew();
        context.createRandomGenerator(1);
        context.systemModel().load(path);
        flow_ = context.systemModel().udpFlows().flows().front().get();
        ipdu_ = &context.systemModel().ipdus().findIpdu("I1");
    }
    void TearDown() override {
        for (IPv4Datagram* held : held_) held->release();
        held_.clear();
        EngineContext::destroy();
    }

    UdpDatagram* datagram() {
        Ipdu* copy = ipdu_->copy();
        UdpDatagram* made = flow_->createDatagram(*copy);
        return made;
    }
    // An IPv4 datagram held as a frame would hold it, until released.
    IPv4Datagram* ipv4(UdpDatagram* carried, uint16_t identification, uint32_t offset, uint32_t bytes, bool mf) {
        IPv4Datagram* made = flow_->manager().datagrams().createIPv4Datagram();
        made->set(bytes + 20, 17, 0, identification, mf, offset, carried);
        made->retain();
        held_.push_back(made);
        return made;
    }
    void drop(IPv4Datagram* datagram) {
        std::erase(held_, datagram);
        datagram->release();
    }
    uint32_t flowId() const { return flow_->flowId(); }

    TempDir dir_;
    const UdpFlow* flow_ = nullptr;
    Ipdu* ipdu_ = nullptr;
    std::vector<IPv4Datagram*> held_;
};

// Three fragments of one datagram in every arrival order: only the order of offsets on the
// wire reassembles; any other order ends the group when the last fragment (MF = 0) arrives.
TEST_F(ReassemblyTest, OnlyFragmentsInOrderAreDelivered) {
    struct Case {
        const char* label;
        std::vector<int> order;
        bool delivered;
        std::size_t groupsLeft;  // a first part arriving after the last one starts a new group
    } const cases[] = {
        {"in order", {0, 1, 2}, true, 0},
        {"middle first", {1, 0, 2}, false, 0},
        {"last before middle", {0, 2, 1}, false, 1},
        {"last first", {2, 0, 1}, false, 1},
    };
    uint16_t identification = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReassemblyStore store;
        UdpDatagram* udp = datagram();
        udp->retain();
        IPv4Datagram* parts[] = {ipv4(udp, identification, 0, 1480, true), ipv4(udp, identification, 1480, 1480, true),
                                     ipv4(udp, identification, 2960, 48, false)};
        UdpDatagram* complete = nullptr;
        double time = 0.0;
        for (int index : c.order) {
            EXPECT_EQ(complete, nullptr);
            complete = store.reassemble(time += 0.001, flowId(), *parts[index]);
        }
        EXPECT_EQ(complete != nullptr, c.delivered);
        if (complete != nullptr) {
            EXPECT_EQ(complete, udp);
            complete->release();
        }
        EXPECT_EQ(store.deliveredCount(), c.delivered ? 1u : 0u);
        EXPECT_EQ(store.groupCount(), c.groupsLeft);
        // Only a group that still waits for fragments counts at the end.
        store.discardAll();
        EXPECT_EQ(store.discardedCount(), c.groupsLeft);
        EXPECT_EQ(store.groupCount(), 0u);
        for (IPv4Datagram* part : parts) drop(part);
        udp->release();
        ++identification;
    }
}

// A datagram that needs no fragments is delivered at once and leaves no group behind.
TEST_F(ReassemblyTest, WholeDatagramIsDeliveredDirectly) {
    ReassemblyStore store;
    UdpDatagram* udp = datagram();
    IPv4Datagram* whole = ipv4(udp, 7, 0, 1008, false);
    UdpDatagram* complete = store.reassemble(0.1, flowId(), *whole);
    ASSERT_EQ(complete, udp);
    complete->release();
    EXPECT_EQ(store.groupCount(), 0u);
    EXPECT_EQ(store.deliveredCount(), 1u);
}

// The group keeps its own reference to the first fragment's datagram: after the frame of that
// fragment is gone and the pool has made other datagrams, the group still delivers the
// datagram it was given, with its number and its IPDU.
TEST_F(ReassemblyTest, GroupOwnsTheFirstFragmentsDatagram) {
    ReassemblyStore store;
    UdpDatagram* udp = datagram();
    const uint64_t number = udp->number();
    const uint64_t instance = Ipdu::of(udp->pdu())->instanceNumber();
    IPv4Datagram* first = ipv4(udp, 9, 0, 1480, true);
    EXPECT_EQ(store.reassemble(0.1, flowId(), *first), nullptr);
    drop(first);  // the frame of the first fragment ends with its reception job
    std::vector<IPv4Datagram*> others;
    for (int i = 0; i < 4; ++i) others.push_back(ipv4(datagram(), 50, 0, 100, false));
    IPv4Datagram* last = ipv4(nullptr, 9, 1480, 1528, false);
    UdpDatagram* complete = store.reassemble(0.2, flowId(), *last);
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->number(), number);
    for (IPv4Datagram* other : others) EXPECT_NE(other->datagram(), complete);
    ASSERT_NE(complete->pdu(), nullptr);
    EXPECT_EQ(Ipdu::of(complete->pdu())->instanceNumber(), instance);
    EXPECT_EQ(&complete->flow(), flow_);
    complete->release();
}

// Groups are kept per flow and Identification: the same Identification on two flows is two
// groups.
TEST_F(ReassemblyTest, GroupsArePerFlow) {
    ReassemblyStore store;
    UdpDatagram* udp = datagram();
    IPv4Datagram* a = ipv4(udp, 3, 0, 1480, true);
    EXPECT_EQ(store.reassemble(0.1, flowId(), *a), nullptr);
    EXPECT_EQ(store.reassemble(0.1, flowId() + 1, *a), nullptr);
    EXPECT_EQ(store.groupCount(), 2u);
    IPv4Datagram* end = ipv4(nullptr, 3, 1480, 8, false);
    UdpDatagram* complete = store.reassemble(0.2, flowId() + 1, *end);
    ASSERT_EQ(complete, udp);
    complete->release();
    EXPECT_EQ(store.groupCount(), 1u);
}

// A group is stale when its latest fragment is more than a second old.
TEST_F(ReassemblyTest, StaleGroups) {
    ReassemblyStore store;
    UdpDatagram* udp = datagram();
    EXPECT_EQ(store.reassemble(0.5, flowId(), *ipv4(udp, 1, 0, 1480, true)), nullptr);
    EXPECT_EQ(store.reassemble(0.9, flowId(), *ipv4(udp, 2, 0, 1480, true)), nullptr);
    EXPECT_EQ(store.reassemble(1.0, flowId(), *ipv4(nullptr, 2, 1480, 8, true)), nullptr);
    store.discardStale(1.0);
    store.discardStale(1.5);  // exactly one second after 0.5 is not more than a second
    EXPECT_EQ(store.discardedCount(), 0u);
    store.discardStale(2.0);
    EXPECT_EQ(store.discardedCount(), 1u);
    EXPECT_EQ(store.groupCount(), 1u);
    store.discardStale(2.0 + 1e-9);
    EXPECT_EQ(store.discardedCount(), 2u);
    EXPECT_EQ(store.groupCount(), 0u);
}

TEST_F(ReassemblyTest, OnlyUdpAndTheExperimentalProtocolAreHandled) {
    IPv4Datagram* made = flow_->manager().datagrams().createIPv4Datagram();
    made->retain();
    held_.push_back(made);
    EXPECT_NO_THROW(made->set(40, 253, 0, 1, false, 0, nullptr));
    try {
        made->set(40, 6, 0, 1, false, 0, nullptr);
        ADD_FAILURE() << "protocol 6 must be refused";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unhandled IPv4 datagram Protocol field value: 6");
    }
}

// The UDP length is that of the IPDU copy a datagram carries, even when the IPDU has since
// drawn another length for its next send.
TEST(UdpLengthTest, LengthOfTheCarriedCopy) {
    TempDir dir;
    std::string path = dir.write(
        "udp.orvo", "<Network version=\"40\"><IPDUs><Ipdu name=\"I1\" bitSizeMin=\"8\" bitSizeMax=\"80000\" "
                    "period=\"0.01\" offset=\"0\" sourceHost=\"H1\"/></IPDUs>" +
                        twoUdpHosts() + udpFlow("U1", "I1", {"H1", "H2"}) + "</Network>");
    EngineContext& context = EngineContext::renew();
    context.createRandomGenerator(5);
    context.systemModel().load(path);
    const UdpFlow& flow = *context.systemModel().udpFlows().flows().front();
    Ipdu& original = context.systemModel().ipdus().findIpdu("I1");
    original.startSend(1);
    Ipdu* copy = original.copy();
    const uint32_t bytes = copy->byteLength();
    do original.startSend(2);
    while (original.byteLength() == bytes);
    UdpDatagram* datagram = flow.createDatagram(*copy);
    datagram->retain();
    EXPECT_EQ(datagram->header().length(), bytes + 8);
    EXPECT_EQ(flow.needsFragmentation(*copy), bytes + 28 > 1500);
    datagram->release();
    EngineContext::destroy();
}

}  // namespace
}  // namespace netsim::test
