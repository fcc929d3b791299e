#pragma once

#include <cstdint>
#include <vector>

#include "simulator/ethernet/EthTxPipeline.h"
#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Task.h"
#include "simulator/stats/TimeSampler.h"

namespace netsim {

class EthernetEgressInterface;
class EthernetFrame;
class ISimulationPersistence;

// Serialises one frame at a time onto the port's link, named "Tx". A frame occupies it for
// (8 x length + 160) / speed: the 160 bits are preamble, delimiter and inter-frame gap.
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
    TrafficClassQueue* currentQueue() const { return busy_ ? task_.queue : nullptr; }

    int offer(double time, TrafficClassQueue& queue) override;
    void preempt(double) override {}
    void transmissionFinished(double time, TrafficClassQueue& queue) override;
    void readyForNextFrame(double time, TrafficClassQueue& queue) override;

    // Timers whose stop point is this side of a switch port.
    SamplingPoint& samplingPoint() { return samplers_; }

    // One row per frame name sent, in the order the names were first sent.
    void writePortStatistics(ISimulationPersistence& sink) const;

private:
    // The job of one transmission; holds the frame on the wire and the queue it came from.
    class TransmitterTask final : public Task {
    public:
        explicit TransmitterTask(EthernetTransmitter& transmitter);
        void onTerminate(double time) override { transmitter_.endTransmission(time); }
        JobRecord* createJobRecord() override;

        EthernetFrame* frame = nullptr;
        TrafficClassQueue* queue = nullptr;
        bool delivered = false;  // handed to a link, which owns it from then on

    private:
        EthernetTransmitter& transmitter_;
    };

    struct FlowStatistics {
        uint32_t nameId;
        const std::string* name;
        uint64_t bits = 0;
        uint64_t frames = 0;
        int32_t colour;
    };

    void startTransmission(double time, TrafficClassQueue& queue);
    void endTransmission(double time);

    EthernetEgressInterface& egress_;
    bool busy_ = false;
    double start_ = -1.0;
    double end_ = -1.0;
    TransmitterTask task_;
    SamplingPoint samplers_;
    std::vector<FlowStatistics> statistics_;
    std::vector<int32_t> statisticsIndex_;  // by frame-name id; -1 for names not sent yet
};

}  // namespace netsim
