#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/kernel/ActiveResource.h"
#include "simulator/kernel/Recycler.h"
#include "simulator/kernel/Task.h"
#include "simulator/stats/FrameStatisticsManager.h"

namespace netsim {

class EthernetFrame;
class ISimulationPersistence;
struct FrameNames;

// One of the two frame buffers of a switch port ("HiBuf", "LoBuf"): a number of blocks of
// the switch's block size. A frame copy is admitted for the blocks its length needs at
// admission and gives exactly those back when it leaves, whatever happened to its length in
// between (tags added or removed at egress), so the count never drifts.
class SwitchEthernetPortFrameBuffer final : public SubComponent {
public:
    SwitchEthernetPortFrameBuffer(const Component& stack, std::string name, uint32_t blocks, uint32_t blockByteSize);

    uint32_t blocks() const { return blocks_; }
    uint32_t blockByteSize() const { return blockByteSize_; }
    uint32_t blocksInUse() const { return blocksInUse_; }
    uint32_t peakBlocksInUse() const { return peakBlocksInUse_; }
    uint32_t framesHeld() const { return framesHeld_; }
    uint64_t droppedCount() const { return statistics_.droppedCount(); }
    uint64_t passedCount() const { return statistics_.transmittedCount(); }

    // An untagged frame is counted with the 4 bytes a tag would add, so tagging it at egress
    // does not change what it occupies.
    uint32_t blocksNeeded(const EthernetFrame& frame) const;
    // Takes the blocks the frame needs and returns how many; 0 (and the drop reported) when
    // they do not fit. The copy that goes out is marked with them (EthernetFrame::setAdmission).
    uint32_t admit(double time, const EthernetFrame& frame);
    // The frame gives back the blocks it was admitted with; a frame that left by its port
    // counts as passed, one eliminated on the way does not.
    void release(EthernetFrame& frame, bool passed);

    // Capacity in bits and the peak use in percent; a buffer of no blocks reports 0 %.
    int32_t capacityBits() const { return static_cast<int32_t>(blocks_ * blockByteSize_ * 8); }
    double peakPercentage() const;

private:
    uint32_t blocks_;
    uint32_t blockByteSize_;
    uint32_t blocksInUse_ = 0;
    uint32_t peakBlocksInUse_ = 0;
    // The frames themselves are held by the egress queues; the buffer only needs how many.
    uint32_t framesHeld_ = 0;
    FrameStatistics statistics_;
};

// The two buffers of a switch port, named "FBM"; the resource of the port's drop jobs.
class SwitchEthernetPortFrameBufferStack final : public Processor {
public:
    SwitchEthernetPortFrameBufferStack(const Component& port, uint32_t highBlocks, uint32_t lowBlocks,
                                       uint32_t blockByteSize);
    ~SwitchEthernetPortFrameBufferStack() override;

    SwitchEthernetPortFrameBuffer& high() { return high_; }
    SwitchEthernetPortFrameBuffer& low() { return low_; }
    const SwitchEthernetPortFrameBuffer& high() const { return high_; }
    const SwitchEthernetPortFrameBuffer& low() const { return low_; }
    bool holds(const SwitchEthernetPortFrameBuffer* buffer) const { return buffer == &high_ || buffer == &low_; }

    // A refused copy leaves a 10 ns "Drop <frame>" job on the stack.
    void runDropJob(double time, const FrameNames& names, int32_t colourCode);

    // High-priority buffer, then low-priority buffer.
    void writeUtilization(ISimulationPersistence& sink) const;

private:
    // One drop job; several may overlap when drops at one port follow closer than 10 ns, so
    // finished tasks are recycled for the next drop.
    class BufferOverflowFrameDropTask final : public Task {
    public:
        explicit BufferOverflowFrameDropTask(SwitchEthernetPortFrameBufferStack& stack);
        std::string_view jobName() override;
        void onTerminate(double time) override;

        const FrameNames* names = nullptr;

    private:
        SwitchEthernetPortFrameBufferStack& stack_;
    };

    SwitchEthernetPortFrameBuffer high_;
    SwitchEthernetPortFrameBuffer low_;
    Recycler<BufferOverflowFrameDropTask> tasks_;
};

}  // namespace netsim
