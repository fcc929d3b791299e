#pragma once

#include <cstdint>

#include "simulator/os/CpuTask.h"

namespace netsim {

class Cpu;
class StreamApplication;

// One release of a captured stream on its source device's CPU: the job releases the
// replayer's next frame when it starts, and when it ends the next release is activated, as
// long as it is due before the end of the run. Its jobs carry the stream's colour.
class StreamCpuTask final : public CpuTask {
public:
    StreamCpuTask(StreamApplication& application, Cpu& cpu);

    bool isRecurring() const override { return true; }
    bool isStreamCpuTask() const override { return true; }
    int32_t onCommence(double time) override;
    // When the next frame is due, and never before this job ends.
    double computeNextReadyTime() override;
    void releaseNextJob(double time) override;
    // Back to the application's pool once the CPU is handed on.
    void afterTermination() override;

private:
    StreamApplication& application_;
};

}  // namespace netsim
