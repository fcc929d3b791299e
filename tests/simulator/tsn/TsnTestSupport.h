#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/TrafficClassQueue.h"
#include "simulator/kernel/TestEngine.h"
#include "simulator/tsn/TsnEgressInterfaceFactory.h"

namespace netsim::test {

// One end-device port "H.P1" built from its attributes, with frames to send through it. The
// port has no link, so a sent frame goes back to the pool when its transmission ends.
class PortFixture {
public:
    EthernetEndDevicePort& build(const std::string& attributes) {
        std::string text = "<EthernetPort name=\"P1\" portNumber=\"1\" macAddress=\"00:00:00:00:00:01\" " +
                           attributes + "/>";
        EXPECT_TRUE(document.load_string(text.c_str()));
        port = EthernetEndDevicePort::build(host, document.first_child(), "net.orvo", egressInterfaces);
        return *port;
    }
    EthernetEgressInterface& egress() { return port->egressInterface(); }

    // A frame of the given length in bytes (64 at least), named after its flow.
    EthernetFrame* frame(const std::string& name, uint32_t lengthBytes) {
        return pool.create(pool.names(name), 6, MacAddress({0, 0, 0, 0, 0, 1}), MacAddress({0, 0, 0, 0, 0, 2}),
                           0x0800, 8ULL * (lengthBytes - 18));
    }
    // Hands a frame to the egress interface now, or at a later time once the run goes.
    EthernetFrame* send(const std::string& name, uint32_t lengthBytes, uint32_t priority) {
        EthernetFrame* sent = frame(name, lengthBytes);
        egress().enqueue(0.0, sent, priority);
        return sent;
    }
    void sendAt(double time, const std::string& name, uint32_t lengthBytes, uint32_t priority) {
        actions.push_back(std::make_unique<At>(time, [this, name, lengthBytes, priority](double now) {
            egress().enqueue(now, frame(name, lengthBytes), priority);
        }));
    }
    void at(double time, std::function<void(double)> action) {
        actions.push_back(std::make_unique<At>(time, std::move(action)));
    }
    void run() { engine.sim.simulate(); }

    std::vector<RecordingSink::Job> jobsOn(const std::string& resource) const {
        std::vector<RecordingSink::Job> selected;
        for (const auto& job : engine.sink.jobs)
            if (job.resource == resource) selected.push_back(job);
        return selected;
    }
    // Start times of the transmissions, in order.
    std::vector<std::pair<std::string, double>> transmissions() const {
        std::vector<std::pair<std::string, double>> starts;
        for (const auto& job : jobsOn("H.P1.EI.Tx")) starts.emplace_back(job.task, job.start);
        return starts;
    }

    TestEngine engine;
    FramePool pool;
    TsnEgressInterfaceFactory egressInterfaces;
    Host host{"H"};
    pugi::xml_document document;
    std::unique_ptr<EthernetEndDevicePort> port;
    std::vector<std::unique_ptr<At>> actions;
};

}  // namespace netsim::test
