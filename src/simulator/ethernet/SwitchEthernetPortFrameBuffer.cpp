/*
 * Accounts for the blocks in a switch port's two frame buffers and runs their drop jobs. admit
 * reserves all the blocks a frame needs or none. release returns the count recorded on the frame
 * at admission. The stack schedules a short drop job for each refused copy and recycles the
 * finished task objects. Peak use and pass and drop counts are written out by writeUtilization.
 */
#include "simulator/ethernet/SwitchEthernetPortFrameBuffer.h"

#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/ISimulationPersistence.h"

namespace netsim {
namespace {
constexpr double kDropJobDuration = 1e-8;
}

SwitchEthernetPortFrameBuffer::SwitchEthernetPortFrameBuffer(const Component& stack, std::string name, uint32_t blocks,
                                                             uint32_t blockByteSize)
    : SubComponent(&stack, std::move(name)),
      blocks_(blocks),
      blockByteSize_(blockByteSize),
      statistics_(engine().frameStatistics()) {}

uint32_t SwitchEthernetPortFrameBuffer::blocksNeeded(const EthernetFrame& frame) const {
    // With 128-byte blocks, an untagged 1518-byte frame counts 1522 bytes and needs 12 blocks (11
    // hold only 1408).
    uint32_t bytes = frame.length() + (frame.isTagged() ? 0u : 4u);
    return (bytes + blockByteSize_ - 1) / blockByteSize_;
}

uint32_t SwitchEthernetPortFrameBuffer::admit(double time, const EthernetFrame& frame) {
    uint32_t needed = blocksNeeded(frame);
    // All or nothing: a frame that does not fit takes no blocks.
    if (blocksInUse_ + needed > blocks_) {
        statistics_.frameDropped(name(), frame.name(), kFrameBufferFull, time);
        return 0;
    }
    blocksInUse_ += needed;
    // The peak only ever rises; it feeds peakPercentage.
    if (blocksInUse_ > peakBlocksInUse_) peakBlocksInUse_ = blocksInUse_;
    ++framesHeld_;
    return needed;
}

void SwitchEthernetPortFrameBuffer::release(EthernetFrame& frame, bool passed) {
    // Subtracts the recorded count, not a recomputed one, and clears the mark so a later
    // frameTransmitted skips the frame.
    blocksInUse_ -= frame.admittedBlocks();
    --framesHeld_;
    frame.setAdmission(nullptr, 0);
    if (passed) statistics_.frameTransmitted();
}

double SwitchEthernetPortFrameBuffer::peakPercentage() const {
    // A peak of 5 of 25 blocks reports 20 %.
    if (blocks_ == 0) return 0.0;
    return static_cast<double>(peakBlocksInUse_) / static_cast<double>(blocks_) * 100.0;
}

SwitchEthernetPortFrameBufferStack::SwitchEthernetPortFrameBufferStack(const Component& port, uint32_t highBlocks,
                                                                       uint32_t lowBlocks, uint32_t blockByteSize)
    : Processor(&port, "FBM"),
      high_(*this, "HiBuf", highBlocks, blockByteSize),
      low_(*this, "LoBuf", lowBlocks, blockByteSize) {}

SwitchEthernetPortFrameBufferStack::~SwitchEthernetPortFrameBufferStack() = default;

SwitchEthernetPortFrameBufferStack::BufferOverflowFrameDropTask::BufferOverflowFrameDropTask(
    SwitchEthernetPortFrameBufferStack& stack)
    : Task("Drop", &stack), stack_(stack) {}

std::string_view SwitchEthernetPortFrameBufferStack::BufferOverflowFrameDropTask::jobName() { return names->dropJob; }

void SwitchEthernetPortFrameBufferStack::BufferOverflowFrameDropTask::onTerminate(double) {
    // The names pointer is cleared before the task returns to the recycler for the next
    // runDropJob.
    names = nullptr;
    stack_.tasks_.giveBack(*this);
}

void SwitchEthernetPortFrameBufferStack::runDropJob(double time, const FrameNames& names, int32_t colourCode) {
    BufferOverflowFrameDropTask& task = tasks_.take(*this);
    task.names = &names;
    task.setColourCode(colourCode);
    // The job occupies the stack from the drop time for 10 ns.
    task.scheduleGlobal(time, time + kDropJobDuration);
}

void SwitchEthernetPortFrameBufferStack::writeUtilization(ISimulationPersistence& sink) const {
    for (const SwitchEthernetPortFrameBuffer* buffer : {&high_, &low_})
        sink.saveFrameBufferUtilization(buffer->name(), buffer->capacityBits(), buffer->peakPercentage(),
                                        buffer->droppedCount(), buffer->passedCount());
}

}  // namespace netsim
