#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "simulator/timesync/PtpInstance.h"
#include "simulator/timesync/PtpMessagePayload.h"

// The gPTP machines on their own: a sender that records what a port sends (and may start its
// transmission at once, as an idle transmitter does), a clock that a slave end device reads.
namespace netsim::test {
namespace {

class RecordingSender : public SyncSender {
public:
    RecordingSender(PtpMessagePool& pool, PtpPort& port) : pool_(pool), port_(port) {}
    ~RecordingSender() override {
        for (Sent& sent : sent_) sent.payload->release();
    }

    struct Sent {
        double time;
        PtpMessagePayload* payload;
        const PtpMessage& message() const { return payload->message(); }
    };

    bool canSend() const override { return connected; }
    PtpMessagePayload* makePayload(const PtpMessage& sync) override { return pool_.create(sync); }
    void send(double time, PtpMessagePayload* payload) override {
        payload->retain();  // as the frame would
        sent_.push_back({time, payload});
        if (startsAtOnce) port_.transmissionStarted(time + transmitDelay, payload);
    }
    // The transmitter starts the frame later (it was busy).
    void startLater(double time, std::size_t index) { port_.transmissionStarted(time, sent_[index].payload); }

    const std::vector<Sent>& sent() const { return sent_; }

    bool connected = true;
    bool startsAtOnce = true;
    double transmitDelay = 0.0;

private:
    PtpMessagePool& pool_;
    PtpPort& port_;
    std::vector<Sent> sent_;
};

class FakeClock : public SlaveClock {
public:
    explicit FakeClock(double rate) : rate_(rate) {}
    double localTime(double time) const override { return time * rate_; }
    void correctRate(double ratio, double time) override { corrections.push_back({ratio, time}); }

    struct Correction {
        double ratio;
        double time;
    };
    std::vector<Correction> corrections;

private:
    double rate_;
};

// One instance with ports of the given roles, each with its recording sender.
struct InstanceFixture {
    explicit InstanceFixture(std::vector<PtpRole> roles, bool host = false)
        : instance("D", host, 1.0, 0) {
        instance.setClockIdentity(0x00AABBFFFE000001);
        for (std::size_t i = 0; i < roles.size(); ++i) {
            PtpPort& port = instance.addPort("P" + std::to_string(i + 1), roles[i]);
            senders.push_back(std::make_unique<RecordingSender>(pool, port));
            port.setSender(senders.back().get());
        }
    }
    RecordingSender& sender(uint16_t port) { return *senders[port - 1u]; }

    PtpMessagePool pool;
    PtpInstance instance;
    std::vector<std::unique_ptr<RecordingSender>> senders;
};

// A Sync as a relay or the grandmaster makes it.
PtpMessage engineSync(double origin, double correction, double rateRatio = 1.0, uint16_t sequenceId = 0) {
    PtpMessage sync(PtpMessageType::Sync);
    sync.header().correctionField = correction;
    sync.header().sequenceId = sequenceId;
    sync.header().sourcePortIdentity = {0x1122, 1};
    sync.setTimestamp(PtpTimestamp::fromSeconds(origin));
    PtpFollowUpInformation information;
    information.cumulativeScaledRateOffset = PtpFollowUpInformation::scaleRate(rateRatio - 1.0);
    information.preciseOriginTimestamp = origin;
    sync.setFollowUpInformation(information);
    return sync;
}

// Ticks the grandmaster at multiples of the period, as its tick task does, until `end`.
void tick(PtpInstance& grandmaster, double period, double end) {
    for (double t = 0.0; t < end + 1e-9; t += period) grandmaster.updateLocalClock(t);
}

std::vector<double> sendTimes(const RecordingSender& sender) {
    std::vector<double> times;
    for (const auto& sent : sender.sent()) times.push_back(sent.time);
    return times;
}

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

// The first Sync leaves once a sync interval (2^-3 s) has passed since the first tick, at the
// first tick at or after it; each further one a sync interval after the tick that sent the last.
TEST(GptpMachineTest, GrandmasterSendsAtTheFirstTickOfEachSyncInterval) {
    struct Case {
        double period;
        std::vector<double> sends;
    } const cases[] = {
        {0.01, {0.13, 0.26, 0.39, 0.52}},
        {0.2, {0.2, 0.4, 0.6}},
        {0.05, {0.15, 0.3, 0.45, 0.6}},
        {0.125, {0.125, 0.25, 0.375, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        InstanceFixture gm({PtpRole::Master}, true);
        tick(gm.instance, c.period, 0.6);
        expectTimes(sendTimes(gm.sender(1)), c.sends);
    }
}

// Every Sync is sent, also when its transmission starts (and its egress time stamp comes
// back) while the machine is still sending it; each carries the next sequenceId, its origin in
// whole nanoseconds, and as correctionField the rest: the origin's part below a nanosecond and
// the time from the tick to its first bit.
TEST(GptpMachineTest, EverySyncIsSentAndCorrectedByItsOwnEgressTime) {
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce);
        InstanceFixture gm({PtpRole::Master}, true);
        RecordingSender& sender = gm.sender(1);
        sender.startsAtOnce = atOnce;
        sender.transmitDelay = 2e-6;
        for (double t = 0.0; t < 0.53; t += 0.01) {
            std::size_t before = sender.sent().size();
            gm.instance.updateLocalClock(t);
            if (!atOnce && sender.sent().size() > before) sender.startLater(t + 5e-6, before);
        }
        ASSERT_EQ(sender.sent().size(), 4u);
        for (uint16_t i = 0; i < 4; ++i) {
            const PtpMessage& sync = sender.sent()[i].message();
            const double tick = sender.sent()[i].time;
            EXPECT_NEAR(tick, 0.13 * (i + 1), 1e-9);
            EXPECT_EQ(sync.header().sequenceId, i);
            const double origin = sync.followUpInformation()->preciseOriginTimestamp;
            EXPECT_NEAR(origin * 1e9, std::round(origin * 1e9), 1e-6);
            EXPECT_NEAR(origin + sync.header().correctionField, tick + (atOnce ? 2e-6 : 5e-6), 1e-15);
            EXPECT_EQ(sync.timestamp(), PtpTimestamp::fromSeconds(origin));
            EXPECT_EQ(sync.followUpInformation()->cumulativeScaledRateOffset, 0);
            EXPECT_EQ(sync.header().logMessageInterval, -3);
            EXPECT_EQ(sync.header().sourcePortIdentity, (PtpPortIdentity{0x00AABBFFFE000001, 1}));
        }
        EXPECT_EQ(gm.instance.port(1).syncSequenceId(), 4);
        EXPECT_EQ(gm.instance.port(1).mdSyncSend().awaitedSync(), nullptr);
    }
}

// The steps of the machine that sends Syncs, from each state, with what each input does.
TEST(GptpMachineTest, SyncSendingSteps) {
    using SM = PtpPort::MDSyncSendSM;
    enum Input { Record, OwnTimestamp, OtherTimestamp };
    struct Case {
        const char* what;
        bool connected;
        bool startsAtOnce;
        std::vector<Input> inputs;
        uint8_t state;
        std::size_t sent;
        uint16_t nextSequenceId;
    } const cases[] = {
        {"a record sends a Sync", true, false, {Record}, SM::SEND_SYNC_ONE_STEP, 1, 1},
        {"its time stamp corrects it", true, false, {Record, OwnTimestamp}, SM::SET_CORRECTION_FIELD, 1, 1},
        {"another frame's time stamp is not its own", true, false, {Record, OtherTimestamp},
         SM::SEND_SYNC_ONE_STEP, 1, 1},
        {"a record waits while a Sync awaits its time stamp", true, false, {Record, Record},
         SM::SEND_SYNC_ONE_STEP, 1, 1},
        {"after the correction the next record sends", true, false, {Record, OwnTimestamp, Record},
         SM::SEND_SYNC_ONE_STEP, 2, 2},
        {"a transmission that starts at once corrects at once", true, true, {Record}, SM::SET_CORRECTION_FIELD, 1,
         1},
        {"without a link nothing is sent and no number is used", false, false, {Record, Record},
         SM::SEND_SYNC_ONE_STEP, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceFixture relay({PtpRole::Slave, PtpRole::Master});
        RecordingSender& sender = relay.sender(2);
        sender.connected = c.connected;
        sender.startsAtOnce = c.startsAtOnce;
        PtpPort& port = relay.instance.port(2);
        PtpMessagePool other;
        PtpMessagePayload* stranger = other.create(engineSync(0.0, 0.0));
        double t = 1.0;
        for (Input input : c.inputs) {
            t += 0.1;
            if (input == Record) {
                PortSyncSync record;
                record.localPortNumber = 1;
                port.offerPortSyncSync(record);
                port.evaluatePortSyncSyncSend(t);
            } else if (input == OwnTimestamp) {
                sender.startLater(t, sender.sent().size() - 1);
            } else {
                port.transmissionStarted(t, stranger);
            }
        }
        EXPECT_EQ(port.mdSyncSend().state(), c.state);
        EXPECT_EQ(sender.sent().size(), c.sent);
        EXPECT_EQ(port.syncSequenceId(), c.nextSequenceId);
    }
}

// A port whose link appears after a Sync could not be sent still sends the next one.
TEST(GptpMachineTest, AnUnsentSyncLeavesNothingToWaitFor) {
    InstanceFixture gm({PtpRole::Master}, true);
    gm.sender(1).connected = false;
    tick(gm.instance, 0.01, 0.2);
    EXPECT_TRUE(gm.sender(1).sent().empty());
    gm.sender(1).connected = true;
    for (double t = 0.21; t < 0.27; t += 0.01) gm.instance.updateLocalClock(t);
    ASSERT_EQ(gm.sender(1).sent().size(), 1u);
    EXPECT_EQ(gm.sender(1).sent()[0].message().header().sequenceId, 0);
}

// A Sync received on the slave port leaves on every master port, corrected for the link
// before it and the time spent in the relay; on a port of any other role it goes nowhere.
TEST(GptpMachineTest, ARelaySendsWhatItsSlavePortReceivesOnItsMasterPorts) {
    const std::vector<PtpRole> roles = {PtpRole::Master, PtpRole::Slave,   PtpRole::Master,
                                        PtpRole::Passive, PtpRole::Disabled, PtpRole::Master};
    struct Case {
        uint16_t receivingPort;
        std::vector<uint16_t> sendingPorts;
    } const cases[] = {{2, {1, 3, 6}}, {1, {}}, {3, {}}, {4, {}}, {5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receivingPort);
        InstanceFixture relay(roles);
        for (auto& sender : relay.senders) sender->transmitDelay = 4e-6;
        PtpPort& in = relay.instance.port(c.receivingPort);
        in.setNeighbor(1.0, 5e-8);
        in.receptionStarted(1.0);
        const double rateRatio = 1.0 + 1e-6;
        in.receiveSync(1.0 + 7e-6, engineSync(0.875, 3e-6, rateRatio, 9));
        for (uint16_t p = 1; p <= roles.size(); ++p) {
            bool sends = std::find(c.sendingPorts.begin(), c.sendingPorts.end(), p) != c.sendingPorts.end();
            ASSERT_EQ(relay.sender(p).sent().size(), sends ? 1u : 0u) << p;
            if (!sends) continue;
            const PtpMessage& sync = relay.sender(p).sent()[0].message();
            // upstreamTxTime = 1.0 - 5e-8; egress at 1.0 + 7e-6 + 4e-6.
            EXPECT_NEAR(sync.header().correctionField, 3e-6 + (11e-6 + 5e-8) * rateRatio, 1e-15);
            EXPECT_NEAR(sync.followUpInformation()->preciseOriginTimestamp, 0.875, 1e-15);
            EXPECT_NEAR(sync.followUpInformation()->rateRatio(), rateRatio, 1e-12);
            EXPECT_EQ(sync.header().sequenceId, 0);  // the relay's own counter
            EXPECT_EQ(sync.header().sourcePortIdentity.portNumber, p);
        }
    }
}

// The neighbour's rate ratio is added at each hop and divides the link delay; the record
// the slave computes takes both.
TEST(GptpMachineTest, TheSlaveComputesGrandmasterTimeAtReceipt) {
    InstanceFixture slave({PtpRole::Slave}, true);
    FakeClock clock(1.0);
    slave.instance.setSlaveClock(&clock);
    PtpPort& port = slave.instance.port(1);
    port.setNeighbor(1.0002, 1e-7);
    port.receptionStarted(2.0);
    port.receiveSync(2.0 + 6.72e-6, engineSync(1.5, 4e-5, 1.0001));
    const auto& clockSlave = slave.instance.clockSlaveSync();
    // rateRatio = 1.0001 + 0.0002; syncReceiptTime = origin + correction + rateRatio / n x d.
    EXPECT_NEAR(clockSlave.syncReceiptTime, 1.5 + 4e-5 + 1.0003 / 1.0002 * 1e-7, 1e-15);
    EXPECT_NEAR(clockSlave.syncReceiptLocalTime, 1e-7 / 1.0002 + (2.0 - 1e-7 / 1.0002), 1e-15);
    EXPECT_TRUE(clock.corrections.empty());
}

// After its second Sync an end device paces its tasks by the grandmaster, once; two Syncs that
// give no finite positive ratio make it wait for the next.
TEST(GptpMachineTest, TheSlaveCorrectsItsRateOnceAfterTwoDistinctSyncs) {
    struct Case {
        std::vector<double> receipts;  // reception start = grandmaster time of the Sync
        std::size_t correctedAfter;    // Syncs received when the correction happens; 0: never
    } const cases[] = {
        {{1.0, 2.0, 3.0, 4.0}, 2},
        {{1.0, 1.0, 2.0}, 3},  // one instant twice: no ratio from it
        {{1.0}, 0},
    };
    for (const Case& c : cases) {
        InstanceFixture slave({PtpRole::Slave}, true);
        FakeClock clock(1.25);
        slave.instance.setSlaveClock(&clock);
        PtpPort& port = slave.instance.port(1);
        for (std::size_t i = 0; i < c.receipts.size(); ++i) {
            port.receptionStarted(c.receipts[i]);
            port.receiveSync(c.receipts[i], engineSync(c.receipts[i], 0.0));
            EXPECT_EQ(clock.corrections.size(), c.correctedAfter != 0 && i + 1 >= c.correctedAfter ? 1u : 0u) << i;
        }
        if (c.correctedAfter == 0) continue;
        ASSERT_EQ(clock.corrections.size(), 1u);
        EXPECT_DOUBLE_EQ(clock.corrections[0].ratio, 1.0 / 1.25);
        EXPECT_DOUBLE_EQ(clock.corrections[0].time, c.receipts[c.correctedAfter - 1]);
        EXPECT_DOUBLE_EQ(slave.instance.correctedRateRatio(), 0.8);
    }
}

// A Sync without the follow-up information (a replayed capture) and any message that is not
// a Sync leave the machines as they are.
TEST(GptpMachineTest, OnlyEngineMadeSyncsAreTaken) {
    InstanceFixture relay({PtpRole::Slave, PtpRole::Master});
    PtpPort& in = relay.instance.port(1);
    PtpMessage captured = engineSync(1.0, 0.0);
    captured = PtpMessage::decode(captured.octets());
    in.receiveSync(1.0, captured);
    PtpMessage followUp = engineSync(1.0, 0.0);
    followUp.header().messageType = PtpMessageType::Follow_Up;
    in.receiveSync(1.0, PtpMessage::decode(followUp.octets()));
    EXPECT_EQ(in.mdSyncReceive().state(), PtpPort::MDSyncReceiveSM::DISCARD);
    EXPECT_TRUE(relay.sender(2).sent().empty());
    in.receiveSync(1.0, engineSync(1.0, 0.0));
    EXPECT_EQ(in.mdSyncReceive().state(), PtpPort::MDSyncReceiveSM::WAITING_FOR_SYNC);
    EXPECT_EQ(relay.sender(2).sent().size(), 1u);
}

}  // namespace
}  // namespace netsim::test
