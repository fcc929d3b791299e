#pragma once

#include <cstdint>

#include "simulator/kernel/Task.h"

namespace netsim {

class ActiveResource;
class PtpInstance;

// The grandmaster's clock ticks ("Update LC Time"): a one-picosecond job on the device's CPU
// every sync period from time 0, each handing its start time to the instance. Nothing is
// released at or after the run's end time. Its events are not the CPU's work, so they do not
// count against the CPU's one queued job.
class LocalClockUpdateTimeTask final : public Task {
public:
    static constexpr int32_t kColour = 3;

    LocalClockUpdateTimeTask(ActiveResource& cpu, double period, PtpInstance& instance);

    // The first tick, at time 0.
    void start();
    double period() const { return period_; }

    int32_t onCommence(double time) override;
    void afterTermination() override;

private:
    double period_;
    uint64_t ticks_ = 0;
    PtpInstance& instance_;
};

}  // namespace netsim
