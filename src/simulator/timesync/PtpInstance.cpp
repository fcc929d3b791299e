/*
 * Runs the four gPTP state machines of one time-aware system. On the grandmaster, each clock tick
 * enters ClockMasterSyncReceive, which takes the tick time as source time and drives
 * ClockMasterSyncSend; once a sync interval has passed, that machine builds a PortSyncSync for
 * port 0. On other instances, receivePortSyncSync brings in a port's record instead. SiteSyncSync
 * passes on only records from a slave port or from port 0, giving them to ClockSlaveSync and to
 * every port. ClockSlaveSync works out the receipt times and, on an end device with a slave clock,
 * corrects its rate once.
 */
#include "simulator/timesync/PtpInstance.h"

#include <algorithm>
#include <cmath>

namespace netsim {

PtpInstance::PtpInstance(std::string deviceName, bool host, double rateRatio, uint8_t domainNumber)
    : deviceName_(std::move(deviceName)),
      host_(host),
      rateRatio_(rateRatio),
      domainNumber_(domainNumber) {}

PtpInstance::~PtpInstance() = default;

PtpPort& PtpInstance::addPort(std::string name, PtpRole role) {
    // The number is the vector index plus one, which port() and selectedRole() undo with `- 1`;
    // this leaves 0 free for the instance itself.
    auto number = static_cast<uint16_t>(ports_.size() + 1);
    ports_.push_back(std::make_unique<PtpPort>(*this, std::move(name), number, role));
    return *ports_.back();
}

PtpRole PtpInstance::selectedRole(uint16_t portNumber) const {
    if (portNumber == 0) return PtpRole::Slave;
    // A number past the last port counts as Disabled, so SiteSyncSync drops such a record instead
    // of indexing past the vector.
    return portNumber <= ports_.size() ? ports_[portNumber - 1u]->role() : PtpRole::Disabled;
}

void PtpInstance::receivePortSyncSync(double time, const PortSyncSync& record) {
    // The offer must come first, because the machine's condition reads the flag that offer sets.
    siteSyncSync_.offer(record);
    siteSyncSync_.evaluate(time);
}

double PtpInstance::computeSyncInterval() const {
    int8_t smallest = logSyncInterval_;
    if (!ports_.empty()) {
        smallest = ports_.front()->currentLogSyncInterval();
        for (const auto& port : ports_) smallest = std::min(smallest, port->currentLogSyncInterval());
    }
    // Ports at log intervals -3 and -2 give 2^-3 = 0.125 s.
    return std::ldexp(1.0, smallest);
}

// ClockMasterSyncReceive

std::span<const PtpInstance::ClockMasterSyncReceive::Transition> PtpInstance::ClockMasterSyncReceive::transitions() {
    static constexpr Transition kTransitions[] = {
        {INITIALIZING, RECEIVE_SOURCE_TIME, &ClockMasterSyncReceive::always},
        {RECEIVE_SOURCE_TIME, RECEIVE_SOURCE_TIME, &ClockMasterSyncReceive::always},
    };
    return kTransitions;
}

void PtpInstance::ClockMasterSyncReceive::enter(uint8_t state, double time) {
    if (state != RECEIVE_SOURCE_TIME) {
        instance_.masterLocalTime_ = instance_.lastSourceUpdateTime_ = 0.0;
        return;
    }
    // The grandmaster's time is the global time base.
    instance_.currentTime_ = time;
    instance_.masterLocalTime_ = time;
    instance_.lastSourceUpdateTime_ = time;
    ClockMasterSyncSend& send = instance_.clockMasterSyncSend_;
    // Initialising on the first tick makes the first Sync due one interval after it: a tick at 0
    // with a 0.125 s interval sets the send time to 0.125, so the evaluation at 0 takes no
    // transition.
    if (!send.initialized()) send.initialize();
    send.evaluate(time);
}

// ClockMasterSyncSend

std::span<const PtpInstance::ClockMasterSyncSend::Transition> PtpInstance::ClockMasterSyncSend::transitions() {
    static constexpr Transition kTransitions[] = {
        {INITIALIZING, SEND_SYNC_INDICATION, &ClockMasterSyncSend::syncIntervalPassed},
        {SEND_SYNC_INDICATION, SEND_SYNC_INDICATION, &ClockMasterSyncSend::syncIntervalPassed},
    };
    return kTransitions;
}

bool PtpInstance::ClockMasterSyncSend::syncIntervalPassed() const {
    return instance_.currentTime_ >= instance_.syncSendTime_;
}

void PtpInstance::ClockMasterSyncSend::initialize() {
    instance_.syncInterval_ = instance_.computeSyncInterval();
    instance_.syncSendTime_ = instance_.currentTime_ + instance_.syncInterval_;
    initialized_ = true;
}

void PtpInstance::ClockMasterSyncSend::enter(uint8_t state, double time) {
    if (state != SEND_SYNC_INDICATION) {
        initialize();
        return;
    }
    PtpInstance& instance = instance_;
    // The origin travels in whole nanoseconds and its rest below a nanosecond in the
    // correction, so that the two add up to the master's time exactly once.
    const double m = instance.masterLocalTime_;
    // m = 1.0000000015 s gives an origin of 1.000000001 s and a remainder of about 0.5 ns.
    const double nanoseconds = std::trunc(m * 1e9);
    const double subNanosecond = (m * 1e9 - nanoseconds) / 1e9;
    PortSyncSync record;
    record.localPortNumber = 0;
    record.domainNumber = instance.domainNumber_;
    record.preciseOriginTimestamp = nanoseconds / 1e9;
    // On the tick path, currentTime_ and lastSourceUpdateTime_ were just set to the same time, so
    // the correction is only the sub-nanosecond remainder.
    record.followUpCorrectionField =
        (instance.currentTime_ - instance.lastSourceUpdateTime_) * instance.gmRateRatio_ + subNanosecond;
    record.upstreamTxTime = instance.lastSourceUpdateTime_;
    record.rateRatio = instance.gmRateRatio_;
    record.logMessageInterval = instance.logSyncInterval_;
    record.gmTimeBaseIndicator = instance.gmTimeBaseIndicator_;
    record.lastGmPhaseChange = instance.lastGmPhaseChange_;
    record.lastGmFreqChange = instance.lastGmFreqChange_;
    instance.siteSyncSync_.offer(record);
    instance.syncInterval_ = instance.computeSyncInterval();
    // A tick before this time finds syncIntervalPassed false and sends nothing.
    instance.syncSendTime_ = instance.currentTime_ + instance.syncInterval_;
    instance.siteSyncSync_.evaluate(time);
}

// SiteSyncSync

std::span<const PtpInstance::SiteSyncSync::Transition> PtpInstance::SiteSyncSync::transitions() {
    static constexpr Transition kTransitions[] = {
        {INITIALIZING, RECEIVING_SYNC, &SiteSyncSync::slaveSyncReceived},
        {RECEIVING_SYNC, RECEIVING_SYNC, &SiteSyncSync::slaveSyncReceived},
    };
    return kTransitions;
}

bool PtpInstance::SiteSyncSync::slaveSyncReceived() const {
    // Port 0 always counts as slave, so the grandmaster's own records pass; a port's record passes
    // only if that port's role is Slave.
    return rcvdPSSync && instance_.selectedRole(rcvdPSSyncPtr.localPortNumber) == PtpRole::Slave &&
           instance_.gmPresent_;
}

void PtpInstance::SiteSyncSync::enter(uint8_t state, double time) {
    // The flag is cleared on every entry, so each offered record is handed on at most once.
    rcvdPSSync = false;
    if (state != RECEIVING_SYNC) return;
    // The record is copied so that an offer made while the ports evaluate cannot change the record
    // being handed out.
    const PortSyncSync record = rcvdPSSyncPtr;
    instance_.clockSlaveSync_.offer(record);
    for (const auto& port : instance_.ports_) port->offerPortSyncSync(record);
    // Every offer is made before any machine is evaluated, with the clock slave evaluated ahead of
    // the ports.
    instance_.clockSlaveSync_.evaluate(time);
    for (const auto& port : instance_.ports_) port->evaluatePortSyncSyncSend(time);
}

// ClockSlaveSync

std::span<const PtpInstance::ClockSlaveSync::Transition> PtpInstance::ClockSlaveSync::transitions() {
    static constexpr Transition kTransitions[] = {
        {INITIALIZING, SEND_SYNC_INDICATION, &ClockSlaveSync::always},
        {SEND_SYNC_INDICATION, SEND_SYNC_INDICATION, &ClockSlaveSync::always},
    };
    return kTransitions;
}

void PtpInstance::ClockSlaveSync::enter(uint8_t state, double time) {
    if (state != SEND_SYNC_INDICATION || !rcvdPSSync) {
        rcvdPSSync = false;
        return;
    }
    const PortSyncSync& record = rcvdPSSyncPtr;
    double delay = 0.0;
    double neighborRateRatio = 1.0;
    // A port-0 record keeps a delay of 0 and a ratio of 1, so its receipt time is the origin plus
    // the correction.
    if (record.localPortNumber != 0) {
        const PtpPort& port = instance_.port(record.localPortNumber);
        delay = port.neighborPropDelay();
        neighborRateRatio = port.neighborRateRatio();
    }
    // With origin 1.0, correction 0.0001, both ratios 1 and a delay of 1e-6, the receipt time is
    // 1.000101.
    syncReceiptTime = record.preciseOriginTimestamp + record.followUpCorrectionField +
                      record.rateRatio / neighborRateRatio * delay;
    syncReceiptLocalTime = delay / neighborRateRatio + record.upstreamTxTime;
    instance_.gmTimeBaseIndicator_ = record.gmTimeBaseIndicator;
    instance_.lastGmPhaseChange_ = record.lastGmPhaseChange;
    instance_.lastGmFreqChange_ = record.lastGmFreqChange;
    if (instance_.slaveClock_ != nullptr) correctRateOnce(time);
    rcvdPSSync = false;
}

// The ratio of grandmaster time to local time over the last two Syncs. It is applied once,
// and only as a finite positive number: two Syncs received at one instant give none, and
// the next Sync is waited for.
void PtpInstance::ClockSlaveSync::correctRateOnce(double time) {
    receiptTimes_[0] = receiptTimes_[1];
    localTimes_[0] = localTimes_[1];
    receiptTimes_[1] = syncReceiptTime;
    localTimes_[1] = instance_.slaveClock_->localTime(time);
    if (received_ < 2) ++received_;
    // Once a positive ratio has been stored, later Syncs only shift the pair.
    if (received_ < 2 || instance_.correctedRateRatio_ > 0.0) return;
    // Receipts at 1.0 and 1.125 with local times 0.9 and 1.02 give 0.125 / 0.12, about 1.0417.
    const double ratio = (receiptTimes_[1] - receiptTimes_[0]) / (localTimes_[1] - localTimes_[0]);
    if (!std::isfinite(ratio) || !(ratio > 0.0)) return;
    instance_.correctedRateRatio_ = ratio;
    instance_.slaveClock_->correctRate(ratio, time);
}

}  // namespace netsim
