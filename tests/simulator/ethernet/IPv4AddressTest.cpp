/*
 * Checks IPv4Address: parsing dotted text, the class-based netid and hostid split, the multicast
 * MAC mapping, and the address rules a host port applies on model load. portAddressError writes a
 * one-port network file and loads it through a freshly renewed EngineContext. It returns the
 * load's message, empty on success, and destroys the context afterwards. The other tests call
 * IPv4Address directly and compare values or exception messages.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "TempDir.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/ModelLoad.h"
#include "simulator/ethernet/IPv4Address.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {
namespace {

// Loads a host whose port has the address; the port's own check decides.
std::string portAddressError(const std::string& address) {
    TempDir dir;
    std::string path = dir.write("ip.orvo", "<Network version=\"40\"><Hosts><Host name=\"H1\"><EthernetPorts>"
                                            "<EthernetPort name=\"P1\" portNumber=\"1\" ipAddress=\"" +
                                                address + "\"/></EthernetPorts></Host></Hosts></Network>");
    std::string message = messageOf([&] {
        // The context is renewed for each load and given a random generator before the model
        // loads.
        EngineContext& context = EngineContext::renew();
        context.createRandomGenerator(1);
        context.systemModel().load(path);
    });
    // The context is destroyed outside messageOf, so it goes away whether or not the load threw.
    EngineContext::destroy();
    return message;
}

// One message covers every malformed text: a wrong part count, an empty part, a trailing dot,
// letters, a sign or a value over 255.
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
    // Classes D and E have no netid or hostid, so both extractors throw with a message naming the
    // class.
    EXPECT_EQ(messageOf([&] { d.extractHostid(); }), "IPv4 addresses of class D does not contain a hostid");
    EXPECT_EQ(messageOf([&] { e.extractHostid(); }), "IPv4 addresses of class E does not contain a hostid");
    EXPECT_EQ(messageOf([&] { d.extractNetid(); }), "IPv4 addresses of class D does not contain a netid");
    EXPECT_EQ(messageOf([&] { e.extractNetid(); }), "IPv4 addresses of class E does not contain a netid");
}

// The netid leaves out the class prefix bits. 191 is 10111111, whose low six bits give 0x3F,
// followed by 200; 223 is 11011111, whose low five bits give 0x1F, followed by 0x0102. Class A's
// leading bit is 0, so 10 stays 10.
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
        // The MAC is 01:00:5e followed by the group's low 23 bits: 129 (0x81) keeps only 0x01, and
        // 255 becomes 0x7f.
        EXPECT_EQ(IPv4Address::fromString(c.group).multicastMacAddress().toString(), c.mac);
    }
    // The same group built byte by byte prints the same dotted text and counts as multicast.
    IPv4MulticastAddress built;
    built.setByte(0, 239);
    built.setByte(1, 129);
    built.setByte(2, 1);
    built.setByte(3, 2);
    EXPECT_EQ(built.toString(), "239.129.1.2");
    EXPECT_TRUE(built.isMulticast());
}

}  // namespace
}  // namespace netsim::test
