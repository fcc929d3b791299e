#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/ethernet/EthTxPipeline.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/IntegerMap.h"
#include "simulator/kernel/Task.h"
#include "simulator/stats/FrameStatisticsManager.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class EthernetEgressInterface;
class EthernetFrame;
class FrameCounters;
class ISimulationPersistence;

// Serialises one frame at a time onto the port's link, named "Tx". A frame occupies it for
// (8 x length + 160) / speed: the 160 bits are preamble, delimiter and inter-frame gap.
//
// With frame preemption an express frame may cut a preemptable one after its minimum
// fragment (IEEE 802.3br): the cut frame's task keeps the rest of its time and moves down a
// stack, the express frame goes out on the task above, and the cut frame resumes when no
// express frame is left. A preemptable frame cannot be cut while another is suspended, so
// the stack is two tasks deep at most; it grows once, never per frame. No bytes are added
// for fragments: the cut frame occupies the wire exactly as long as it would have whole.
class EthernetTransmitter final : public Processor, public EthTxDownstreamPipelineElement {
public:
    explicit EthernetTransmitter(EthernetEgressInterface& egress);
    ~EthernetTransmitter() override;

    static double transmissionTime(uint32_t lengthBytes, uint64_t bitsPerSecond) {
        return (8.0 * lengthBytes + 160.0) / static_cast<double>(bitsPerSecond);
    }

    bool busy() const { return busy_; }
    double startTime() const { return start_; }
    double endTime() const { return end_; }
    TrafficClassQueue* currentQueue() const { return busy_ ? tasks_[current_]->queue : nullptr; }
    bool hasSuspendedFrame() const { return current_ > 0; }
    uint16_t preemptionCount() const { return preemptionCount_; }

    int offer(double time, TrafficClassQueue& queue) override;
    // Cuts the frame on the wire when it is preemptable.
    void preempt(double time) override;
    // Whether a scheduled cut may still act: a preemptable frame with a whole minimum
    // fragment (512 bit times) left is on the wire.
    bool canCutAt(double time) const;
    // An idle transmitter looks for its next frame: an express frame while a frame is
    // suspended, and the suspended frame when there is none.
    void lookForFrame(double time);
    void transmissionFinished(double time, TrafficClassQueue& queue) override;
    void readyForNextFrame(double time, TrafficClassQueue& queue) override;

    // Timers whose stop point is this side of a switch port.
    SamplingPoint& samplingPoint() { return samplers_; }

    // One row per frame name sent, in the order the names were first sent.
    void writePortStatistics(ISimulationPersistence& sink) const;

    // The packet counters of the port's egress side; none unless it configures any.
    void setPacketCounters(std::unique_ptr<FrameCounters> counters);
    const FrameCounters* packetCounters() const { return counters_.get(); }
    void writePacketCounters(ISimulationPersistence& sink) const;

private:
    // The job of one transmission; holds the frame on the wire and the queue it came from.
    class TransmitterTask final : public Task {
    public:
        explicit TransmitterTask(EthernetTransmitter& transmitter);
        void onTerminate(double time) override { transmitter_.endTransmission(time, *this); }
        std::string_view jobName() override;

        EthernetFrame* frame = nullptr;
        TrafficClassQueue* queue = nullptr;
        bool delivered = false;  // handed to a link, which owns it from then on
        double remaining = 0.0;  // of a suspended frame

    private:
        EthernetTransmitter& transmitter_;
    };

    // The port statistics of one frame name: its counts, and what its row in the results
    // names.
    struct FlowCount {
        uint64_t frames = 0;
        uint64_t bits = 0;
    };
    struct FlowRow {
        uint32_t nameId;
        int32_t colourCode;
        const std::string* name;
    };

    void startTransmission(double time, TrafficClassQueue& queue);
    void endTransmission(double time, TransmitterTask& task);
    void resumeSuspended(double time);
    double bitTime() const;

    EthernetEgressInterface& egress_;
    bool busy_ = false;
    double start_ = -1.0;
    double end_ = -1.0;
    // tasks_[current_] carries the frame on the wire; the ones below hold suspended frames.
    std::vector<std::unique_ptr<TransmitterTask>> tasks_;
    std::size_t current_ = 0;
    uint16_t preemptionCount_ = 0;
    SamplingPoint samplers_;
    // Frames that left without a link to carry them.
    FrameStatistics lost_;
    // Counts by frame-name id: counting a transmission touches one cache line of a table as
    // large as the names this port sends, where arrays as long as every frame name of the
    // network missed the cache twice per frame.
    IntegerMap<FlowCount> counts_;
    std::vector<FlowRow> rows_;  // in the order the names were first sent
    std::unique_ptr<FrameCounters> counters_;
};

}  // namespace netsim
