#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "simulator/timesync/GptpStateMachine.h"
#include "simulator/timesync/PtpMessage.h"

namespace netsim {

class PtpInstance;
class PtpMessagePayload;

// The port roles, by their configured texts "master", "slave", "passive", "disabled".
enum class PtpRole : uint8_t { Master = 0, Slave = 1, Passive = 2, Disabled = 3 };

// How a PTP port puts its Syncs on the device port it is bound to.
class SyncSender {
public:
    virtual ~SyncSender() = default;
    // Whether a Sync sent now has a link partner to go to.
    virtual bool canSend() const = 0;
    // A payload holding the message, not yet referenced.
    virtual PtpMessagePayload* makePayload(const PtpMessage& sync) = 0;
    // Hands the payload to the device port in a frame; its transmission may start at once.
    virtual void send(double time, PtpMessagePayload* payload) = 0;
};

// One port of a time-aware system (thisPort = 1, 2, ... in element order), with the
// media-dependent machines that receive and send Syncs on it and the port-sync machines that
// connect them to the instance. Neighbour rate ratio and propagation delay come from the model
// (there is no peer-delay exchange).
class PtpPort {
public:
    static constexpr int8_t kInitialLogSyncInterval = -3;

    PtpPort(PtpInstance& instance, std::string name, uint16_t thisPort, PtpRole role);
    PtpPort(const PtpPort&) = delete;
    PtpPort& operator=(const PtpPort&) = delete;
    ~PtpPort();

    PtpInstance& instance() const { return instance_; }
    // The device port's own name.
    const std::string& name() const { return name_; }
    uint16_t thisPort() const { return thisPort_; }
    PtpRole role() const { return role_; }
    PtpPortIdentity identity() const;
    int8_t currentLogSyncInterval() const { return currentLogSyncInterval_; }

    double neighborRateRatio() const { return neighborRateRatio_; }
    double neighborPropDelay() const { return neighborPropDelay_; }
    void setNeighbor(double rateRatio, double propDelay) {
        neighborRateRatio_ = rateRatio;
        neighborPropDelay_ = propDelay;
    }
    void setSender(SyncSender* sender) { sender_ = sender; }
    // The sequenceId the next Sync sent on this port carries.
    uint16_t syncSequenceId() const { return mdSyncSend_.sequenceId(); }

    // The device port starts to receive a PTP frame: its first bit is the ingress time stamp.
    void receptionStarted(double time) { mdSyncReceive_.ingressTimestamp = time; }
    // A Sync received on the device port. Only Syncs made by the machines are taken: a Sync
    // without the follow-up information (one replayed from a capture) is left alone.
    void receiveSync(double time, const PtpMessage& sync);
    // The device port starts to transmit a PTP frame; only the Sync this port sent takes
    // its egress time stamp from it.
    void transmissionStarted(double time, const PtpMessagePayload* payload);

    // The instance hands a PortSyncSync to the port's sending side and evaluates it.
    void offerPortSyncSync(const PortSyncSync& record) { portSyncSend_.offer(record); }
    void evaluatePortSyncSyncSend(double time) { portSyncSend_.evaluate(time); }

    // Receives Syncs: builds the MDSyncReceive from the Sync and its ingress time stamp.
    class MDSyncReceiveSM : public GptpStateMachine<MDSyncReceiveSM, uint8_t> {
    public:
        enum : uint8_t { DISCARD, WAITING_FOR_SYNC };
        explicit MDSyncReceiveSM(PtpPort& port) : GptpStateMachine(DISCARD), port_(port) {}
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool syncReceived() const { return rcvdSync && asCapable; }

        bool rcvdSync = false;
        bool asCapable = true;
        const PtpMessage* rcvdSyncPtr = nullptr;
        double ingressTimestamp = -1.0;

    private:
        PtpPort& port_;
    };

    // Adds the neighbour's rate ratio and hands the record to the instance.
    class PortSyncSyncReceive : public GptpStateMachine<PortSyncSyncReceive, uint8_t> {
    public:
        enum : uint8_t { DISCARD, RECEIVED_SYNC };
        explicit PortSyncSyncReceive(PtpPort& port) : GptpStateMachine(DISCARD), port_(port) {}
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool syncReceived() const { return rcvdMDSync; }
        void offer(const MDSyncReceive& record) {
            rcvdMDSyncPtr = record;
            rcvdMDSync = true;
        }

        bool rcvdMDSync = false;
        MDSyncReceive rcvdMDSyncPtr;

    private:
        PtpPort& port_;
    };

    // Sends what the instance received on another port, when this port is a master.
    class PortSyncSyncSend : public GptpStateMachine<PortSyncSyncSend, uint8_t> {
    public:
        enum : uint8_t { TRANSMIT_INIT, SEND_MD_SYNC };
        explicit PortSyncSyncSend(PtpPort& port) : GptpStateMachine(TRANSMIT_INIT), port_(port) {}
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool masterSyncReceived() const;
        void offer(const PortSyncSync& record) {
            rcvdPSSyncPtr = record;
            rcvdPSSync = true;
        }

        bool rcvdPSSync = false;
        PortSyncSync rcvdPSSyncPtr;
        PortSyncSync lastRcvdPSSync;
        double lastSyncSentTime = 0.0;

    private:
        PtpPort& port_;
    };

    // Sends one-step Syncs and corrects each with its own egress time stamp while it is still
    // on the wire.
    class MDSyncSendSM : public GptpStateMachine<MDSyncSendSM, uint8_t> {
    public:
        enum : uint8_t { INITIALIZING, SEND_SYNC_ONE_STEP, SET_CORRECTION_FIELD };
        explicit MDSyncSendSM(PtpPort& port) : GptpStateMachine(INITIALIZING), port_(port) {}
        ~MDSyncSendSM();
        static std::span<const Transition> transitions();
        void enter(uint8_t state, double time);
        bool syncToSend() const { return rcvdMDSync && asCapable; }
        bool timestampReceived() const { return rcvdMDTimestampReceive; }
        // A Sync that was not sent leaves no time stamp to wait for.
        bool syncToSendAndNoneWaiting() const { return syncToSend() && sentSync_ == nullptr; }
        void offer(const MDSyncSend& record) {
            rcvdMDSyncPtr = record;
            rcvdMDSync = true;
        }
        void takeEgressTimestamp(double time, const PtpMessagePayload* payload);
        uint16_t sequenceId() const { return sequenceId_; }
        const PtpMessagePayload* awaitedSync() const { return sentSync_; }

        bool rcvdMDSync = false;
        bool asCapable = true;
        MDSyncSend rcvdMDSyncPtr;
        bool rcvdMDTimestampReceive = false;
        double egressTimestamp = -1.0;

    private:
        void sendSyncOneStep(double time);
        void setCorrectionField();
        void forgetSentSync();

        PtpPort& port_;
        uint16_t sequenceId_ = 0;
        // The Sync on its way, held until its egress time stamp has corrected it, with the
        // values the correction needs.
        PtpMessagePayload* sentSync_ = nullptr;
        double sentUpstreamTxTime_ = 0.0;
        double sentRateRatio_ = 1.0;
    };

    const MDSyncReceiveSM& mdSyncReceive() const { return mdSyncReceive_; }
    const PortSyncSyncReceive& portSyncSyncReceive() const { return portSyncReceive_; }
    const PortSyncSyncSend& portSyncSyncSend() const { return portSyncSend_; }
    const MDSyncSendSM& mdSyncSend() const { return mdSyncSend_; }

private:
    PtpInstance& instance_;
    std::string name_;
    uint16_t thisPort_;
    PtpRole role_;
    int8_t currentLogSyncInterval_ = kInitialLogSyncInterval;
    double neighborRateRatio_ = 1.0;
    double neighborPropDelay_ = 0.0;
    SyncSender* sender_ = nullptr;
    MDSyncReceiveSM mdSyncReceive_{*this};
    PortSyncSyncReceive portSyncReceive_{*this};
    PortSyncSyncSend portSyncSend_{*this};
    MDSyncSendSM mdSyncSend_{*this};
};

}  // namespace netsim
