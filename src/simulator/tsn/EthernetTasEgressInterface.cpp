/*
 * Builds the egress pipeline of a TAS port, where each traffic class runs from its queue, through
 * a credit-based shaper if it is an SR class, to its gate and then to the selector. When gate
 * control lists are given, it also runs them through three state machines. Each state is a task:
 * starting its job calls entry, and ending it calls exit, which enters the machine's next state,
 * so the machines move only through those two switches. The Cycle Timer plans each cycle start
 * with computeCycleStart and at that start restarts List Execute in NEW_CYCLE. List Execute steps
 * through the operative list's operations and sets the gates, while List Config waits for the next
 * list's base time, marks the change pending so that a cycle start falls on it, then advances
 * operative_ and restarts the Cycle Timer. Gates call closesBefore to apply their guard band.
 */
#include "simulator/tsn/EthernetTasEgressInterface.h"

#include <algorithm>
#include <cmath>

#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/tsn/CreditBasedShaper.h"
#include "simulator/tsn/Gate.h"

namespace netsim {
namespace {
// START_CYCLE lasts this long, so that the next cycle start is computed strictly after it.
constexpr double kStartCycleDuration = 1e-11;
}  // namespace

EthernetTasEgressInterface::ScheduledTrafficSM_State::ScheduledTrafficSM_State(ScheduledTrafficSM& machine,
                                                                               State state, const char* name)
    : Task(name, &machine), machine(machine), state(state) {}

int32_t EthernetTasEgressInterface::ScheduledTrafficSM_State::onCommence(double time) {
    machine.owner.entry(state, time);
    return 0;
}

// current is cleared before exit because exit enters the next state and sets current to it;
// clearing it afterwards would lose that new state.
void EthernetTasEgressInterface::ScheduledTrafficSM_State::onTerminate(double time) {
    machine.current = nullptr;
    machine.owner.exit(state, time);
}

EthernetTasEgressInterface::ScheduledTrafficSM::ScheduledTrafficSM(EthernetTasEgressInterface& owner,
                                                                   const char* name)
    : Processor(&owner, name), owner(owner) {}

// The state's job runs from now to now + duration, and its end calls onTerminate and so the
// state's exit; a duration of 0 enters and leaves the state at the same time.
void EthernetTasEgressInterface::ScheduledTrafficSM::enterFor(ScheduledTrafficSM_State& state, double now,
                                                              double duration) {
    current = &state;
    state.scheduleGlobal(now, now + duration);
}

// The job starts with no end planned, so the state lasts until its termination is scheduled, as
// SET_CYCLE_START_TIME does in its entry, or until another machine aborts it.
void EthernetTasEgressInterface::ScheduledTrafficSM::enterOpenEnded(ScheduledTrafficSM_State& state, double now) {
    current = &state;
    state.release(now);
}

// Returns at once when no state is current; current is cleared here as well, so a second call does
// nothing.
void EthernetTasEgressInterface::ScheduledTrafficSM::abortCurrent(double now) {
    if (current == nullptr) return;
    current->abort(now);
    current = nullptr;
}

EthernetTasEgressInterface::EthernetTasEgressInterface(EthernetPort& port, unsigned queueCount,
                                                       unsigned srClassCount, const std::vector<double>& fractions,
                                                       std::vector<GateControlList> lists)
    : EthernetEgressInterface(port, false, true), lists_(std::move(lists)) {
    table_ = timeAwareDefaultTrafficClassTable(queueCount);
    CreditBasedShaper::validateClassCount(port, queueCount, srClassCount, 1);
    createQueues(queueCount);

    // Queues n-c-1 to n-2 feed their shapers; every other queue feeds its gate directly.
    const unsigned firstShaped = queueCount - 1 - srClassCount;
    std::vector<EthTxUpstreamPipelineElement*> inputs;
    for (unsigned trafficClass = 0; trafficClass < queueCount; ++trafficClass) {
        TrafficClassQueue& queue = *queues_[trafficClass];
        EthTxUpstreamPipelineElement* behind = &queue;
        CreditBasedShaper* shaper = nullptr;
        // With 8 queues and 2 SR classes, firstShaped is 5, so classes 5 and 6 are shaped and
        // class 7, the top, is not; letterIndex then gives class 6 'A' with fractions[0] and class
        // 5 'B' with fractions[1].
        if (trafficClass >= firstShaped && trafficClass < queueCount - 1) {
            // Letters count down from the top SR class, and the fractions are given in letter order.
            unsigned letterIndex = queueCount - 2 - trafficClass;
            // shapers_ fills in traffic-class order, lowest shaped class first, so its last
            // element is class A; shaperOfClass depends on this order.
            shapers_.push_back(std::make_unique<CreditBasedShaper>(
                *this, queue, CreditBasedShaper::kClassLetters[letterIndex], fractions.at(letterIndex)));
            shaper = shapers_.back().get();
            behind = shaper;
        }
        // The gate reads from behind, which is the shaper when there is one and otherwise the
        // queue, while the downstream links set below point the other way, towards the selector.
        gates_.push_back(std::make_unique<Gate>(*this, trafficClass, *behind));
        Gate& gate = *gates_.back();
        if (shaper != nullptr) {
            queue.setDownstream(shaper);
            shaper->setDownstream(&gate);
        } else {
            queue.setDownstream(&gate);
        }
        gate.setDownstream(&selector_);
        inputs.push_back(&gate);
    }
    connectSelector(std::move(inputs));

    // Without lists the gates keep their initial open state and no machine or state task exists;
    // closesBefore and stop check for this case.
    if (lists_.empty()) return;
    cycleTimer_ = std::make_unique<ScheduledTrafficSM>(*this, "CycleTimerSM");
    listExecute_ = std::make_unique<ScheduledTrafficSM>(*this, "ListExecuteSM");
    listConfig_ = std::make_unique<ScheduledTrafficSM>(*this, "ListConfigSM");
    // states_ is indexed by State, so state(id) finds each task by its id.
    auto add = [this](ScheduledTrafficSM& machine, State id, const char* name) {
        states_[id] = std::make_unique<ScheduledTrafficSM_State>(machine, id, name);
    };
    add(*cycleTimer_, CYCLE_IDLE, "CYCLE_IDLE");
    add(*cycleTimer_, SET_CYCLE_START_TIME, "SET_CYCLE_START_TIME");
    add(*cycleTimer_, START_CYCLE, "START_CYCLE");
    add(*listExecute_, INIT, "INIT");
    add(*listExecute_, NEW_CYCLE, "NEW_CYCLE");
    add(*listExecute_, EXECUTE_CYCLE, "EXECUTE_CYCLE");
    add(*listExecute_, DELAY, "DELAY");
    add(*listExecute_, END_OF_CYCLE, "END_OF_CYCLE");
    add(*listConfig_, CONFIG_IDLE, "CONFIG_IDLE");
    add(*listConfig_, CONFIG_PENDING, "CONFIG_PENDING");
    add(*listConfig_, UPDATE_CONFIG, "UPDATE_CONFIG");

    // The model is built before the run's clock starts; the machines start with it, at 0.
    listExecute_->enterFor(state(INIT), 0.0, 0.0);
    // INIT opens every gate and passes at once to END_OF_CYCLE, where List Execute waits for the
    // first START_CYCLE; CYCLE_IDLE likewise passes at once to SET_CYCLE_START_TIME.
    cycleTimer_->enterFor(state(CYCLE_IDLE), 0.0, 0.0);
    enterConfigIdle(0.0);
}

EthernetTasEgressInterface::~EthernetTasEgressInterface() = default;

CreditBasedShaper& EthernetTasEgressInterface::shaperOfClass(char letter) const {
    // Letters map back to traffic-class order: with 2 SR classes 'A' gives index 1 and 'B' index
    // 0, and at() throws for a letter with no shaper.
    unsigned letterIndex = static_cast<unsigned>(letter - 'A');
    return *shapers_.at(srClassCount() - 1 - letterIndex);
}

void EthernetTasEgressInterface::enterConfigIdle(double now) {
    // With a next list to install, CONFIG_IDLE ends at once and its exit plans CONFIG_PENDING;
    // with none it stays open, and List Config idles for the rest of the run.
    if (hasNextList())
        listConfig_->enterFor(state(CONFIG_IDLE), now, 0.0);
    else
        listConfig_->enterOpenEnded(state(CONFIG_IDLE), now);
}

void EthernetTasEgressInterface::applyGateStates(double time, uint8_t openGates) {
    // Bit k of openGates drives the gate of class k: 0xFF opens every class up to 8, and 0x05
    // opens classes 0 and 2 and closes the rest.
    for (auto& gate : gates_) gate->setState(time, (openGates >> gate->trafficClass()) & 1u);
}

double EthernetTasEgressInterface::computeCycleStart(double now) {
    GateControlList& list = operativeList();
    const double cycleTime = list.cycleTime();
    // While a change is pending and falls no later than one cycle plus the time extension from
    // now, the next start is the change time itself and the cycle number is left as it is; with a
    // 1 ms cycle, a 0.2 ms extension and now at 10 ms, a change at 11.1 ms is taken and one at
    // 11.3 ms is not.
    if (configPending_ && !(configChangeTime_ > now + cycleTime + list.timeExtension())) return configChangeTime_;
    // The cycle number runs on from the last cycle, so a start is never the one before again
    // however the sums round; it is derived from the base time only when the list is behind.
    const double base = list.baseTime();
    int64_t number = list.cycleNumber + 1;
    // Base 0, cycle 1 ms, cycleNumber 2, now 3.5 ms: number 3 gives 3 ms, which is behind, so
    // ceil(3.5) raises it to 4 and the start to 4 ms; the loop catches a quotient that rounds low.
    if (base + static_cast<double>(number) * cycleTime < now) {
        number = std::max(number, static_cast<int64_t>(std::ceil((now - base) / cycleTime)));
        while (base + static_cast<double>(number) * cycleTime < now) ++number;
    }
    // Stored so that the next call continues counting from this cycle.
    list.cycleNumber = number;
    return base + static_cast<double>(number) * cycleTime;
}

void EthernetTasEgressInterface::entry(State id, double time) {
    switch (id) {
    case CYCLE_IDLE: cycleStart_ = false; break;
    case SET_CYCLE_START_TIME: {
        double start = computeCycleStart(time);
        // closesBefore compares this with configChangeTime_ to tell whether the planned start is
        // the list change.
        lastCycleStart_ = start;
        // Left open: no cycle starts at or after the end of the run.
        if (!engine().simulator().isOver(start)) state(SET_CYCLE_START_TIME).scheduleTermination(start);
        break;
    }
    case START_CYCLE:
        cycleStart_ = true;
        // List Execute is in END_OF_CYCLE after the last operation, or in DELAY when a change cut
        // the cycle short; the abort drops that state without its exit, and NEW_CYCLE restarts the
        // machine at this time.
        listExecute_->abortCurrent(time);
        listExecute_->enterFor(state(NEW_CYCLE), time, 0.0);
        break;
    case INIT: applyGateStates(time, 0xFF); break;
    case NEW_CYCLE: {
        cycleStart_ = false;
        GateControlList& list = operativeList();
        // The operation index restarts, and this time becomes the cycle start that nextClosing
        // adds its offsets to.
        list.executeIndex = 0;
        list.cycleStart = time;
        break;
    }
    case EXECUTE_CYCLE: {
        GateControlList& list = operativeList();
        // executeIndex is below size here: NEW_CYCLE sets it to 0, and EXECUTE_CYCLE's exit goes
        // to DELAY only while it is below size.
        const GateOperation& operation = list.operations()[list.executeIndex];
        applyGateStates(time, operation.openGates);
        timeInterval_ = operation.duration;
        // After the increment executeIndex names the next operation, where nextClosing begins
        // looking; after the last one it equals size and nextClosing wraps into the next cycle.
        ++list.executeIndex;
        break;
    }
    // These states only wait; their duration or an abort decides when they end.
    case DELAY:
    case END_OF_CYCLE: break;
    case CONFIG_IDLE: configPending_ = false; break;
    case CONFIG_PENDING: {
        double base = lists_[operative_ + 1].baseTime();
        // A base time already past leaves configChangeTime_ unchanged, and CONFIG_IDLE's exit then
        // gave this state a duration of 0.
        if (!(base < time)) configChangeTime_ = base;
        configPending_ = true;
        break;
    }
    case UPDATE_CONFIG:
        // The next list becomes operative, and the Cycle Timer restarts through CYCLE_IDLE, so its
        // next start is computed from the new list's base time and cycle time.
        ++operative_;
        cycleTimer_->abortCurrent(time);
        cycleTimer_->enterFor(state(CYCLE_IDLE), time, 0.0);
        break;
    case kStateCount: break;
    }
}

void EthernetTasEgressInterface::exit(State id, double time) {
    switch (id) {
    case CYCLE_IDLE:
    case START_CYCLE: cycleTimer_->enterOpenEnded(state(SET_CYCLE_START_TIME), time); break;
    case SET_CYCLE_START_TIME:
        // A stop request lowers the end time after the start was planned.
        if (!engine().simulator().isOver(time)) cycleTimer_->enterFor(state(START_CYCLE), time, kStartCycleDuration);
        break;
    case INIT: listExecute_->enterOpenEnded(state(END_OF_CYCLE), time); break;
    case NEW_CYCLE:
    // NEW_CYCLE applies the first operation at the cycle start; DELAY applies the next one after
    // the previous operation's duration.
    case DELAY: listExecute_->enterFor(state(EXECUTE_CYCLE), time, 0.0); break;
    case EXECUTE_CYCLE: {
        // Frames refused by a closed gate or its guard band get their chance at every change.
        transmitter().lookForFrame(time);
        // The last operation gets no DELAY: its gates hold in END_OF_CYCLE until the next
        // START_CYCLE; with three operations EXECUTE_CYCLE runs at offsets 0, d0 and d0 + d1.
        if (operativeList().executeIndex < operativeList().size())
            listExecute_->enterFor(state(DELAY), time, timeInterval_);
        else
            listExecute_->enterOpenEnded(state(END_OF_CYCLE), time);
        break;
    }
    case END_OF_CYCLE: break;
    case CONFIG_IDLE: {
        // CONFIG_IDLE ends by itself only when a next list exists, so lists_[operative_ + 1] is
        // there; a base time at or after the end of the run leaves List Config without a state.
        double base = lists_[operative_ + 1].baseTime();
        if (!engine().simulator().isOver(base))
            listConfig_->enterFor(state(CONFIG_PENDING), time, std::max(0.0, base - time));
        break;
    }
    case CONFIG_PENDING: listConfig_->enterFor(state(UPDATE_CONFIG), time, 0.0); break;
    // Back to CONFIG_IDLE, which plans the next change if yet another list follows.
    case UPDATE_CONFIG: enterConfigIdle(time); break;
    case kStateCount: break;
    }
}

bool EthernetTasEgressInterface::closesBefore(unsigned trafficClass, double& t) const {
    if (lists_.empty()) return false;
    const GateControlList& list = lists_[operative_];
    // A list whose cycle is done and whose successor takes over at the next cycle start
    // closes nothing more.
    bool finished = list.executeIndex >= list.size() && lastCycleStart_ == configChangeTime_;
    if (!finished) {
        double closing = list.nextClosing(trafficClass);
        // This also holds when the gate closes exactly at t, so a transmission ending at the
        // closing moment counts as overlapping it.
        if (t >= closing) {
            t = closing;
            return true;
        }
    }
    if (operative_ + 1 < lists_.size()) {
        const GateControlList& next = lists_[operative_ + 1];
        // The next list is asked only once t reaches its base time; its nextClosing counts from
        // its own cycleStart, which its constructor set to that base time.
        if (t >= next.baseTime()) {
            double closing = next.nextClosing(trafficClass);
            if (t >= closing) {
                t = closing;
                return true;
            }
        }
    }
    return false;
}

void EthernetTasEgressInterface::stop(double time) {
    // Gates record their last state period first; then the current state of each machine that
    // exists is aborted, and the machines are null when the port has no lists.
    for (auto& gate : gates_) gate->stop(time);
    for (ScheduledTrafficSM* machine : {cycleTimer_.get(), listExecute_.get(), listConfig_.get()})
        if (machine != nullptr) machine->abortCurrent(time);
}

}  // namespace netsim
