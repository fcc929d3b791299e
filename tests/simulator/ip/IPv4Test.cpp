/*
 * Checks the range rules of the IPv4 and UDP header setters. Each case calls one setter on a fresh
 * header and compares the message it yields with the expected text. Cases with an empty message
 * are values the setter accepts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Exception.h"
#include "simulator/ModelLoad.h"
#include "simulator/ip/IPv4Header.h"
#include "simulator/ip/UdpDatagram.h"

namespace netsim::test {
namespace {

// Cases sit on both sides of each bound. IHL 4 and 16 fail while 5 and 15 pass. Fragment offset
// 1480 is 185 × 8 and passes, while 1484 is 185 × 8 + 4 and fails. UDP length 0 passes but 1 to 7
// fail. The UDP upper bound is 65515, which is 65535 less the 20-byte minimum IPv4 header.
TEST(IPv4HeaderTest, FieldRules) {
    struct Case {
        const char* label;
        // Each lambda builds a temporary header, so every case starts from a default header and no
        // case can affect another.
        std::function<void()> set;
        std::string message;
    } const cases[] = {
        {"IHL 4", [] { IPv4Header().setIhl(4); },
         "An IPv4 Internet Header Length (IHL) field value of 4 is less than the minimum allowed value of 5"},
        {"IHL 5", [] { IPv4Header().setIhl(5); }, ""},
        {"IHL 15", [] { IPv4Header().setIhl(15); }, ""},
        {"IHL 16", [] { IPv4Header().setIhl(16); },
         "An IPv4 Internet Header Length (IHL) field value of 16 is greater than the maximum allowed value of 15"},
        {"DSCP 63", [] { IPv4Header().setDscp(63); }, ""},
        {"DSCP 64", [] { IPv4Header().setDscp(64); },
         "An IPv4 Differentiated Services Code Point (DSCP) field value of 64 is greater than the maximum allowed "
         "value of 63"},
        {"ECN 4", [] { IPv4Header().setEcn(4); },
         "An IPv4 Explicit Congestion Notification (ECN) field value of 4 is greater than the maximum allowed value "
         "of 3"},
        {"total 19", [] { IPv4Header().setTotalLength(19); },
         "An IPv4 Total Length field value of 19 is less than the minimum allowed value of 20"},
        {"total 20", [] { IPv4Header().setTotalLength(20); }, ""},
        {"reserved 1", [] { IPv4Header().setReserved(1); },
         "An IPv4 reserved bit field value of 1 is greater than the minimum allowed value of 0"},
        {"DF 2", [] { IPv4Header().setDf(2); },
         "An IPv4 Don't Fragment (DF) bit field value of 2 is greater than the maximum allowed value of 1"},
        {"MF 2", [] { IPv4Header().setMf(2); },
         "An IPv4 More Fragments (MF) bit field value of 2 is greater than the maximum allowed value of 1"},
        {"offset 1480", [] { IPv4Header().setFragmentOffset(1480); }, ""},
        {"offset 1484", [] { IPv4Header().setFragmentOffset(1484); },
         "An IPv4 Fragment Offset field value of 1484 is not a multiple of 8"},
        {"UDP length 0", [] { UdpHeader().setLength(0); }, ""},
        {"UDP length 1", [] { UdpHeader().setLength(1); },
         "A non-zero UDP datagram Length field value of 1 is less than the minimum allowed value of 8"},
        {"UDP length 7", [] { UdpHeader().setLength(7); },
         "A non-zero UDP datagram Length field value of 7 is less than the minimum allowed value of 8"},
        {"UDP length 8", [] { UdpHeader().setLength(8); }, ""},
        {"UDP length 65515", [] { UdpHeader().setLength(65515); }, ""},
        {"UDP length 65516", [] { UdpHeader().setLength(65516); },
         "A UDP datagram Length field value of 65516 is greater than the maximum allowed value of 65,515"},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace labels any failure with its case.
        SCOPED_TRACE(c.label);
        // The loop uses EXPECT rather than ASSERT, so one mismatch still lets the remaining cases
        // run and report.
        EXPECT_EQ(messageOf(c.set), c.message);
    }
}

}  // namespace
}  // namespace netsim::test
