#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "simulator/ethernet/EthTxPipeline.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Task.h"

namespace netsim {

class EthernetEgressInterface;
class EthernetPort;

// A flag whose history is drawn in the trace: each change records a job over the interval
// since the previous change, named after the value the flag held ("TRUE" or "FALSE").
class BooleanLogicBlock final : public Processor {
public:
    BooleanLogicBlock(const Component* parent, std::string name, bool initial)
        : Processor(parent, std::move(name)), value_(initial) {}

    bool value() const { return value_; }
    void set(double time, bool value);

private:
    bool value_;
    double since_ = 0.0;
};

// Credit-based shaper of one stream reservation (SR) class in the manner of IEEE 802.1Q,
// named "CBS" and the class letter. It stands between the class's queue and the selector (or
// the class's gate): the class may start a frame only while its credit is not negative; the
// credit rises at the idle slope while the class waits and falls at the send slope while it
// sends.
//
// The credit is lazy, a value and the time of its last update, so a shaper costs nothing
// while nothing happens to its class; per frame it does a constant amount of arithmetic and
// records a handful of jobs whose names are formatted into a fixed buffer, and only when the
// run keeps its jobs.
//
// Both slopes follow the port's current speed, so a speed lowered by auto-negotiation after
// the port was built shapes at the negotiated rate, as the transmission times do.
class CreditBasedShaper final : public Processor,
                                public EthTxDownstreamPipelineElement,
                                public EthTxUpstreamPipelineElement {
public:
    static constexpr const char* kClassLetters = "ABCDEFG";
    static constexpr unsigned kMaxClasses = 7;

    // fraction: the class's share of the port's bandwidth, 0 to 1.
    CreditBasedShaper(EthernetEgressInterface& egress, TrafficClassQueue& queue, char letter, double fraction);
    ~CreditBasedShaper() override;

    // Fails unless c SR classes fit the n traffic classes of a port, the top `unshapedTop`
    // of which have no shaper, and the class letters.
    static void validateClassCount(const EthernetPort& port, unsigned trafficClasses, unsigned srClasses,
                                   unsigned unshapedTop);

    char letter() const { return letter_; }
    double fraction() const { return fraction_; }
    double idleSlope() const;
    double sendSlope() const { return idleSlope() - rate(); }
    double credit() const { return credit_; }
    double lastUpdate() const { return lastUpdate_; }
    bool transmit() const { return transmit_.value(); }
    bool transmitAllowed() const { return transmitAllowed_.value(); }
    bool blocked() const { return blocked_.value(); }
    double blockedSince() const { return blockedSince_; }
    TrafficClassQueue& queue() const { return queue_; }

    // Downstream side, seen from the class's queue.
    int offer(double time, TrafficClassQueue& queue) override;
    void started(double time, double duration) override;
    void preempt(double time) override;
    void resumed(double time, double remaining) override;
    void transmissionFinished(double time, TrafficClassQueue& queue) override {
        downstream_->transmissionFinished(time, queue);
    }
    void readyForNextFrame(double time, TrafficClassQueue& queue) override;
    bool staysOpenUntil(double& target) const override { return downstream_->staysOpenUntil(target); }

    // Upstream side, seen from the selector or the class's gate.
    TrafficClassQueue* select(double time, bool expressOnly) override;
    bool isTransmitting() const override { return transmit_.value(); }
    void higherClassChosen(double time) override;
    void gateOpened(double time) override;
    void refusedByGuardBand(double time) override;

private:
    // Recovers the credit to zero (or to where a closing gate stops it) over one job.
    class IncCreditTask final : public Task {
    public:
        explicit IncCreditTask(CreditBasedShaper& shaper) : Task("CreditInc", &shaper), shaper_(shaper) {}
        void start(double time, double from, double to, double until);
        void onTerminate(double time) override { shaper_.creditRecovered(time, to_); }
        std::string_view jobName() override;

    private:
        CreditBasedShaper& shaper_;
        double from_ = 0.0;
        double to_ = 0.0;
    };

    // A zero-length job at the moment the credit of a class on the wire crosses zero.
    class LowerTransmitAllowedTask final : public Task {
    public:
        explicit LowerTransmitAllowedTask(CreditBasedShaper& shaper)
            : Task("Lower TransmitAllowed", &shaper), shaper_(shaper) {}
        void onTerminate(double time) override { shaper_.transmitAllowed_.set(time, false); }
        // Withdraws a pending job, recording nothing: its moment no longer comes.
        void cancel();

    private:
        CreditBasedShaper& shaper_;
    };

    // Drives a flag at a later moment.
    class FlagDriver {
    public:
        explicit FlagDriver(CreditBasedShaper& shaper) : task_(shaper) {}
        // A job still pending from an earlier plan goes first, with nothing recorded.
        void lowerAt(double time) {
            task_.cancel();
            task_.schedule(time, time);
        }
        void cancel() { task_.cancel(); }

    private:
        LowerTransmitAllowedTask task_;
    };

    double rate() const;
    // The three lazy credit updates; each records its job when time has passed since the
    // last update.
    void holdCredit(double time);
    void decreaseCredit(double time);
    void increaseCreditWhileBlocked(double time);
    void startOfTransmission(double time, double duration);
    void startRecovery(double time);
    void creditRecovered(double time, double credit);
    void recordCreditJob(double start, double end, const char* format, double before, double after);

    EthernetEgressInterface& egress_;
    TrafficClassQueue& queue_;
    char letter_;
    double fraction_;
    double credit_ = 0.0;
    double lastUpdate_ = 0.0;
    BooleanLogicBlock transmit_;
    BooleanLogicBlock transmitAllowed_;
    BooleanLogicBlock blocked_;
    double blockedSince_ = -1.0;
    IncCreditTask incCredit_;
    FlagDriver flagDriver_;
    std::array<char, 96> jobName_{};
};

}  // namespace netsim
