/*
 * One job per frame release: onCommence releases the frame, and afterTermination schedules the
 * next release before returning the task to the application's pool.
 */
#include "simulator/capture/StreamCpuTask.h"

#include <algorithm>
#include <memory>

#include "simulator/capture/Replayer.h"
#include "simulator/capture/StreamApplication.h"
#include "simulator/capture/StreamFlow.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/Simulator.h"

namespace netsim {

StreamCpuTask::StreamCpuTask(StreamApplication& application, Cpu& cpu)
    : CpuTask("StreamTx " + application.stream().name(), cpu,
              std::make_unique<StaticExecutionTime>(application.executionTime())),
      application_(application) {}

int32_t StreamCpuTask::onCommence(double time) {
    StreamFlow& stream = application_.stream();
    stream.release(time);
    // The flow id is returned as the job's colour code.
    return static_cast<int32_t>(stream.flowId());
}

void StreamCpuTask::afterTermination() {
    // A frame due before now is released now: never earlier than the job that precedes it.
    const double now = terminationTime();
    const double due = application_.stream().replayer().nextFrameTime();
    // The end check uses the later of due and now, so a late frame still counts as inside the run
    // when its actual release time is.
    if (!engine().simulator().isOver(std::max(due, now))) application_.release(due, now);
    CpuTask::afterTermination();
    // Handed back only after the next release is activated, so that release takes another free
    // task or makes a new one rather than this one.
    application_.giveBack(*this);
}

}  // namespace netsim
