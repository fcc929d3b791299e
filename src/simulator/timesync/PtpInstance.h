#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "simulator/timesync/GptpStateMachine.h"
#include "simulator/timesync/PtpPort.h"

namespace netsim {

// The clock of a synchronised end device and the periodic work it paces.
class SlaveClock {
public:
    virtual ~SlaveClock() = default;
    // The device's local clock read at a global time.
    virtual double localTime(double time) const = 0;
    // Paces the device's periodic tasks by the grandmaster: their configured periods and
    // offsets divided by the ratio, from their next release on.
    virtual void correctRate(double ratio, double time) = 0;
};

// A time-aware system: the gPTP side of one device of a domain. Its ports
// are numbered 1, 2, ... in element order; port 0 stands for the instance itself, whose role
// is always slave. The grandmaster's instance is driven by its clock's ticks; every other
// instance by the Syncs its ports receive.
class PtpInstance {
public:
    static constexpr int8_t kLogSyncInterval = PtpPort::kInitialLogSyncInterval;

    PtpInstance(std::string deviceName, bool host, double rateRatio, uint8_t domainNumber);
    PtpInstance(const PtpInstance&) = delete;
    PtpInstance& operator=(const PtpInstance&) = delete;
    ~PtpInstance();

    const std::string& deviceName() const { return deviceName_; }
    bool isHost() const { return host_; }
    double rateRatio() const { return rateRatio_; }
    uint8_t domainNumber() const { return domainNumber_; }
    uint64_t clockIdentity() const { return clockIdentity_; }
    void setClockIdentity(uint64_t identity) { clockIdentity_ = identity; }

    PtpPort& addPort(std::string name, PtpRole role);
    const std::vector<std::unique_ptr<PtpPort>>& ports() const { return ports_; }
    // By port number, 1-based.
    PtpPort& port(uint16_t thisPort) const { return *ports_[thisPort - 1u]; }
    // Slave for port 0, the port's configured role otherwise.
    PtpRole selectedRole(uint16_t portNumber) const;

    // Only for an end device that is not the grandmaster: its periodic tasks follow the
    // grandmaster's rate once two Syncs have been received.
    void setSlaveClock(SlaveClock* clock) { slaveClock_ = clock; }

    // The grandmaster's clock ticks: the instance takes the time as its source time and sends
    // Syncs on its master ports once a sync interval has passed.
    void updateLocalClock(double time) { clockMasterSyncReceive_.evaluate(time); }
    // A port hands on what it received.
    void receivePortSyncSync(double time, const PortSyncSync& record);

    double currentTime() const { return currentTime_; }
    double syncSendTime() const { return syncSendTime_; }
    double syncInterval() const { return syncInterval_; }
    // The ratio the periodic tasks were corrected by; 0 before the correction.
    double correctedRateRatio() const { return correctedRateRatio_; }

    class ClockMasterSyncReceive : public GptpStateMachine<ClockMasterSyncReceive, uint8_t> {
    public:
        enum : uint8_t { INITIALIZING, RECEIVE_SOURCE_TIME };
        explicit ClockMasterSyncReceive(PtpInstance& instance)
            : GptpStateMachine(INITIALIZING), instance_(instance) {}
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool always() const { return true; }

    private:
        PtpInstance& instance_;
    };

    class ClockMasterSyncSend : public GptpStateMachine<ClockMasterSyncSend, uint8_t> {
    public:
        enum : uint8_t { INITIALIZING, SEND_SYNC_INDICATION };
        explicit ClockMasterSyncSend(PtpInstance& instance) : GptpStateMachine(INITIALIZING), instance_(instance) {}
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool syncIntervalPassed() const;
        // The INITIALIZING action, run once before the first evaluation.
        void initialize();
        bool initialized() const { return initialized_; }

    private:
        PtpInstance& instance_;
        bool initialized_ = false;
    };

    class SiteSyncSync : public GptpStateMachine<SiteSyncSync, uint8_t> {
    public:
        enum : uint8_t { INITIALIZING, RECEIVING_SYNC };
        explicit SiteSyncSync(PtpInstance& instance) : GptpStateMachine(INITIALIZING), instance_(instance) {}
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool slaveSyncReceived() const;
        void offer(const PortSyncSync& record) {
            rcvdPSSyncPtr = record;
            rcvdPSSync = true;
        }

        bool rcvdPSSync = false;
        PortSyncSync rcvdPSSyncPtr;

    private:
        PtpInstance& instance_;
    };

    class ClockSlaveSync : public GptpStateMachine<ClockSlaveSync, uint8_t> {
    public:
        enum : uint8_t { INITIALIZING, SEND_SYNC_INDICATION };
        explicit ClockSlaveSync(PtpInstance& instance) : GptpStateMachine(INITIALIZING), instance_(instance) {}
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool always() const { return true; }
        void offer(const PortSyncSync& record) {
            rcvdPSSyncPtr = record;
            rcvdPSSync = true;
        }

        bool rcvdPSSync = false;
        PortSyncSync rcvdPSSyncPtr;
        double syncReceiptTime = 0.0;
        double syncReceiptLocalTime = 0.0;

    private:
        void correctRateOnce(double time);

        PtpInstance& instance_;
        // The last two Syncs: the grandmaster time each was received at, and the local clock
        // then. Index 1 is the later one.
        double receiptTimes_[2] = {0.0, 0.0};
        double localTimes_[2] = {0.0, 0.0};
        unsigned received_ = 0;
    };

    const ClockMasterSyncReceive& clockMasterSyncReceive() const { return clockMasterSyncReceive_; }
    const ClockMasterSyncSend& clockMasterSyncSend() const { return clockMasterSyncSend_; }
    const SiteSyncSync& siteSyncSync() const { return siteSyncSync_; }
    const ClockSlaveSync& clockSlaveSync() const { return clockSlaveSync_; }

private:
    // 2^(the smallest current log sync interval of the ports), the instance's own without ports.
    double computeSyncInterval() const;

    std::string deviceName_;
    bool host_;
    double rateRatio_;
    uint8_t domainNumber_;
    uint64_t clockIdentity_ = 0;
    std::vector<std::unique_ptr<PtpPort>> ports_;
    SlaveClock* slaveClock_ = nullptr;

    double currentTime_ = 0.0;
    double masterLocalTime_ = 0.0;
    double lastSourceUpdateTime_ = 0.0;
    double syncSendTime_ = 0.0;
    double syncInterval_ = 0.0;
    double gmRateRatio_ = 1.0;
    bool gmPresent_ = true;
    int8_t logSyncInterval_ = kLogSyncInterval;
    // The grandmaster's time-base values: those this instance sends as grandmaster, or the
    // last ones a Sync brought.
    uint16_t gmTimeBaseIndicator_ = 0;
    double lastGmPhaseChange_ = 0.0;
    double lastGmFreqChange_ = 0.0;
    double correctedRateRatio_ = 0.0;

    ClockMasterSyncReceive clockMasterSyncReceive_{*this};
    ClockMasterSyncSend clockMasterSyncSend_{*this};
    SiteSyncSync siteSyncSync_{*this};
    ClockSlaveSync clockSlaveSync_{*this};
};

}  // namespace netsim
