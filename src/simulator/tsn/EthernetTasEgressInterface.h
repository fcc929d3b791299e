#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Task.h"
#include "simulator/tsn/GateControlList.h"

namespace netsim {

class CreditBasedShaper;
class Gate;

// The egress interface of a "TAS" port: a transmission gate in front of every traffic class,
// opened and closed by cyclic gate control lists in the manner of IEEE 802.1Qbv. The stream
// reservation classes keep their credit-based shapers, between their queues and their gates;
// the top class has none. Frame preemption is never active here.
//
// Three state machines named as in the standard drive the lists: the Cycle Timer starts the
// cycles, List Execute applies the operations of the operative list, List Config installs
// the next list at its base time. Every state is a task whose job is the state's trace: its
// entry action runs when the job starts and its exit action, which enters the next state,
// when the job ends. A state ended by another machine is aborted: its job is recorded up to
// that moment and its exit does not run.
//
// A port without lists keeps every gate open and runs no machine at all.
class EthernetTasEgressInterface final : public EthernetEgressInterface {
public:
    // fractions: one share (0 to 1) per SR class in letter order, class A first.
    EthernetTasEgressInterface(EthernetPort& port, unsigned queueCount, unsigned srClassCount,
                               const std::vector<double>& fractions, std::vector<GateControlList> lists);
    ~EthernetTasEgressInterface() override;

    Gate& gate(unsigned trafficClass) const { return *gates_[trafficClass]; }
    unsigned srClassCount() const { return static_cast<unsigned>(shapers_.size()); }
    // 'A' for the highest SR class, 'B' for the next lower one, and so on.
    CreditBasedShaper& shaperOfClass(char letter) const;

    const std::vector<GateControlList>& controlLists() const { return lists_; }
    std::size_t operativeListIndex() const { return operative_; }
    bool configPending() const { return configPending_; }
    double configChangeTime() const { return configChangeTime_; }

    // Whether the gate of the class closes at or before t; if so, t becomes the closing time.
    bool closesBefore(unsigned trafficClass, double& t) const;

    // Stops every gate and ends the current state of each machine.
    void stop(double time);

    enum State : uint8_t {
        CYCLE_IDLE,
        SET_CYCLE_START_TIME,
        START_CYCLE,
        INIT,
        NEW_CYCLE,
        EXECUTE_CYCLE,
        DELAY,
        END_OF_CYCLE,
        CONFIG_IDLE,
        CONFIG_PENDING,
        UPDATE_CONFIG,
        kStateCount
    };

private:
    class ScheduledTrafficSM;

    // One state of a machine; its job lasts as long as the machine is in the state.
    class ScheduledTrafficSM_State final : public Task {
    public:
        ScheduledTrafficSM_State(ScheduledTrafficSM& machine, State state, const char* name);
        int32_t onCommence(double time) override;
        void onTerminate(double time) override;

        ScheduledTrafficSM& machine;
        State state;
    };

    class ScheduledTrafficSM final : public Processor {
    public:
        ScheduledTrafficSM(EthernetTasEgressInterface& owner, const char* name);

        void enterFor(ScheduledTrafficSM_State& state, double now, double duration);
        void enterOpenEnded(ScheduledTrafficSM_State& state, double now);
        // Ends the current state from outside: its job is recorded, its exit does not run.
        void abortCurrent(double now);

        EthernetTasEgressInterface& owner;
        ScheduledTrafficSM_State* current = nullptr;
    };

    void entry(State state, double time);
    void exit(State state, double time);
    ScheduledTrafficSM_State& state(State id) { return *states_[id]; }

    GateControlList& operativeList() { return lists_[operative_]; }
    bool hasNextList() const { return operative_ + 1 < lists_.size(); }
    // SetCycleStartTime of IEEE 802.1Qbv, counting cycles of the operative list.
    double computeCycleStart(double now);
    void applyGateStates(double time, uint8_t openGates);
    void enterConfigIdle(double now);

    std::vector<std::unique_ptr<CreditBasedShaper>> shapers_;  // in traffic-class order
    std::vector<std::unique_ptr<Gate>> gates_;
    std::vector<GateControlList> lists_;
    std::size_t operative_ = 0;
    double configChangeTime_ = 0.0;
    bool configPending_ = false;
    bool cycleStart_ = false;
    double lastCycleStart_ = -1.0;  // last computed by the Cycle Timer
    double timeInterval_ = 0.0;     // of the operation List Execute applied last
    std::unique_ptr<ScheduledTrafficSM> cycleTimer_;
    std::unique_ptr<ScheduledTrafficSM> listExecute_;
    std::unique_ptr<ScheduledTrafficSM> listConfig_;
    std::array<std::unique_ptr<ScheduledTrafficSM_State>, kStateCount> states_;
};

}  // namespace netsim
