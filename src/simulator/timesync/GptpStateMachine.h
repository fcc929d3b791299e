#pragma once

#include <cstdint>
#include <span>

#include "simulator/timesync/PtpMessage.h"

namespace netsim {

// The time-synchronisation information that the machines pass to each other (MDSyncReceive,
// PortSyncSync and MDSyncSend of IEEE 802.1AS share these fields). Times are seconds of the
// global time base.
struct GptpSyncRecord {
    uint8_t domainNumber = 0;
    uint16_t localPortNumber = 0;  // the port it came in on; 0 for the instance itself
    double followUpCorrectionField = 0.0;
    PtpPortIdentity sourcePortIdentity;
    int8_t logMessageInterval = 0;
    double preciseOriginTimestamp = 0.0;
    double upstreamTxTime = 0.0;
    double rateRatio = 1.0;
    uint16_t gmTimeBaseIndicator = 0;
    double lastGmPhaseChange = 0.0;
    double lastGmFreqChange = 0.0;
};

using MDSyncReceive = GptpSyncRecord;
using PortSyncSync = GptpSyncRecord;
using MDSyncSend = GptpSyncRecord;

// One transition of a machine: taken from `from` to `to` when the machine's condition holds.
template <class Machine, class State>
struct GptpTransition {
    State from;
    State to;
    bool (Machine::*condition)() const;
};

// The evaluation rule every gPTP machine shares. A machine (the derived class) lists its
// transitions in creation order in `transitions()` and runs a state's entry action in
// `enter(state, time)`.
//
// One evaluation takes at most one transition: the first of the current state's transitions
// whose condition holds. The to-state is current before its entry action runs, so whatever
// the action sets off sees the machine where it now is. An entry action may reach its own
// machine again (sending a Sync starts its transmission at once, and the transmitter hands
// back the egress time stamp); that evaluation is held until the action has finished and is
// then made, so no input is judged against the state being left.
template <class Machine, class State>
class GptpStateMachine {
public:
    explicit GptpStateMachine(State initial) : state_(initial) {}

    State state() const { return state_; }

    // True when a transition was taken (by this evaluation or by one it held).
    bool evaluate(double time) {
        if (evaluating_) {
            held_ = true;
            heldTime_ = time;
            return false;
        }
        evaluating_ = true;
        bool moved = step(time);
        while (held_) {
            held_ = false;
            moved = step(heldTime_) || moved;
        }
        evaluating_ = false;
        return moved;
    }

protected:
    using Transition = GptpTransition<Machine, State>;

private:
    bool step(double time) {
        Machine& machine = static_cast<Machine&>(*this);
        for (const Transition& transition : Machine::transitions()) {
            if (transition.from != state_ || !(machine.*transition.condition)()) continue;
            state_ = transition.to;
            machine.enter(transition.to, time);
            return true;
        }
        return false;
    }

    State state_;
    bool evaluating_ = false;
    bool held_ = false;
    double heldTime_ = 0.0;
};

}  // namespace netsim
