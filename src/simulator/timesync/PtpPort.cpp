/*
 * Runs a port's part of the gPTP time-sync path as chained state machines. A received Sync goes
 * through MDSyncReceiveSM, which builds a record for PortSyncSyncReceive, which forwards it to the
 * PtpInstance; on the way out, PortSyncSyncSend takes the instance's record and offers it to
 * MDSyncSendSM, which builds and sends a one-step Sync. When that frame's transmission starts, the
 * egress time moves MDSyncSendSM on to add residence and link time to the correctionField of the
 * frame still in flight. Each machine lists transitions as a from-state, a to-state and a guard,
 * acts in enter, and each stage offers its record to the next and evaluates it at once at the same
 * time.
 */
#include "simulator/timesync/PtpPort.h"

#include "simulator/timesync/PtpInstance.h"
#include "simulator/timesync/PtpMessagePayload.h"

namespace netsim {
namespace {
constexpr double kScale41 = 2199023255552.0;  // 2^41
}

PtpPort::PtpPort(PtpInstance& instance, std::string name, uint16_t thisPort, PtpRole role)
    : instance_(instance), name_(std::move(name)), thisPort_(thisPort), role_(role) {}

PtpPort::~PtpPort() = default;

PtpPortIdentity PtpPort::identity() const { return {instance_.clockIdentity(), thisPort_}; }

void PtpPort::receiveSync(double time, const PtpMessage& sync) {
    // Only a Sync that carries follow-up information is used; any other message leaves the machine
    // untouched.
    if (sync.messageClass() != PtpMessageClass::Sync || !sync.followUpInformation()) return;
    mdSyncReceive_.rcvdSync = true;
    // The pointer is valid only for the length of this evaluate call.
    mdSyncReceive_.rcvdSyncPtr = &sync;
    mdSyncReceive_.evaluate(time);
    // The message goes with its frame; nothing may keep it.
    mdSyncReceive_.rcvdSyncPtr = nullptr;
}

void PtpPort::transmissionStarted(double time, const PtpMessagePayload* payload) {
    // MDSyncSendSM ignores every payload but the Sync it sent last.
    mdSyncSend_.takeEgressTimestamp(time, payload);
}

// MDSyncReceiveSM

std::span<const PtpPort::MDSyncReceiveSM::Transition> PtpPort::MDSyncReceiveSM::transitions() {
    static constexpr Transition kTransitions[] = {
        {DISCARD, WAITING_FOR_SYNC, &MDSyncReceiveSM::syncReceived},
        {WAITING_FOR_SYNC, WAITING_FOR_SYNC, &MDSyncReceiveSM::syncReceived},
    };
    return kTransitions;
}

void PtpPort::MDSyncReceiveSM::enter(uint8_t state, double time) {
    rcvdSync = false;
    if (state != WAITING_FOR_SYNC) return;
    // rcvdSyncPtr is set only within receiveSync, so this entry happens only during that call.
    const PtpMessage& sync = *rcvdSyncPtr;
    const PtpHeader& header = sync.header();
    const PtpFollowUpInformation& information = *sync.followUpInformation();
    MDSyncReceive record;
    record.domainNumber = header.domainNumber;
    record.followUpCorrectionField = header.correctionField;
    record.sourcePortIdentity = header.sourcePortIdentity;
    record.logMessageInterval = header.logMessageInterval;
    record.preciseOriginTimestamp = information.preciseOriginTimestamp;
    record.rateRatio = information.rateRatio();
    // When the upstream port started to send, in this port's view of time.
    record.upstreamTxTime = ingressTimestamp - port_.neighborPropDelay() / port_.neighborRateRatio();
    record.gmTimeBaseIndicator = information.gmTimeBaseIndicator;
    record.lastGmPhaseChange = information.lastGmPhaseChange;
    // Undoes scaleRate's 2^41 scaling.
    record.lastGmFreqChange = information.scaledLastGmFreqChange / kScale41;
    port_.portSyncReceive_.offer(record);
    port_.portSyncReceive_.evaluate(time);
}

// PortSyncSyncReceive

std::span<const PtpPort::PortSyncSyncReceive::Transition> PtpPort::PortSyncSyncReceive::transitions() {
    static constexpr Transition kTransitions[] = {
        {DISCARD, RECEIVED_SYNC, &PortSyncSyncReceive::syncReceived},
        {RECEIVED_SYNC, RECEIVED_SYNC, &PortSyncSyncReceive::syncReceived},
    };
    return kTransitions;
}

void PtpPort::PortSyncSyncReceive::enter(uint8_t state, double time) {
    rcvdMDSync = false;
    if (state != RECEIVED_SYNC) return;
    PortSyncSync record = rcvdMDSyncPtr;
    // Adds the neighbour's deviation: 1.000001 with a neighbour ratio of 1.000002 gives 1.000003.
    record.rateRatio = rcvdMDSyncPtr.rateRatio + (port_.neighborRateRatio() - 1.0);
    // Tagging the ingress port lets PortSyncSyncSend skip sending the sync back out of the port it
    // came in on.
    record.localPortNumber = port_.thisPort();
    port_.instance().receivePortSyncSync(time, record);
}

// PortSyncSyncSend

std::span<const PtpPort::PortSyncSyncSend::Transition> PtpPort::PortSyncSyncSend::transitions() {
    static constexpr Transition kTransitions[] = {
        {TRANSMIT_INIT, SEND_MD_SYNC, &PortSyncSyncSend::masterSyncReceived},
        {SEND_MD_SYNC, SEND_MD_SYNC, &PortSyncSyncSend::masterSyncReceived},
    };
    return kTransitions;
}

bool PtpPort::PortSyncSyncSend::masterSyncReceived() const {
    // Fires only for a fresh record that came from another port, and only while this port is
    // selected Master.
    return rcvdPSSync && rcvdPSSyncPtr.localPortNumber != port_.thisPort() &&
           port_.instance().selectedRole(port_.thisPort()) == PtpRole::Master;
}

void PtpPort::PortSyncSyncSend::enter(uint8_t state, double time) {
    rcvdPSSync = false;
    if (state != SEND_MD_SYNC) return;
    lastRcvdPSSync = rcvdPSSyncPtr;
    lastSyncSentTime = port_.instance().currentTime();
    MDSyncSend record = lastRcvdPSSync;
    // The outgoing Sync names this port as its source, not the upstream one.
    record.sourcePortIdentity = port_.identity();
    record.logMessageInterval = port_.currentLogSyncInterval();
    port_.mdSyncSend_.offer(record);
    port_.mdSyncSend_.evaluate(time);
}

// MDSyncSendSM

PtpPort::MDSyncSendSM::~MDSyncSendSM() { forgetSentSync(); }

std::span<const PtpPort::MDSyncSendSM::Transition> PtpPort::MDSyncSendSM::transitions() {
    // A sent Sync waits in SEND_SYNC_ONE_STEP for its egress timestamp, then SET_CORRECTION_FIELD
    // goes back on the next sync.
    static constexpr Transition kTransitions[] = {
        {INITIALIZING, SEND_SYNC_ONE_STEP, &MDSyncSendSM::syncToSend},
        {SEND_SYNC_ONE_STEP, SET_CORRECTION_FIELD, &MDSyncSendSM::timestampReceived},
        {SET_CORRECTION_FIELD, SEND_SYNC_ONE_STEP, &MDSyncSendSM::syncToSend},
        {SEND_SYNC_ONE_STEP, SEND_SYNC_ONE_STEP, &MDSyncSendSM::syncToSendAndNoneWaiting},
    };
    return kTransitions;
}

void PtpPort::MDSyncSendSM::enter(uint8_t state, double time) {
    switch (state) {
    case SEND_SYNC_ONE_STEP: sendSyncOneStep(time); break;
    case SET_CORRECTION_FIELD: setCorrectionField(); break;
    default:
        rcvdMDSync = false;
        rcvdMDTimestampReceive = false;
        // Sequence numbering restarts at 0 whenever the machine initializes.
        sequenceId_ = 0;
        break;
    }
}

void PtpPort::MDSyncSendSM::sendSyncOneStep(double time) {
    rcvdMDSync = false;
    const MDSyncSend& record = rcvdMDSyncPtr;
    PtpMessage sync(PtpMessageType::Sync);
    PtpHeader& header = sync.header();
    header.domainNumber = record.domainNumber;
    header.correctionField = record.followUpCorrectionField;
    header.sourcePortIdentity = record.sourcePortIdentity;
    header.sequenceId = sequenceId_;
    header.logMessageInterval = record.logMessageInterval;
    sync.setTimestamp(PtpTimestamp::fromSeconds(record.preciseOriginTimestamp));
    PtpFollowUpInformation information;
    // A rateRatio of 1.000001 goes on as a cumulativeScaledRateOffset of 2199023.
    information.cumulativeScaledRateOffset = PtpFollowUpInformation::scaleRate(record.rateRatio - 1.0);
    information.gmTimeBaseIndicator = record.gmTimeBaseIndicator;
    information.lastGmPhaseChange = record.lastGmPhaseChange;
    information.scaledLastGmFreqChange = PtpFollowUpInformation::scaleRate(record.lastGmFreqChange);
    information.preciseOriginTimestamp = record.preciseOriginTimestamp;
    sync.setFollowUpInformation(information);

    SyncSender* sender = port_.sender_;
    // With no sender, or one that cannot send, the sync is dropped: the sequenceId does not
    // advance and sentSync_ is left unchanged.
    if (sender == nullptr || !sender->canSend()) return;
    PtpMessagePayload* payload = sender->makePayload(sync);
    // The extra reference keeps the payload alive until setCorrectionField or the destructor
    // releases it through forgetSentSync.
    payload->retain();
    forgetSentSync();
    sentSync_ = payload;
    // Kept with the payload, so the correction uses the values of the sync that was actually sent.
    sentUpstreamTxTime_ = record.upstreamTxTime;
    sentRateRatio_ = record.rateRatio;
    // Its transmission may start inside send; that time stamp is taken once this action is
    // over (see GptpStateMachine).
    sender->send(time, payload);
    ++sequenceId_;
}

void PtpPort::MDSyncSendSM::takeEgressTimestamp(double time, const PtpMessagePayload* payload) {
    // Drops other payloads, and any timestamp arriving after the sent sync was forgotten.
    if (payload == nullptr || payload != sentSync_) return;
    egressTimestamp = time;
    rcvdMDTimestampReceive = true;
    evaluate(time);
}

void PtpPort::MDSyncSendSM::setCorrectionField() {
    // The frame is still being sent, so the receiver reads the corrected value.
    PtpHeader& header = sentSync_->message().header();
    // Egress at 10.000003 s, upstream send at 10.0000015 s and a ratio of 1.000003 add
    // 1.5000045e-6 s.
    header.correctionField += (egressTimestamp - sentUpstreamTxTime_) * sentRateRatio_;
    rcvdMDTimestampReceive = false;
    // -1 marks that no egress timestamp is pending.
    egressTimestamp = -1.0;
    forgetSentSync();
}

void PtpPort::MDSyncSendSM::forgetSentSync() {
    // Drops the reference taken in sendSyncOneStep.
    if (sentSync_ != nullptr) sentSync_->release();
    sentSync_ = nullptr;
}

}  // namespace netsim
