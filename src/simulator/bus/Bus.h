#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/ethernet/Node.h"
#include "simulator/ethernet/PduPayload.h"
#include "simulator/ethernet/Priority.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/kernel/RingBuffer.h"
#include "simulator/kernel/Task.h"

namespace netsim {

class Bus;
class BusFramePool;
class BusPort;
class EventTriggeredBus;
class EventTriggeredBusPort;

// What distinguishes one field bus from another: CAN, LIN and FlexRay share ports, frames,
// the wire and the hand-over to the device, and differ in these names, in the bits a frame
// adds to its payload, and in who decides which frame goes next (arbitration for CAN and
// LIN, the communication cycle for FlexRay).
struct BusProfile {
    const char* kind;                 // "Can": the flows' kind name
    const char* egressInterfaceName;   // "CEI"
    const char* ingressInterfaceName;  // "CII", so the receiver is "Host.Port.CII.Rx"
    uint64_t overheadBits;            // added to the payload bits of every frame
};

// Job names of one kind of frame, made once at load so that no frame builds a string.
struct BusFrameNames {
    explicit BusFrameNames(const std::string& frameName) : name(frameName), forwardJob("BusFwd " + frameName) {}
    std::string name;        // hardware jobs (transmit, receive) carry the frame's name
    std::string forwardJob;  // the bus's own job
};

// A frame on a bus: owned copies of the PDUs (IPDUs) it carries, an identifier that wins or
// loses arbitration, and the count of receivers that still have to finish with it. It comes
// from its bus's pool and goes back there when the last expected receiver is done, when every
// receiver has turned it down, or at the end of its transmission when nobody could receive it.
class BusFrame {
public:
    BusFrame(BusFramePool& pool, uint64_t overheadBits) : pool_(&pool), overheadBits_(overheadBits) {}
    ~BusFrame();
    BusFrame(const BusFrame&) = delete;
    BusFrame& operator=(const BusFrame&) = delete;

    // Takes a reference to the copy.
    void addPdu(PduPayload* copy);
    const std::vector<PduPayload*>& pdus() const { return pdus_; }
    uint64_t payloadBits() const { return payloadBits_; }
    uint64_t bitLength() const { return payloadBits_ + overheadBits_; }

    const BusFrameNames& names() const { return *names_; }
    int32_t colourCode() const { return colourCode_; }
    const Priority<29>& identifier() const { return identifier_; }
    uint64_t receiversExpected() const { return receiversExpected_; }
    uint64_t receiversDone() const { return receiversDone_; }

    // A receiver that takes none of the frame's IPDUs lowers the expectation.
    void receiverRejected();
    void receiverDone();
    // A frame nobody can receive ends with its transmission.
    void transmissionEnded();
    // A frame that will not be sent (a newer one took its place) goes back to its pool.
    void discard();

private:
    friend class BusFramePool;
    void reset();
    void releaseIfFinished();

    BusFramePool* pool_;
    uint64_t overheadBits_;
    uint64_t receiversExpected_ = 0;
    uint64_t receiversDone_ = 0;
    Priority<29> identifier_;
    std::vector<PduPayload*> pdus_;  // keeps its capacity across reuses
    uint64_t payloadBits_ = 0;
    const BusFrameNames* names_ = nullptr;
    int32_t colourCode_ = -1;
};

// Frames of one bus, reused: a run in steady state creates none.
class BusFramePool {
public:
    explicit BusFramePool(uint64_t overheadBits) : overheadBits_(overheadBits) {}
    BusFrame* create(const BusFrameNames& names, uint32_t identifier, uint64_t receiversExpected, int32_t colourCode);
    void release(BusFrame* frame);
    // Frames handed out and not yet back: none once every frame has been received.
    std::size_t inUse() const { return frames_.createdCount() - frames_.waitingCount(); }

private:
    uint64_t overheadBits_;
    Recycler<BusFrame> frames_;
};

// The device side of a bus port: takes the frames its port accepted.
class BusFrameReceiver {
public:
    virtual ~BusFrameReceiver() = default;
    virtual void receiveBusFrame(double time, BusFrame* frame) = 0;
};

// A hardware job of a bus frame on one resource; named and coloured by the frame it carries.
class BusFrameHwTask : public Task {
public:
    BusFrameHwTask(const char* name, ActiveResource& resource) : Task(name, &resource) {}
    void submit(double start, double end, BusFrame* frame, const std::string& jobName);
    BusFrame* frame() const { return frame_; }
    std::string_view jobName() override;

private:
    BusFrame* frame_ = nullptr;
    const std::string* jobName_ = nullptr;  // kept apart from the frame, which may be gone
};

// A port on a bus: the transmitter that serialises its frames onto the bus, and the receiver
// that hands frames to the device when it subscribes to one of their IPDUs. What waits to be
// sent, and when it may go, is the kind of port's own (a FIFO and arbitration, or a message
// buffer read by the communication cycle).
class BusPort : public SubComponent {
public:
    ~BusPort() override;

    const Component& device() const { return *device_; }
    Bus* bus() const { return bus_; }
    bool isConnected() const { return bus_ != nullptr; }
    uint64_t bitRate() const { return bitRate_; }
    void setBitRate(uint64_t bitsPerSecond) { bitRate_ = bitsPerSecond; }

    // Egress: the hardware transmit job of a frame the bus put on the wire.
    void startTransmission(double start, double end, BusFrame* frame);

    // Ingress.
    void addAcceptedPdu(const PduPayload& pdu);
    bool accepts(const BusFrame& frame) const;
    void startReception(double start, double end, BusFrame* frame);
    void setReceiver(BusFrameReceiver* receiver) { receiver_ = receiver; }
    void receive(double time, BusFrame* frame);

protected:
    BusPort(const Component& device, std::string name, const BusProfile& profile);
    void attach(Bus& bus, uint64_t bitRate);

    class Interface final : public Processor {
    public:
        using Processor::Processor;
    };
    // The egress interface ("CEI"), parent of the port's egress resources.
    Interface& egressInterface() { return egress_; }

private:
    class TransmitTask final : public BusFrameHwTask {
    public:
        TransmitTask(BusPort& port, ActiveResource& resource) : BusFrameHwTask("BusTx", resource), port_(port) {}
        void onTerminate(double time) override;

    private:
        BusPort& port_;
    };
    class ReceiveTask final : public BusFrameHwTask {
    public:
        ReceiveTask(BusPort& port, ActiveResource& resource) : BusFrameHwTask("BusRx", resource), port_(port) {}
        void onTerminate(double time) override;

    private:
        BusPort& port_;
    };

    const Component* device_;
    Bus* bus_ = nullptr;
    uint64_t bitRate_ = 100'000'000;

    Interface egress_;
    Interface transmitter_;
    TransmitTask transmitTask_;

    Interface ingress_;
    Interface receiverResource_;
    ReceiveTask receiveTask_;
    std::vector<uint64_t> accepted_;  // bit per PDU index
    BusFrameReceiver* receiver_ = nullptr;
};

// A port of a CAN or LIN bus: a FIFO of frames waiting for arbitration and the 1 ns transmit
// initializer that asks the bus to arbitrate.
class EventTriggeredBusPort : public BusPort {
public:
    EventTriggeredBusPort(const Component& device, std::string name, const BusProfile& profile);
    ~EventTriggeredBusPort() override;

    EventTriggeredBus* bus() const;
    void connect(EventTriggeredBus& bus, uint64_t bitRate);

    void push(double time, BusFrame* frame);
    bool fifoEmpty() const { return fifo_.empty(); }
    BusFrame* front() const { return fifo_.front(); }
    BusFrame* popFront();
    // The 1 ns initializer job before arbitration; a job already pending does the asking.
    void initializeTransmission(double time, int32_t colourCode);

private:
    class InitializeTask final : public Task {
    public:
        InitializeTask(EventTriggeredBusPort& port, ActiveResource& resource) : Task("InitTx", &resource), port_(port) {}
        void onTerminate(double time) override;

    private:
        EventTriggeredBusPort& port_;
    };

    Interface initializer_;
    InitializeTask initializeTask_;
    RingBuffer<BusFrame*> fifo_;
};

// A shared medium: one frame at a time, recorded as the bus's own "BusFwd" jobs, from which
// its utilisation comes.
class Bus : public ActiveResource, public Node {
public:
    Bus(std::string name, uint64_t overheadBits);
    ~Bus() override;

    const std::string& name() const override { return Node::name(); }
    bool isBus() const override { return true; }
    bool reportsUtilization() const override { return true; }

    // The connected ports in connection order.
    BusPort& port(std::size_t index) const { return *ports_[index]; }
    std::size_t portCount() const { return ports_.size(); }

    bool idle() const { return idle_; }
    BusFramePool& framePool() { return pool_; }

    // Puts the frame of the sender on the wire at the time for its bit length at the sender's
    // rate; every other port receives it 1 ns later. Returns the end of the transmission.
    double startTransmission(double time, BusPort& sender, BusFrame* frame);
    // The sender's transmit job ended.
    virtual void transmissionEnded(double time, BusPort& sender, BusFrame* frame);
    // A port's receiver takes one frame at a time: no transmission may start while a receive
    // job of the last one has not ended. That happens only when a frame lasts no longer than
    // the nanosecond between the wire and the receivers (a frame of no bits), or when a
    // FlexRay frame outlasts its slot.
    bool receiving() const { return pendingReceptions_ != 0; }
    void receptionEnded(double time);

protected:
    void addPort(BusPort& port) { ports_.push_back(&port); }
    // The last receive job of a transmission ended.
    virtual void receptionsEnded(double) {}

    bool idle_ = true;
    BusFrameHwTask forwardTask_;
    BusFramePool pool_;

private:
    std::vector<BusPort*> ports_;  // in connection order
    std::size_t pendingReceptions_ = 0;
};

// Arbitration among the front frames of the ports' FIFOs: the lowest identifier wins, equal
// identifiers go to the port connected first. A count of non-empty FIFOs lets the frequent
// arbitration that finds nothing queued return without a scan; a scan is O(ports), and buses
// have a handful of ports, so a heap over the FIFO heads would cost more than it saves.
class EventTriggeredBus : public Bus {
public:
    using Bus::Bus;

    // Only event-triggered ports connect to an event-triggered bus.
    EventTriggeredBusPort& port(std::size_t index) const {
        return static_cast<EventTriggeredBusPort&>(Bus::port(index));
    }
    void arbitrate(double time);

    void connect(EventTriggeredBusPort& port) { addPort(port); }
    void transmissionEnded(double time, BusPort& sender, BusFrame* frame) override;
    void fifoFilled() { ++nonEmptyFifos_; }
    void fifoEmptied() { --nonEmptyFifos_; }

protected:
    // An arbitration that found receivers still busy takes place when they are done.
    void receptionsEnded(double time) override;

private:
    std::size_t nonEmptyFifos_ = 0;
    bool arbitrationDeferred_ = false;
};

inline EventTriggeredBus* EventTriggeredBusPort::bus() const { return static_cast<EventTriggeredBus*>(BusPort::bus()); }

}  // namespace netsim
