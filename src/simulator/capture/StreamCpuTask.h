#pragma once

#include <cstdint>

#include "simulator/os/CpuTask.h"

namespace netsim {

class Cpu;
class StreamApplication;

// One release of a captured stream on its source device's CPU: the job releases the
// replayer's next frame when it starts, and when it ends the next release is activated, as
// long as it is due before the end of the run. Its jobs carry the stream's colour code.
//
// It re-arms itself rather than through the loop's recurring tasks: a recurring task that
// stops before the end switches every timer's samplers off, which for a periodic task happens
// within its last period, but for a replay whose next frame lies beyond the end (a long
// wrap-around delay) could happen at any time, and every timer of the network would stop
// measuring there.
class StreamCpuTask final : public CpuTask {
public:
    StreamCpuTask(StreamApplication& application, Cpu& cpu);

    bool isStreamCpuTask() const override { return true; }
    int32_t onCommence(double time) override;
    // Activates the next release unless it is due at or after the end, then hands the CPU on
    // and goes back to the application's pool.
    void afterTermination() override;

private:
    StreamApplication& application_;
};

}  // namespace netsim
