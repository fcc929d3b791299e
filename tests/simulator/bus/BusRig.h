#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "simulator/bus/Bus.h"
#include "simulator/ethernet/PduPayload.h"
#include "simulator/kernel/TestEngine.h"

namespace netsim::test {

// One bus with one port per device ("A.P1", "B.P1", ...) connected in the order given, and
// frames made on the spot: each carries one PDU of the given payload bits. No device takes the frames, so every receiver turns them down and they go back
// to the pool; what the run leaves is the job trace.
template <typename BusType, typename PortType>
class BusRig {
public:
    explicit BusRig(const std::vector<std::string>& deviceNames) {
        for (const std::string& name : deviceNames) devices_.push_back(std::make_unique<TestDevice>(name));
    }

    // Builds the bus and connects one port per device at the rate.
    template <typename... Arguments>
    BusType& build(uint64_t bitRate, Arguments&&... arguments) {
        bus = std::make_unique<BusType>(std::forward<Arguments>(arguments)...);
        for (const auto& device : devices_) {
            ports.push_back(std::make_unique<PortType>(*device, "P1"));
            ports.back()->connect(*bus, bitRate);
        }
        return *bus;
    }
    PortType& port(std::size_t index) { return *ports[index]; }

    BusFrame* frame(const std::string& name, uint64_t payloadBits, uint32_t identifier = 0) {
        names_.emplace_back(name);
        BusFrame* made = bus->framePool().create(names_.back(), identifier, bus->portCount() - 1, 6);
        made->addPdu(new Pdu(payloadBits));
        return made;
    }
    void at(double time, std::function<void(double)> action) {
        actions_.push_back(std::make_unique<At>(time, std::move(action)));
    }
    void run(double endTime) {
        engine.sim.setEndTime(endTime);
        engine.sim.simulate();
    }

    std::vector<RecordingSink::Job> jobsOn(const std::string& resource) const {
        std::vector<RecordingSink::Job> selected;
        for (const auto& job : engine.sink.jobs)
            if (job.resource == resource) selected.push_back(job);
        return selected;
    }
    // The bus's own jobs that carried frames, in the order they ended.
    std::vector<RecordingSink::Job> forwarded() const {
        std::vector<RecordingSink::Job> selected;
        for (const auto& job : jobsOn(bus->name()))
            if (job.task.rfind("BusFwd ", 0) == 0) selected.push_back(job);
        return selected;
    }

    // In teardown order, last first: ports belong to devices and are known to the bus, and
    // every task's events to the engine's queue.
    TestEngine engine;

private:
    // What a frame carries; freed with the last frame that holds it.
    class Pdu final : public PduPayload {
    public:
        explicit Pdu(uint64_t bits) : bits_(bits) {}
        uint64_t sizeInBits() const override { return bits_; }
        const char* displayName() const override { return "PDU"; }

    private:
        uint64_t bits_;
    };

    std::deque<BusFrameNames> names_;
    std::vector<std::unique_ptr<TestDevice>> devices_;

public:
    std::unique_ptr<BusType> bus;
    std::vector<std::unique_ptr<PortType>> ports;

private:
    std::vector<std::unique_ptr<At>> actions_;
};

}  // namespace netsim::test
