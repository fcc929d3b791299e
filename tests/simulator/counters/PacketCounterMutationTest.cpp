#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "TempDir.h"
#include "simulator/ModelLoad.h"
#include "simulator/xml/Mutator.h"

namespace netsim::test {
namespace {

// The children of a host port and of a switch port, damaged in every way the mutator knows;
// the network around them stays intact so that the damage reaches the counter readers.
const char* const kSeeds[] = {
    R"(<EgressInterface><PacketCounters><Counter type="IPv4 Datagram"/><Counter type="gPTP Sync Message"/>)"
    R"(</PacketCounters></EgressInterface><IngressInterface><PacketCounters><Counter type="PTP Sync Message"/>)"
    R"(<Counter type="UDP Datagram"/></PacketCounters></IngressInterface>)",
    R"(<IngressInterface><PacketCounters><Counter type="PTP Message"/><Counter type="PROFINET RT Frame"/>)"
    R"(<Counter type="gPTP Peer_Delay_Resp_Follow_Up Message"/></PacketCounters></IngressInterface>)",
    // Refused as it stands: "PTP Message" and "gPTP Message" share their short name.
    R"(<EgressInterface><PacketCounters><Counter type="gPTP Message"/><Counter type="PTP Message"/>)"
    R"(</PacketCounters></EgressInterface>)",
};

const char* const kChunks[] = {
    "%s", "%n", "\xc3\xa9", " type=\"\"", " type=\"gPTP Message\"", " type=\"PTP Message\"", " type=\"Sync\"",
    " type=\"PTP Announce Message\"", " type=\"gPTP Announce Message\"", "<Counter type=\"UDP Datagram\"/>",
    "<Counter/>", "<PacketCounters>", "</PacketCounters>", "<EgressInterface>", "</IngressInterface>", "<!--c-->",
    "&amp;", "&#0;", "<Table/>",
};

std::string network(const std::string& hostPortChildren, const std::string& switchPortChildren) {
    return R"(<Hosts><Host name="H1"><EthernetPorts><EthernetPort name="P1" portNumber="1">)" + hostPortChildren +
           R"(</EthernetPort></EthernetPorts></Host></Hosts><Switches><Switch name="SW1">)"
           R"(<EthernetPort name="P1" portNumber="1">)" +
           switchPortChildren +
           R"(</EthernetPort></Switch></Switches><EthernetLinks><Link name="L1" portA="H1.P1" portB="SW1.P1"/>)"
           R"(</EthernetLinks>)";
}

// Every damaged network must load and boot, or end in the engine's error; nothing else.
TEST(PacketCounterMutationTest, DamagedCounterElementsEndInSuccessOrAnEngineError) {
    // Bounded by count, not time, so the sanitizer builds run the same cases.
    constexpr int kCases = 600;
    Mutator mutator(0xc0de, kChunks);
    TempDir dir;
    std::set<std::string> raisedBy;
    for (int i = 0; i < kCases; ++i) {
        std::string children = kSeeds[mutator.below(std::size(kSeeds))];
        mutator.mutate(children);
        bool onHost = mutator.below(2) == 0;
        std::string path = dir.write("network.orvo", "<Network version=\"40\">" +
                                                         network(onHost ? children : "", onHost ? "" : children) +
                                                         "</Network>");
        loadAndBootNotingEngineErrors(path, raisedBy);
        ASSERT_FALSE(HasFailure()) << "case " << i << ": " << printable(children);
    }
    // The cases must reach the counter readers' refusals, not just stop at broken markup.
    for (const char* function : {"PacketCounterManager::createPacketCounter",
                                 "PacketCounterManager::verifyCounterUniqness", "EthernetPort::readChildElements"})
        EXPECT_TRUE(raisedBy.contains(function)) << function;
}

}  // namespace
}  // namespace netsim::test
