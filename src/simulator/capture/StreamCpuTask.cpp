#include "simulator/capture/StreamCpuTask.h"

#include <algorithm>
#include <memory>

#include "simulator/capture/Replayer.h"
#include "simulator/capture/StreamApplication.h"
#include "simulator/capture/StreamFlow.h"

namespace netsim {

StreamCpuTask::StreamCpuTask(StreamApplication& application, Cpu& cpu)
    : CpuTask("StreamTx " + application.stream().name(), cpu,
              std::make_unique<StaticExecutionTime>(application.executionTime())),
      application_(application) {}

int32_t StreamCpuTask::onCommence(double time) {
    StreamFlow& stream = application_.stream();
    stream.release(time);
    return static_cast<int32_t>(stream.flowId());
}

double StreamCpuTask::computeNextReadyTime() {
    return std::max(application_.stream().replayer().nextFrameTime(), terminationTime());
}

void StreamCpuTask::releaseNextJob(double time) {
    application_.release(application_.stream().replayer().nextFrameTime(), time);
}

void StreamCpuTask::afterTermination() {
    CpuTask::afterTermination();
    application_.giveBack(*this);
}

}  // namespace netsim
