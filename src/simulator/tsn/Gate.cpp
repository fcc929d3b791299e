/*
 * Implements the gate of one traffic class: List Execute of the egress interface opens and closes
 * it, and each offer or selection checks first whether it is open and then, through the
 * interface's closesBefore, whether the head frame would still be sending when it next closes.
 */
#include "simulator/tsn/Gate.h"

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/kernel/Task.h"
#include "simulator/tsn/EthernetTasEgressInterface.h"

namespace netsim {

Gate::Gate(EthernetTasEgressInterface& egress, unsigned trafficClass, EthTxUpstreamPipelineElement& behind)
    : Processor(&egress, "G" + std::to_string(trafficClass)),
      egress_(egress),
      trafficClass_(trafficClass),
      behind_(behind) {}

// Each call ends the period begun at since_, so the trace holds one job per unbroken open or
// closed span.
void Gate::recordState(double time) {
    recordJob(*this, open_ ? "Open" : "Closed", since_, time);
    since_ = time;
}

void Gate::setState(double time, bool open) {
    // A stopped gate keeps its last state, and a repeated state records nothing, so INIT's
    // all-open at time 0 adds no job for gates that start open.
    if (stopped_ || open == open_) return;
    recordState(time);
    open_ = open;
    if (!open) {
        guardBand_ = false;
        return;
    }
    // A shaper whose credit froze while the gate was closed resumes its recovery.
    behind_.gateOpened(time);
}

void Gate::stop(double time) {
    if (stopped_) return;
    recordState(time);
    stopped_ = true;
}

bool Gate::guardBandRefuses(double time, const TrafficClassQueue& queue) {
    // end starts as the moment the head frame would finish if sent now, so the queue must have a
    // head frame; closesBefore lowers end when the gate closes at or before it.
    double end = time + EthernetTransmitter::transmissionTime(queue.head()->length(), egress_.port().bitSpeed());
    if (!egress_.closesBefore(trafficClass_, end)) return false;
    guardBand_ = true;
    behind_.refusedByGuardBand(time);
    return true;
}

int Gate::offer(double time, TrafficClassQueue& queue) {
    // Closed or stopped gates refuse before the guard band is checked, so only an open gate's
    // refusal sets guardBand_.
    if (!open_ || stopped_ || guardBandRefuses(time, queue)) return kOfferRefusedByGate;
    return downstream_->offer(time, queue);
}

TrafficClassQueue* Gate::select(double time, bool expressOnly) {
    if (!open_ || stopped_) return nullptr;
    TrafficClassQueue* queue = behind_.select(time, expressOnly);
    if (queue != nullptr && guardBandRefuses(time, *queue)) return nullptr;
    return queue;
}

bool Gate::staysOpenUntil(double& target) const {
    if (!open_ || stopped_) {
        // Closed now: nothing can be earned from here on until it opens.
        target = engine().simulator().currentTime();
        return false;
    }
    // For an open gate, closesBefore lowers target to the closing time when the gate closes by
    // then.
    return !egress_.closesBefore(trafficClass_, target);
}

}  // namespace netsim
