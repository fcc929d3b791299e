/*
 * Implements the credit-based shaper of one SR class and the traced flags it drives. The credit is
 * brought up to date only at events. When a frame starts, the shaper plans a mid-frame zero
 * crossing that lowers transmitAllowed. When the frame ends, it settles the credit and either
 * reopens the class or starts a recovery job that raises the credit at the idle slope. A class
 * blocked by a busy port or a higher class earns idle-slope credit for its wait once its frame
 * starts. Each credit change can record a named job through the one fixed buffer. Every pipeline
 * call is passed on to downstream_.
 */
#include "simulator/tsn/CreditBasedShaper.h"

#include <cmath>
#include <cstdio>

#include "common/Exception.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/EventQueue.h"
#include "simulator/kernel/Simulator.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/CreditBasedShaper";

// Credits are printed as whole numbers truncated toward zero.
long long printed(double credit) { return static_cast<long long>(std::trunc(credit)); }
}  // namespace

// Setting the value the flag already holds records nothing. A change closes the interval under the
// old value's name: TRUE since 2.0 and set to FALSE at 5.0 records "TRUE" from 2.0 to 5.0.
void BooleanLogicBlock::set(double time, bool value) {
    if (value == value_) return;
    recordJob(*this, value_ ? "TRUE" : "FALSE", since_, time);
    value_ = value;
    since_ = time;
}

// from and to only name the job and give the credit that creditRecovered applies at termination;
// the job runs from time until until.
void CreditBasedShaper::IncCreditTask::start(double time, double from, double to, double until) {
    from_ = from;
    to_ = to;
    scheduleGlobal(time, until);
}

std::string_view CreditBasedShaper::IncCreditTask::jobName() {
    // The name is written into the shaper's shared buffer, so the next formatted name overwrites
    // it.
    int length = std::snprintf(shaper_.jobName_.data(), shaper_.jobName_.size(), "CreditInc %lld \u00bb %lld",
                               printed(from_), printed(to_));
    return {shaper_.jobName_.data(), static_cast<std::size_t>(length)};
}

void CreditBasedShaper::LowerTransmitAllowedTask::cancel() {
    // Both events of a queued job leave the event queue, so neither its start nor its end is
    // recorded.
    if (!isQueued()) return;
    queue().remove(commenceEvent(), false);
    queue().remove(terminationEvent(), false);
}

CreditBasedShaper::CreditBasedShaper(EthernetEgressInterface& egress, TrafficClassQueue& queue, char letter,
                                     double fraction)
    : Processor(&egress, std::string("CBS ") + letter),
      egress_(egress),
      queue_(queue),
      letter_(letter),
      fraction_(fraction),
      transmit_(this, "transmit", false),
      transmitAllowed_(this, "transmitAllowed", true),
      blocked_(this, "blocked", false),
      incCredit_(*this),
      flagDriver_(*this) {}

CreditBasedShaper::~CreditBasedShaper() = default;

void CreditBasedShaper::validateClassCount(const EthernetPort& port, unsigned trafficClasses, unsigned srClasses,
                                           unsigned unshapedTop) {
    // This guards the unsigned subtraction: 2 traffic classes with 3 unshaped on top give 0
    // instead of wrapping around.
    unsigned available = trafficClasses > unshapedTop ? trafficClasses - unshapedTop : 0;
    if (srClasses > available)
        throw Exception(kFile, "CreditBasedShaper::validateClassCount", 0,
                        "EthernetPort '%s': %u stream reservation (SR) classes need as many credit-based shapers, but "
                        "only %u of its %u traffic classes can have one",
                        port.name().c_str(), srClasses, available, trafficClasses);
    if (srClasses > kMaxClasses)
        throw Exception(kFile, "CreditBasedShaper::validateClassCount", 0,
                        "EthernetPort '%s': %u stream reservation (SR) classes exceed the %u classes A to G",
                        port.name().c_str(), srClasses, kMaxClasses);
}

double CreditBasedShaper::rate() const { return static_cast<double>(egress_.port().bitSpeed()); }

// On a 100 Mbit/s port a fraction of 0.25 gives an idle slope of 25e6 bit/s and a send slope of
// -75e6 bit/s.
double CreditBasedShaper::idleSlope() const { return rate() * fraction_; }

void CreditBasedShaper::recordCreditJob(double start, double end, const char* format, double before, double after) {
    // Empty or backward intervals and runs that keep no jobs record nothing.
    if (!(end > start) || !jobsKept()) return;
    int length = std::snprintf(jobName_.data(), jobName_.size(), format, printed(before), printed(after));
    recordJob(*this, {jobName_.data(), static_cast<std::size_t>(length)}, start, end);
}

void CreditBasedShaper::holdCredit(double time) {
    // Only the update time moves; the credit stays flat.
    if (time == lastUpdate_) return;
    recordCreditJob(lastUpdate_, time, "CreditHold %lld", credit_, credit_);
    lastUpdate_ = time;
}

void CreditBasedShaper::decreaseCredit(double time) {
    double slope = sendSlope();
    // A fraction of 1 makes the send slope zero, so the credit holds while sending.
    if (slope == 0.0) {
        holdCredit(time);
        return;
    }
    double before = credit_;
    // Credit 500 at slope -75e6 over 10 µs ends at 500 - 750 = -250.
    credit_ += slope * (time - lastUpdate_);
    recordCreditJob(lastUpdate_, time, "CreditDec %lld \u00bb %lld", before, credit_);
    lastUpdate_ = time;
}

void CreditBasedShaper::increaseCreditWhileBlocked(double time) {
    double before = credit_;
    double since = lastUpdate_;
    // Waits of kTimeResolution or less earn nothing, but the blocked state still ends.
    if (time - lastUpdate_ > kTimeResolution) credit_ += idleSlope() * (time - lastUpdate_);
    lastUpdate_ = time;
    blocked_.set(time, false);
    blockedSince_ = -1.0;
    if (credit_ > before) recordCreditJob(since, time, "CreditInc %lld \u00bb %lld", before, credit_);
}

int CreditBasedShaper::offer(double time, TrafficClassQueue& queue) {
    // While the credit is out, the downstream is never asked.
    if (!transmitAllowed_.value()) return kOfferRefusedByShaper;
    int answer = downstream_->offer(time, queue);
    if (answer == kOfferStarted) {
        const EthernetTransmitter& transmitter = egress_.transmitter();
        // The frame's duration is read back from the transmitter that has just started it.
        startOfTransmission(time, transmitter.endTime() - transmitter.startTime());
    } else if (answer == kOfferBusy) {
        // The wait is held flat and marked blocked; started later turns it into earned credit.
        holdCredit(time);
        blocked_.set(time, true);
        blockedSince_ = time;
    }
    return answer;
}

void CreditBasedShaper::started(double time, double duration) {
    // A class that waited while blocked first earns its credit, then starts its frame.
    if (blocked_.value()) increaseCreditWhileBlocked(time);
    startOfTransmission(time, duration);
}

void CreditBasedShaper::resumed(double time, double remaining) { startOfTransmission(time, remaining); }

void CreditBasedShaper::preempt(double time) {
    // The credit is settled at the send slope up to the suspension.
    decreaseCredit(time);
    // The credit stops falling while the frame is suspended, so a zero crossing planned for
    // it would come too early; the resumption plans it again.
    flagDriver_.cancel();
    transmit_.set(time, false);
    downstream_->preempt(time);
}

void CreditBasedShaper::startOfTransmission(double time, double duration) {
    transmit_.set(time, true);
    // An idle wait that was not blocked earns nothing.
    holdCredit(time);
    double credit = credit_;
    double slope = sendSlope();
    double atEnd = credit + slope * duration;
    // A credit of exactly 0 that will fall lowers transmitAllowed at once. A positive credit that
    // ends below zero plans the crossing instead: credit 300 at slope -75e6 crosses 4 µs into a 10
    // µs frame.
    if (credit == 0.0 && atEnd < credit) {
        transmitAllowed_.set(time, false);
    } else if (credit > 0.0 && atEnd < 0.0) {
        double crossing = time + credit / -slope;
        // A crossing that rounding puts at the frame's end or later would run after the end
        // has already settled the credit, and leave the class blocked for good.
        if (crossing < time + duration) flagDriver_.lowerAt(crossing);
    }
}

void CreditBasedShaper::readyForNextFrame(double time, TrafficClassQueue& queue) {
    decreaseCredit(time);
    // The end of the frame decides from the settled credit alone; a crossing still pending
    // can only be a rounding artefact at the end.
    flagDriver_.cancel();
    // transmitAllowed is decided before the downstream is told, so a selection the downstream
    // makes sees the new value.
    if (credit_ < 0.0) {
        transmitAllowed_.set(time, false);
        startRecovery(time);
    } else {
        transmitAllowed_.set(time, true);
        if (queue_.empty()) {
            transmit_.set(time, false);
            // With nothing queued, a positive credit is not kept: it resets to zero.
            credit_ = 0.0;
            lastUpdate_ = time;
        }
    }
    downstream_->readyForNextFrame(time, queue);
}

void CreditBasedShaper::startRecovery(double time) {
    transmit_.set(time, false);
    double slope = idleSlope();
    // A class with no share of the bandwidth never earns its credit back.
    if (!(slope > 0.0)) return;
    // The target is the time at which the credit reaches zero: -250 at 25e6 bit/s takes 10 µs.
    // staysOpenUntil takes the target by reference. When it answers false, the credit is taken at
    // the target it leaves, e.g. -150 if a gate closes after 4 µs.
    double target = time + (-credit_ / slope);
    double reached = downstream_->staysOpenUntil(target) ? 0.0 : credit_ + slope * (target - time);
    incCredit_.start(time, credit_, reached, target);
}

void CreditBasedShaper::creditRecovered(double time, double credit) {
    // A recovery cut short by a gate can land a rounding step away from zero.
    credit_ = std::fabs(credit) <= rate() * kTimeResolution ? 0.0 : credit;
    lastUpdate_ = time;
    // A recovery stopped short leaves the class closed until gateOpened restarts it.
    if (credit_ != 0.0) return;
    transmitAllowed_.set(time, true);
    // The queue is asked to offer its head again, because nothing else retries it.
    if (!queue_.empty()) queue_.offerHead(time);
}

TrafficClassQueue* CreditBasedShaper::select(double time, bool expressOnly) {
    // While the credit is out, the class's queue is hidden from the selector.
    if (!transmitAllowed_.value()) return nullptr;
    return queue_.select(time, expressOnly);
}

void CreditBasedShaper::higherClassChosen(double time) {
    // Only a class that was transmitting becomes blocked and starts earning credit.
    if (!transmit_.value()) return;
    transmit_.set(time, false);
    blocked_.set(time, true);
    blockedSince_ = time;
}

void CreditBasedShaper::gateOpened(double time) {
    // A recovery still under way continues on its own job.
    if (!(credit_ < 0.0) || incCredit_.isQueued()) return;
    holdCredit(time);
    startRecovery(time);
}

// Neither the credit nor the blocked flag changes.
void CreditBasedShaper::refusedByGuardBand(double time) { transmit_.set(time, false); }

}  // namespace netsim
