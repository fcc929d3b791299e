#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TempDir.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/ip/IPv4Address.h"
#include "simulator/ip/IPv4Header.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {
namespace {

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return "";
}

// Loads a host whose port has the address; the port's own check decides.
std::string portAddressError(const std::string& address) {
    TempDir dir;
    std::string path = dir.write("ip.orvo", "<Network version=\"40\"><Hosts><Host name=\"H1\"><EthernetPorts>"
                                            "<EthernetPort name=\"P1\" portNumber=\"1\" ipAddress=\"" +
                                                address + "\"/></EthernetPorts></Host></Hosts></Network>");
    std::string message = messageOf([&] {
        EngineContext& context = EngineContext::renew();
        context.createRandomGenerator(1);
        context.systemModel().load(path);
    });
    EngineContext::destroy();
    return message;
}

const std::string kFormat =
    "An IPv4 address must be specified as four decimal integers less than or equal to 255 separated by decimal points";

TEST(IPv4AddressTest, HostPortAddresses) {
    struct Case {
        const char* address;
        std::string message;
    } const cases[] = {
        {"10.0.0.1", ""},
        {"172.16.5.4", ""},
        {"192.168.1.254", ""},
        {"224.0.0.1", "Assigning a Host port an IPv4 address of class D is forbidden"},
        {"239.255.255.255", "Assigning a Host port an IPv4 address of class D is forbidden"},
        {"240.0.0.1", "Assigning a Host port an IPv4 address of class E is forbidden"},
        {"10.255.255.255", "Assigning a Host port an IPv4 address with hostid consisting of all 1s is forbidden"},
        {"172.16.255.255", "Assigning a Host port an IPv4 address with hostid consisting of all 1s is forbidden"},
        {"192.168.1.255", "Assigning a Host port an IPv4 address with hostid consisting of all 1s is forbidden"},
        {"10.0.0.0", "Assigning a Host port an IPv4 address with hostid equal to zero is forbidden"},
        {"172.16.0.0", "Assigning a Host port an IPv4 address with hostid equal to zero is forbidden"},
        {"192.168.1.0", "Assigning a Host port an IPv4 address with hostid equal to zero is forbidden"},
        {"0.0.0.1", "Assigning a Host port an IPv4 address with netid equal to zero is forbidden"},
        {"128.0.0.1", "Assigning a Host port an IPv4 address with netid equal to zero is forbidden"},
        {"192.0.0.1", "Assigning a Host port an IPv4 address with netid equal to zero is forbidden"},
        // All-ones is checked before zero: 0.255.255.255 has both a zero netid and an all-ones hostid.
        {"0.255.255.255", "Assigning a Host port an IPv4 address with hostid consisting of all 1s is forbidden"},
        {"1.2.3", kFormat},
        {"1.2.3.4.5", kFormat},
        {"1.2.3.256", kFormat},
        {"1..2.3", kFormat},
        {"1.2.3.4.", kFormat},
        {"a.b.c.d", kFormat},
        {"-1.2.3.4", kFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(portAddressError(c.address), c.message);
    }
}

TEST(IPv4AddressTest, ClassesWithoutNetidOrHostid) {
    const IPv4Address d = IPv4Address::fromString("230.1.2.3");
    const IPv4Address e = IPv4Address::fromString("250.1.2.3");
    EXPECT_EQ(messageOf([&] { d.extractHostid(); }), "IPv4 addresses of class D does not contain a hostid");
    EXPECT_EQ(messageOf([&] { e.extractHostid(); }), "IPv4 addresses of class E does not contain a hostid");
    EXPECT_EQ(messageOf([&] { d.extractNetid(); }), "IPv4 addresses of class D does not contain a netid");
    EXPECT_EQ(messageOf([&] { e.extractNetid(); }), "IPv4 addresses of class E does not contain a netid");
}

TEST(IPv4AddressTest, NetidAndHostidPerClass) {
    struct Case {
        const char* address;
        uint32_t netid;
        uint32_t hostid;
    } const cases[] = {
        {"10.1.2.3", 10, 0x010203},
        {"191.200.7.8", (0x3Fu << 8) | 200, 0x0708},
        {"223.1.2.3", (0x1Fu << 16) | 0x0102, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        IPv4Address address = IPv4Address::fromString(c.address);
        EXPECT_EQ(address.extractNetid(), c.netid);
        EXPECT_EQ(address.extractHostid(), c.hostid);
        EXPECT_EQ(address.toString(), c.address);
    }
}

TEST(IPv4AddressTest, MulticastMacAddress) {
    struct Case {
        const char* group;
        const char* mac;
    } const cases[] = {
        {"224.0.0.1", "01:00:5e:00:00:01"},
        {"239.129.1.2", "01:00:5e:01:01:02"},  // the top bit of the second byte is not mapped
        {"224.255.254.253", "01:00:5e:7f:fe:fd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(IPv4Address::fromString(c.group).multicastMacAddress().toString(), c.mac);
    }
    IPv4MulticastAddress built;
    built.setByte(0, 239);
    built.setByte(1, 129);
    built.setByte(2, 1);
    built.setByte(3, 2);
    EXPECT_EQ(built.toString(), "239.129.1.2");
    EXPECT_TRUE(built.isMulticast());
}

TEST(IPv4HeaderTest, FieldRules) {
    struct Case {
        const char* label;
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
        SCOPED_TRACE(c.label);
        EXPECT_EQ(messageOf(c.set), c.message);
    }
}

}  // namespace
}  // namespace netsim::test
