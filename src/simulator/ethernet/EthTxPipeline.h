#pragma once

namespace netsim {

class TrafficClassQueue;

// What an element that accepts frames (a shaper, a gate, the selector, the transmitter)
// answers to an offer.
enum OfferResult : int {
    kOfferRefusedByShaper = 0,  // a credit-based shaper's class may not transmit now
    kOfferStarted = 1,          // the transmitter took the queue's head frame
    kOfferBusy = 2,             // the queue is asked again when the transmitter frees
    kOfferRefusedByGate = 3,    // a closed gate, or its guard band
    kOfferCanPreempt = 4,       // the transmitter could cut its current preemptable frame
};

// The transmit pipeline: queues feed shapers and gates, which feed the transmission selector,
// which feeds the transmitter. Notifications about a frame travel from its queue down to the
// transmitter; requests for a frame travel from the transmitter up to the queues. An element
// that is both (shaper, gate, selector) derives from both sides.
//
// Cost: per frame, one offer or one select and two notifications, each a virtual call per
// element on the way (at most queue, shaper, gate, selector, transmitter).
class EthTxDownstreamPipelineElement {
public:
    virtual ~EthTxDownstreamPipelineElement() = default;

    // Whether the element stays open until the target time; a gate that closes earlier moves
    // the target to its closing time and answers false.
    virtual bool staysOpenUntil(double& /*target*/) const { return true; }
    // Stop the frame on the wire when it is preemptable.
    virtual void preempt(double time) = 0;
    // The transmitter chose the head frame of a queue behind this element.
    virtual void started(double /*time*/, double /*duration*/) {}
    virtual int offer(double time, TrafficClassQueue& queue) = 0;
    // A preempted frame of a queue behind this element continues.
    virtual void resumed(double /*time*/, double /*remaining*/) {}

    // The two notifications that follow a transmission, sent by the frame's queue.
    virtual void transmissionFinished(double time, TrafficClassQueue& queue) = 0;
    virtual void readyForNextFrame(double time, TrafficClassQueue& queue) = 0;
};

class EthTxUpstreamPipelineElement {
public:
    virtual ~EthTxUpstreamPipelineElement() = default;

    // Answered by shapers: whether the class holds the transmitter or is next in line.
    virtual bool isTransmitting() const { return false; }
    virtual void gateOpened(double /*time*/) {}
    virtual void refusedByGuardBand(double /*time*/) {}
    virtual void higherClassChosen(double /*time*/) {}
    // The queue whose head frame this element can supply now, or none.
    virtual TrafficClassQueue* select(double time, bool expressOnly) = 0;

    EthTxDownstreamPipelineElement* downstream() const { return downstream_; }
    void setDownstream(EthTxDownstreamPipelineElement* downstream) { downstream_ = downstream; }

protected:
    EthTxDownstreamPipelineElement* downstream_ = nullptr;
};

}  // namespace netsim
