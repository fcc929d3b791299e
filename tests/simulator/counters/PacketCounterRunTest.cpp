/*
 * Checks packet counters end to end. Topology text is built as strings and either loaded through
 * the model loader, to compare its exact error message, or run with NetworkRun, to read the counts
 * the run persists. twoHosts and counters compose the XML. loadError wraps that XML in a Network
 * element and returns the load error, which is empty when the model loads. The run test joins the
 * packet_counter table to active_resource, so each count appears under the name of the interface
 * it sits on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "simulator/ModelLoad.h"
#include "simulator/ethernet/NetworkRun.h"

// Packet counters as the topology configures them and as a run writes them.
namespace netsim::test {
namespace {

// H1.P1 and H2.P1 linked directly; the port children go into H1.P1.
std::string twoHosts(const std::string& h1PortChildren, const std::string& h1PortAttributes = "",
                     const std::string& h2PortChildren = "") {
    // h1PortAttributes is spliced into the start tag of H1.P1 after portNumber; when it is empty
    // it only leaves a trailing space before the closing bracket. The link length is fixed at 0.1.
    return "<Hosts><Host name=\"H1\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" " + h1PortAttributes +
           ">" + h1PortChildren + "</EthernetPort></EthernetPorts></Host><Host name=\"H2\"><EthernetPorts>"
           "<EthernetPort name=\"P1\" portNumber=\"1\">" + h2PortChildren +
           "</EthernetPort></EthernetPorts></Host></Hosts><EthernetLinks><Link name=\"L1\" portA=\"H1.P1\" "
           "portB=\"H2.P1\" length=\"0.1\"/></EthernetLinks>";
}

// side is the interface element, EgressInterface or IngressInterface, so one call yields a single
// PacketCounters list under it; callers concatenate calls to configure both sides.
std::string counters(const std::string& side, const std::string& elements) {
    return "<" + side + "><PacketCounters>" + elements + "</PacketCounters></" + side + ">";
}

std::string loadError(const std::string& content) {
    // The directory lives only for this call, so the file exists while modelLoadError reads it.
    TempDir dir;
    return modelLoadError(dir.write("network.orvo", "<Network version=\"40\">" + content + "</Network>"));
}

TEST(PacketCounterRunTest, LoadMessages) {
    struct Case {
        const char* label;
        std::string network;
        std::string message;
    };
    const std::string sync = "<Counter type=\"PTP Sync Message\"/>";
    const std::string gptpSync = "<Counter type=\"gPTP Sync Message\"/>";
    // A case passes only on an exact match: duplicate errors end in a newline, some errors start
    // with "@: ", and an empty message means the model loaded. Two PacketCounters lists under one
    // side still form one set, while the two sides and the two ends of a link are separate. Only
    // the type attribute is checked, not the element name.
    const std::vector<Case> cases = {
        {"unknown type", twoHosts(counters("EgressInterface", "<Counter type=\"Syncs\"/>")),
         "Invalid Packet Counter PDU type: 'Syncs'"},
        {"PTP and gPTP Sync on one side", twoHosts(counters("IngressInterface", sync + gptpSync)),
         "A packet counter for PTP Sync already exists\n"},
        {"two lists of one side are one set of counters",
         twoHosts("<EgressInterface><PacketCounters>" + sync + "</PacketCounters><PacketCounters>" + gptpSync +
                  "</PacketCounters></EgressInterface>"),
         "A packet counter for PTP Sync already exists\n"},
        {"PTP Sync out, gPTP Sync in", twoHosts(counters("EgressInterface", sync) + counters("IngressInterface", gptpSync)),
         ""},
        {"one type on both ports of a link",
         twoHosts(counters("EgressInterface", sync), "", counters("IngressInterface", sync)), ""},
        {"any element name", twoHosts(counters("EgressInterface", "<Spotter type=\"UDP Datagram\"/>")), ""},
        {"no type", twoHosts(counters("EgressInterface", "<Counter/>")),
         "@: EthernetPort 'H1.P1': packet counter element 'Counter' needs a non-empty attribute 'type'"},
        {"empty type", twoHosts(counters("IngressInterface", "<Counter type=\"\"/>")),
         "@: EthernetPort 'H1.P1': packet counter element 'Counter' needs a non-empty attribute 'type'"},
        {"another attribute", twoHosts(counters("IngressInterface", "<Counter type=\"UDP Datagram\" port=\"319\"/>")),
         "@: element 'Counter': attribute 'port' not valid"},
        {"a child in a counter",
         twoHosts(counters("IngressInterface", "<Counter type=\"UDP Datagram\"><Port/></Counter>")),
         "Element 'Port' is not a valid child element of element 'Counter'"},
        {"a switch port",
         "<Switches><Switch name=\"SW1\"><EthernetPort name=\"P1\" portNumber=\"1\">" +
             counters("IngressInterface", "<Counter type=\"PROFINET RT\"/>") + "</EthernetPort></Switch></Switches>",
         "Invalid Packet Counter PDU type: 'PROFINET RT'"},
        {"a base station port",
         "<BaseStations><BaseStation name=\"BS1\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\">" +
             counters("EgressInterface", "<Counter type=\"gPTP Message\"/><Counter type=\"PTP Message\"/>") +
             "</EthernetPort></EthernetPorts></BaseStation></BaseStations>",
         "A packet counter for PTP PTP Message already exists\n"},
    };
    // EXPECT_EQ lets the loop go on after a failure, and the streamed label names the failing
    // case.
    for (const Case& c : cases) EXPECT_EQ(loadError(c.network), c.message) << c.label;
}

// A frame cut by preemption crosses the link in two parts but is one frame to the counters of
// both ends: H1 sends a 1518-byte frame that an express frame cuts 4.8 us in.
TEST(PacketCounterRunTest, APreemptedFrameCountsOnceAtEachEnd) {
    const std::string ipv4 = "<Counter type=\"IPv4 Datagram\"/>";
    // fpActive and fpst go on H1.P1 only, the sending port; H2.P1 carries just the ingress
    // counter.
    NetworkRun run(twoHosts(counters("EgressInterface", ipv4), "fpActive=\"true\" fpst=\"P P P P P P E E\"",
                            counters("IngressInterface", ipv4)));
    // The 1500-byte payload starts at 0 and the 46-byte express frame follows at 2 us, while the
    // first is still being sent.
    run.send(0.0, "H1.P1", 1500, "BE", "H2.P1", 0);
    run.send(2e-6, "H1.P1", 46, "EX", "H2.P1", 7);
    // The run goes to 1 ms before the counters are read.
    run.run(0.001);

    ASSERT_EQ(run.jobs("H1.P1.EI.Tx").size(), 3u);  // the cut frame's two parts and the express frame
    // Ordered by rowid, the rows come in the order the run wrote them; the transmitter's row is
    // expected first.
    auto rows = run.results().rows(
        "select r.name, c.type, c.count from packet_counter c join active_resource r on r.id = c.active_resource_id "
        "order by c.rowid");
    // Only the two configured counters report: the egress one on H1 and the ingress one on H2.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows[0][0]), "H1.P1.EI.Tx");
    // 2 is the preempted frame once plus the express frame, although the transmitter ran three
    // jobs; counting each part would give 3.
    EXPECT_EQ(std::get<int64_t>(rows[0][2]), 2);
    EXPECT_EQ(std::get<std::string>(rows[1][0]), "H2.P1.II.Rx");
    // The receiving end reaches the same 2, so the two parts of the cut frame count once there
    // too.
    EXPECT_EQ(std::get<int64_t>(rows[1][2]), 2);
}

}  // namespace
}  // namespace netsim::test
