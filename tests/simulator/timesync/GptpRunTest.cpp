#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "simulator/ModelLoad.h"
#include "simulator/ethernet/NetworkRun.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/timesync/GptpDomain.h"

// Whole runs of small gPTP networks through the host operations: the grandmaster GM, the
// time-aware switch SW1 and the slave ECU1, whose clock runs 1e-4 fast. SW1 also has a passive
// port to ECU2, a disabled one to ECU3 and a master port without a link. All ports run at
// 100 Mbit/s; the links propagate for 100 ns (GM-SW1) and 200 ns (SW1-ECU1).
namespace netsim::test {
namespace {

constexpr double kTolerance = 1e-9;
constexpr double kSyncTime = 6.72e-6;  // a 64-byte Sync at 100 Mbit/s
constexpr double kDrift = 1.0001;

std::string hostElement(const std::string& name, const std::string& extra = "") {
    return "<Host name=\"" + name + "\"" + extra +
           "><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\"/></EthernetPorts></Host>";
}

// The domain's attributes and SW1's port roles in PTP port order (the PTP port numbers then
// differ from the switch's slots: P2 is PTP port 1).
std::string network(const std::string& domainAttributes, const std::string& extraSections = "") {
    return "<GPTPDomains><GPTPDomain name=\"D\" grandMaster=\"GM\"" + domainAttributes +
           R"(><GPTPHost name="GM"><Port name="P1" state="master"/></GPTPHost>
              <GPTPSwitch name="SW1"><Port name="P2" state="master"/><Port name="P1" state="slave"/>
                <Port name="P3" state="passive"/><Port name="P4" state="disabled"/><Port name="P5" state="master"/>
              </GPTPSwitch>
              <GPTPHost name="ECU1"><Port name="P1" state="slave"/></GPTPHost>
              <GPTPHost name="ECU2"><Port name="P1" state="slave"/></GPTPHost>
              <GPTPSensor name="S1"/>
              <GPTPHost name="ECU3"><Port name="P1" state="slave"/></GPTPHost></GPTPDomain></GPTPDomains>
              <IPDUs><Ipdu name="Status" bitSize="64" period="0.01" offset="0" sourceHost="ECU1"/>
                <Ipdu name="Time" bitSize="64" period="0.005" offset="0" sourceHost="GM"/></IPDUs><Hosts>)" +
           hostElement("GM") + hostElement("ECU1", " drift=\"1.0001\"") + hostElement("ECU2") + hostElement("ECU3") +
           R"(</Hosts><Switches><Switch name="SW1">
                <EthernetPort name="P1" portNumber="1"/><EthernetPort name="P2" portNumber="2"/>
                <EthernetPort name="P3" portNumber="3"/><EthernetPort name="P4" portNumber="4"/>
                <EthernetPort name="P5" portNumber="5"/></Switch></Switches>
              <EthernetLinks><Link name="L1" portA="GM.P1" portB="SW1.P1" length="10"/>
                <Link name="L2" portA="SW1.P2" portB="ECU1.P1" length="20"/>
                <Link name="L3" portA="SW1.P3" portB="ECU2.P1"/><Link name="L4" portA="SW1.P4" portB="ECU3.P1"/>
              </EthernetLinks>)" +
           extraSections;
}

// Runs an action at a time inside the run, to look at the machines.
class Probe final : public Task {
public:
    explicit Probe(std::function<void()> action) : Task("probe"), action_(std::move(action)) {}
    int32_t onCommence(double) override {
        action_();
        return 0;
    }

private:
    std::function<void()> action_;
};

const PtpInstance& instanceOf(NetworkRun& run, const std::string& device) {
    for (const auto& domain : run.model().gptpDomains().domains())
        for (const auto& instance : domain->instances())
            if (instance->deviceName() == device) return *instance;
    throw std::runtime_error("no instance for " + device);
}

// The grandmaster ticks every 10 ms and its Syncs leave at the ticks 0.13, 0.26, 0.39, 0.52 s
// (a sync interval of 2^-3 s after the first tick, rounded up to a tick).
std::vector<double> syncTicks() { return {13 * 0.01, 26 * 0.01, 39 * 0.01, 52 * 0.01}; }

void expectJobs(const std::vector<Row>& rows, const std::string& name, const std::vector<double>& starts,
                double duration) {
    ASSERT_EQ(rows.size(), starts.size()) << name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::get<std::string>(rows[i][0]), name);
        EXPECT_NEAR(std::get<double>(rows[i][1]), starts[i], kTolerance) << name << " " << i;
        EXPECT_NEAR(std::get<double>(rows[i][2]), starts[i] + duration, kTolerance) << name << " " << i;
    }
}

std::vector<double> shifted(const std::vector<double>& times, double by) {
    std::vector<double> result;
    for (double t : times) result.push_back(t + by);
    return result;
}

// Every Sync the grandmaster sends is relayed by SW1 on its master port as soon as its
// ingress delay is over, and reaches ECU1; none leaves on the passive, disabled or unlinked
// ports. Each Sync carries the next sequenceId of its port.
TEST(GptpRunTest, SyncsLeaveTheGrandmasterAndAreRelayedOnMasterPortsOnly) {
    NetworkRun run(network(""));
    std::vector<uint16_t> sequenceIds;
    Probe probe([&] {
        for (const char* device : {"GM", "SW1"})
            for (const auto& port : instanceOf(run, device).ports()) sequenceIds.push_back(port->syncSequenceId());
    });
    probe.scheduleGlobal(0.55, 0.55);
    run.run(0.6);

    const std::vector<double> ticks = syncTicks();
    expectJobs(run.jobs("GM.P1.EI.Tx"), "EthHwTx Sync", ticks, kSyncTime);
    // 100 ns on the link, 6.72 us of reception, 3 us of ingress delay at SW1.
    expectJobs(run.jobs("SW1.P1.II"), "EthIiRx Sync", shifted(ticks, 1e-7 + kSyncTime), 3e-6);
    expectJobs(run.jobs("SW1.P2.EI.Tx"), "EthHwTx Sync", shifted(ticks, 1e-7 + kSyncTime + 3e-6), kSyncTime);
    expectJobs(run.jobs("ECU1.P1.II.Rx"), "EthHwRx Sync", shifted(ticks, 3e-7 + kSyncTime + 3e-6), kSyncTime);
    for (const char* port : {"SW1.P3.EI.Tx", "SW1.P4.EI.Tx", "SW1.P5.EI.Tx", "ECU2.P1.II.Rx", "ECU3.P1.II.Rx"})
        EXPECT_TRUE(run.jobs(port).empty()) << port;

    // Four frames of 64 bytes each (the FCS not counted), under the Syncs' fixed colour code.
    auto statistics = run.results().rows(
        "select r.name, p.frame_count, p.bit_count, p.color_code from port_stat p join active_resource r on "
        "r.id = p.active_resource_id where p.flow_name = 'Sync' order by r.name");
    EXPECT_EQ(statistics, (std::vector<Row>{{text("GM.P1.EI.Tx"), integer(4), integer(4 * 480), integer(2)},
                                            {text("SW1.P2.EI.Tx"), integer(4), integer(4 * 480), integer(2)}}));
    // GM's port, then SW1's in PTP port order: P2, P1, P3, P4, P5 (no link: nothing sent).
    EXPECT_EQ(sequenceIds, (std::vector<uint16_t>{4, 4, 0, 0, 0, 0}));
}

// A master port whose link is cut sends no more Syncs and uses no more sequenceIds; the rest of
// the domain goes on, and nothing is sent into the cut link.
TEST(GptpRunTest, APortWhoseLinkIsCutSendsNoMoreSyncs) {
    NetworkRun run(network("", R"(<Actions><DisableLink name="L2" time="0.3"/></Actions>)"));
    uint16_t sequenceId = 0;
    Probe probe([&] { sequenceId = instanceOf(run, "SW1").port(1).syncSequenceId(); });
    probe.scheduleGlobal(0.55, 0.55);
    run.run(0.6);
    const std::vector<double> ticks = syncTicks();
    expectJobs(run.jobs("GM.P1.EI.Tx"), "EthHwTx Sync", ticks, kSyncTime);
    expectJobs(run.jobs("SW1.P2.EI.Tx"), "EthHwTx Sync", shifted({ticks[0], ticks[1]}, 1e-7 + kSyncTime + 3e-6),
               kSyncTime);
    EXPECT_EQ(sequenceId, 2);
    EXPECT_EQ(run.results().rows("select count(*) from dropped_frame_stat"), (std::vector<Row>{{integer(0)}}));
}

// The grandmaster's clock ticks on its CPU every sync period from 0, a picosecond each, beside
// the periodic work there (a producer every 5 ms, from 0 too); they are not the CPU's queued job.
TEST(GptpRunTest, TheGrandmasterTicksOnItsCpu) {
    NetworkRun run(network(""));
    run.run(0.1);
    auto producer = run.results().rows(
        "select count(*) from job j join task t on t.id = j.task_id join active_resource r on "
        "r.id = j.active_resource_id where r.name = 'GM.CPU' and t.name = 'PduSwTx Time'");
    EXPECT_EQ(producer, (std::vector<Row>{{integer(20)}}));
    auto ticks = run.results().rows(
        "select j.start_time, j.end_time, j.color_code from job j join task t on t.id = j.task_id join "
        "active_resource r on r.id = j.active_resource_id where r.name = 'GM.CPU' and t.name = 'Update LC Time' "
        "order by j.id");
    ASSERT_EQ(ticks.size(), 10u);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_NEAR(std::get<double>(ticks[k][0]), k * 0.01, kTolerance);
        EXPECT_NEAR(std::get<double>(ticks[k][1]), k * 0.01 + 1e-12, 1e-15);
        EXPECT_EQ(std::get<int64_t>(ticks[k][2]), 3);
    }
}

// ECU1's clock runs 1e-4 fast, so its 10 ms alarm comes every 10 ms / 1.0001 of grandmaster
// time. After its second Sync (received at 0.26 s) it knows the ratio of grandmaster time to
// its own, 1 / 1.0001, and from its next alarm on they come every 10 ms exactly.
TEST(GptpRunTest, TheSlaveFollowsTheGrandmasterAfterItsSecondSync) {
    NetworkRun run(network(""));
    double before = -1.0;
    double after = -1.0;
    Probe early([&] { before = instanceOf(run, "ECU1").correctedRateRatio(); });
    Probe late([&] { after = instanceOf(run, "ECU1").correctedRateRatio(); });
    const std::vector<double> ticks = syncTicks();
    const double secondSync = ticks[1] + 3e-7 + 2 * kSyncTime + 3e-6;  // its reception ends
    early.scheduleGlobal(secondSync - 1e-9, secondSync - 1e-9);
    late.scheduleGlobal(0.5, 0.5);
    run.run(0.6);
    EXPECT_EQ(before, 0.0);
    EXPECT_NEAR(after, 1.0 / kDrift, 1e-12);

    std::vector<double> expected;
    for (int k = 0; k <= 26; ++k) expected.push_back(k * 0.01 / kDrift);  // the last before the correction
    for (int m = 1; expected.back() + 0.01 < 0.6; ++m) expected.push_back(0.26 / kDrift + m * 0.01);
    auto alarms = run.jobs("ECU1.CPU.Counter");
    ASSERT_EQ(alarms.size(), expected.size());
    for (std::size_t i = 0; i < alarms.size(); ++i)
        EXPECT_NEAR(std::get<double>(alarms[i][1]), expected[i], kTolerance) << i;
}

// With vlanTag the Syncs carry a VLAN tag (66 bytes instead of 64) and go out at the domain's
// priority: priority 7 overtakes a queued frame of priority 0, the port's default does not.
TEST(GptpRunTest, SyncsAreTaggedAndPrioritisedAsTheDomainSays) {
    struct Case {
        const char* attributes;
        double syncTime;
        int framesBefore;  // 1518-byte frames sent before the Sync
    } const cases[] = {
        {"", kSyncTime, 2},
        {R"( vlanTag="true" vlanId="10")", 6.88e-6, 2},
        {R"( vlanTag="false" vlanPriority="7")", kSyncTime, 1},
        {R"( vlanTag="true" vlanId="4096" vlanPriority="7")", 6.88e-6, 1},
    };
    const double bigFrame = (1518 * 8 + 160) / 1e8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        NetworkRun run(
            network(c.attributes, R"(<Vlans><Vlan name="V1" vid="1"><EthernetPort name="GM.P1" tagged="false"/>
                                                 <EthernetPort name="SW1.P1" tagged="false"/></Vlan></Vlans>)"));
        const double tick = syncTicks()[0];
        run.send(tick - 1e-6, "GM.P1", 1500, "Big");
        run.send(tick - 1e-6, "GM.P1", 1500, "Big");
        run.run(0.2);
        auto jobs = run.jobs("GM.P1.EI.Tx");
        ASSERT_EQ(jobs.size(), 3u);
        const Row& sync = jobs[static_cast<std::size_t>(c.framesBefore)];
        EXPECT_EQ(std::get<std::string>(sync[0]), "EthHwTx Sync");
        const double start = tick - 1e-6 + c.framesBefore * bigFrame;
        EXPECT_NEAR(std::get<double>(sync[1]), start, kTolerance);
        EXPECT_NEAR(std::get<double>(sync[2]), start + c.syncTime, kTolerance);
        // The relay waits for the whole Sync and the ingress delay, whatever the queueing was.
        auto relayed = run.jobs("SW1.P2.EI.Tx");
        ASSERT_EQ(relayed.size(), 1u);
        EXPECT_NEAR(std::get<double>(relayed[0][1]), start + 1e-7 + c.syncTime + 3e-6, kTolerance);
    }
}

// A sync period of 0 (or none given) leaves the grandmaster without ticks: no Sync at all.
TEST(GptpRunTest, WithoutASyncPeriodNothingIsSent) {
    for (const char* period : {"0", ""}) {
        NetworkRun run(network(std::string(" syncPeriod=\"") + period + "\""));
        run.run(0.5);
        EXPECT_TRUE(run.jobs("GM.P1.EI.Tx").empty());
        auto ticks = run.results().rows("select count(*) from task where name = 'Update LC Time'");
        EXPECT_EQ(ticks, (std::vector<Row>{{integer(0)}}));
    }
}

// SW1's ports that are not disabled join the domain's multicast group (01:00:5e:00:01:81) by
// their slots in the switch, in PTP port order: P2, P1, P3, P5.
TEST(GptpRunTest, SwitchPortsJoinTheDomainsMulticastGroupBySlot) {
    NetworkRun run(network(""));
    const std::vector<std::size_t>* ports =
        run.model().findSwitchWithName("SW1").multicastTable().findPorts(GptpDomain::kMulticastAddress);
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(*ports, (std::vector<std::size_t>{1, 0, 2, 4}));
}

// A grandmaster that is no host of its domain sends nothing, and the run says why.
TEST(GptpRunTest, AGrandmasterOutsideTheDomainIsReported) {
    std::string content = network("");
    content.replace(content.find("grandMaster=\"GM\""), 16, "grandMaster=\"GW\"");
    NetworkRun run(content);
    run.run(0.3);
    EXPECT_TRUE(run.jobs("GM.P1.EI.Tx").empty());
    auto messages = run.results().rows("select message_text from message");
    EXPECT_EQ(
        messages,
        (std::vector<Row>{{text("gPTP domain 'D': grandmaster 'GW' is no host of the domain, so no Sync is sent")}}));
}

// The message of loading a network of these sections ('@' stands for the file's path); "" when
// it loads.
std::string loadError(const std::string& sections) {
    TempDir dir;
    std::string message = modelLoadError(dir.write("gptp.orvo", "<Network version=\"40\">" + sections + "</Network>"));
    EngineContext::destroy();
    return message;
}

// What the domain section refuses, each with its message.
TEST(GptpLoadTest, InvalidDomainsAreRefused) {
    const std::string body = R"(<GPTPHost name="GM"><Port name="P1" state="master"/></GPTPHost>)";
    struct Case {
        std::string domain;
        std::string message;
    } const cases[] = {
        {R"(<GPTPDomain name="D" priority="1">)" + body,
         "Encountered an invalild attribute in GPTPDomain element: priority"},
        {R"(<GPTPDomain name="D"><GPTPBridge name="SW1"/>)",
         "Encountered an invalild element in GPTPDomain element: GPTPBridge"},
        {R"(<GPTPDomain name="D" syncPeriod="0.0005">)",
         "Element gPTPDomain, attribute syncPeriod=\"0.0005\"; must be a number in the range 1 ms .. 100 s"},
        {R"(<GPTPDomain name="D" syncPeriod="100.5">)",
         "Element gPTPDomain, attribute syncPeriod=\"100.5\"; must be a number in the range 1 ms .. 100 s"},
        {R"(<GPTPDomain name="D" syncPeriod="nan">)",
         "Element gPTPDomain, attribute syncPeriod=\"nan\"; must be a number in the range 1 ms .. 100 s"},
        {R"(<GPTPDomain name="D" syncPeriod="10ms">)",
         "Element gPTPDomain, attribute syncPeriod=\"10ms\"; must be a number in the range 1 ms .. 100 s"},
        {R"(<GPTPDomain name="D" syncPeriod="0.001" vlanId="4096">)" + body, ""},
        {R"(<GPTPDomain name="D" syncPeriod="100" vlanId="1">)" + body, ""},
        {R"(<GPTPDomain name="D" vlanId="0">)",
         "Element gPTPDomain with name='D': Attribute vlanId must be a number in the range 1..4096"},
        {R"(<GPTPDomain name="D" vlanId="4097">)",
         "Element gPTPDomain with name='D': Attribute vlanId must be a number in the range 1..4096"},
        {R"(<GPTPDomain name="D" vlanId="ten">)",
         "Element gPTPDomain with name='D': Attribute vlanId must be a number in the range 1..4096"},
        {R"(<GPTPDomain name="D" vlanTag="yes">)",
         "Element gPTPDomain with name='D': Attribute vlanTag must be either 'true' or 'false'"},
        {R"(<GPTPDomain name="D" vlanPriority="8">)",
         "Element gPTPDomain with name='D': Attribute vlanPriority must be a number in the range 0..7, not '8'"},
        {R"(<GPTPDomain name="D" vlanPriority="high">)",
         "Element gPTPDomain with name='D': Attribute vlanPriority must be a number in the range 0..7, not 'high'"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM" role="gm"/>)",
         "Encountered an invalild attribute in GPTPHost element: role"},
        {R"(<GPTPDomain name="D"><GPTPSwitch name="SW1" domain="0"/>)",
         "Encountered an invalild attribute in GPTPHost element: domain"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM" rateRatio="0"/>)",
         "@: element 'GPTPHost' with name='GM': attribute 'rateRatio' must be a finite positive number, not '0'"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM" rateRatio="-1.5"/>)",
         "@: element 'GPTPHost' with name='GM': attribute 'rateRatio' must be a finite positive number, not '-1.5'"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM" rateRatio="inf"/>)",
         "@: element 'GPTPHost' with name='GM': attribute 'rateRatio' must be a finite positive number, not 'inf'"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM" rateRatio="fast"/>)",
         "@: element 'GPTPHost' with name='GM': attribute 'rateRatio' must be a finite positive number, not 'fast'"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM"><Port name="P1" state="master" speed="1"/></GPTPHost>)",
         "Encountered an invalild attribute in GPTPDevice element: speed"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM"><Port name="P1" state="primary"/></GPTPHost>)",
         "Unknown gPTP port state: primary"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM"><Port name="P1"/></GPTPHost>)", "Unknown gPTP port state: "},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM"><Port name="P1" state="Master"/></GPTPHost>)",
         "Unknown gPTP port state: Master"},
        // Names that the set-up resolves: a host where a switch is meant, and the reverse.
        {R"(<GPTPDomain name="D"><GPTPHost name="SW1"/>)", "No EndDevice with name 'SW1'"},
        {R"(<GPTPDomain name="D"><GPTPSwitch name="GM"/>)", "No Switch with name 'GM' found in SwitchList\n"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM"><Port name="P9" state="master"/></GPTPHost>)",
         "Host 'GM' has no EthernetPort named 'P9'"},
        {R"(<GPTPDomain name="D">)" + body + R"(</GPTPDomain><GPTPDomain name="E"><GPTPHost name="GM"/>)",
         "@: device 'GM' is named by more than one gPTP instance (gPTP domains 'D' and 'E')"},
        {R"(<GPTPDomain name="D"><GPTPHost name="GM"><Port name="P1" state="master"/><Port name="P1" state="slave"/>)"
         R"(</GPTPHost>)",
         "@: gPTP domain 'D': port 'GM.P1' is named by more than one gPTP port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        EXPECT_EQ(
            loadError("<GPTPDomains>" + c.domain + "</GPTPDomain></GPTPDomains><Hosts>" + hostElement("GM") +
                      R"(</Hosts><Switches><Switch name="SW1"><EthernetPort name="P1" portNumber="1"/></Switch>)"
                      R"(</Switches><EthernetLinks><Link name="L1" portA="GM.P1" portB="SW1.P1"/></EthernetLinks>)"),
            c.message);
    }
}

// Roles under which a Sync would come back to a switch that relayed it are refused: it would
// circle for ever, one more with every Sync of the grandmaster.
TEST(GptpLoadTest, RolesThatRelaySyncsInACycleAreRefused) {
    auto domain = [](const std::string& sw1, const std::string& sw2) {
        return R"(<GPTPDomain name="D" grandMaster="GM"><GPTPHost name="GM"><Port name="P1" state="master"/></GPTPHost>
                  <GPTPSwitch name="SW1"><Port name="P1" state="slave"/><Port name="A" state=")" +
               sw1 + R"("/><Port name="B" state="slave"/></GPTPSwitch>
                  <GPTPSwitch name="SW2"><Port name="A" state="slave"/><Port name="B" state=")" +
               sw2 + R"("/></GPTPSwitch></GPTPDomain>)";
    };
    struct Case {
        std::string domain;
        std::string message;
    } const cases[] = {
        {domain("master", "master"),
         "@: gPTP domain 'D': Syncs would be relayed in a cycle through the master ports "
         "SW1.A -> SW2.B"},
        {domain("master", "passive"), ""},
        {domain("passive", "master"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadError("<GPTPDomains>" + c.domain + "</GPTPDomains><Hosts>" + hostElement("GM") +
                            R"(</Hosts><Switches><Switch name="SW1"><EthernetPort name="P1" portNumber="1"/>
                              <EthernetPort name="A" portNumber="2"/><EthernetPort name="B" portNumber="3"/></Switch>
                              <Switch name="SW2"><EthernetPort name="A" portNumber="1"/>
                              <EthernetPort name="B" portNumber="2"/></Switch></Switches><EthernetLinks>
                              <Link name="L0" portA="GM.P1" portB="SW1.P1"/><Link name="L1" portA="SW1.A" portB="SW2.A"/>
                              <Link name="L2" portA="SW2.B" portB="SW1.B"/></EthernetLinks>)"),
                  c.message);
    }
}

}  // namespace
}  // namespace netsim::test
