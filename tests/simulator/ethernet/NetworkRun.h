#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "db/ResultsFile.h"
#include "host/EngineContext.h"
#include "host/HostOperations.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/ethernet/Switch.h"
#include "simulator/kernel/Task.h"
#include "simulator/model/OrvoSystemModel.h"

namespace netsim::test {

// Time on the wire of a frame of that many bytes at that speed: preamble, start delimiter and
// interframe gap add 20 bytes.
inline double transmission(double bytes, double speed = 1e8) { return (8 * bytes + 160) / speed; }

// Runs a topology through the host operations, with frames handed to ports at given times
// (standing in for the flows that make them in a full network), and reads the results back.
class NetworkRun {
public:
    struct Received {
        std::string port;
        std::string frame;
        uint64_t number;
        uint32_t length;
        double time;
    };

    // The network element's content; the file, database and context are the run's own.
    explicit NetworkRun(const std::string& content, int64_t seed = 1) {
        path_ = dir_.write("network.orvo", "<Network version=\"40\">" + content + "</Network>");
        database_ = dir_.file("results.db");
        host::readFile(path_.c_str(), database_.c_str(), seed, false, 1, 1);
        for (Device* device : model().devices()) {
            if (!device->isEndDevice()) continue;
            static_cast<EndDevice*>(device)->setReceiveObserver(
                [this](double time, EthernetPort& port, const EthernetFrame& frame) {
                    received.push_back({port.name(), frame.name(), frame.frameNumber(), frame.length(), time});
                });
        }
    }
    ~NetworkRun() { EngineContext::destroy(); }

    OrvoSystemModel& model() { return EngineContext::instance().systemModel(); }
    EthernetPort& port(const std::string& text) { return model().findDeviceAndPort(text); }

    // A frame of the flow with that many payload bytes leaves the port's egress interface at
    // the time, addressed to the port named by target (or broadcast).
    void send(double time, const std::string& from, uint32_t payloadBytes, const std::string& flow = "F1",
              const std::string& to = "", int32_t priority = 0, bool tagged = false, uint16_t vid = 1) {
        EthernetPort& source = port(from);
        MacAddress target = to.empty() ? MacAddress::broadcast() : port(to).macAddress();
        senders_.push_back(std::make_unique<Sender>(source, model().framePool(), model().framePool().names(flow),
                                                    target, payloadBytes, priority, tagged, vid));
        senders_.back()->scheduleGlobal(time, time);
    }

    std::string path() const { return path_; }
    void run(double endTime) { host::startSimulation(endTime); }

    ResultsFile results() const { return ResultsFile(database_); }
    // (task name, start, end) of the jobs of one resource in the order they ended.
    std::vector<Row> jobs(const std::string& resource) const {
        return results().rows(
            "select t.name, j.start_time, j.end_time from job j join task t on t.id = j.task_id "
            "join active_resource r on r.id = j.active_resource_id where r.name = ? order by j.id",
            {text(resource)});
    }

    // The latency samples of a timer in milliseconds, in the order they were taken.
    std::vector<double> latencies(const std::string& timer) const {
        std::vector<double> values;
        for (const Row& row : results().rows("select l.latency_time from latency l join timer t on t.id = l.timer_id "
                                             "where t.name = ? order by l.rowid",
                                             {text(timer)}))
            values.push_back(std::get<double>(row[0]));
        return values;
    }

    // (resource, flow, reason, time) of the dropped frames in the order they were reported.
    std::vector<Row> drops() const {
        return results().rows(
            "select r.name, d.flow_name, d.reason, d.dropped_time from dropped_frame_stat d "
            "join active_resource r on r.id = d.active_resource_id order by d.rowid");
    }

    // Switch SW1 sends frames for the host's port P1 out of its port with that slot id.
    void unicastTo(const std::string& host, std::size_t slotId) {
        model().findSwitchWithName("SW1").unicastTable().appendMacUnicastAddressTableRecord(
            port(host + ".P1").macAddress(), slotId);
    }

    std::vector<Received> received;

private:
    class Sender final : public Task {
    public:
        Sender(EthernetPort& port, FramePool& pool, const FrameNames& names, MacAddress target, uint32_t payloadBytes,
               int32_t priority, bool tagged, uint16_t vid)
            : Task("send"), port_(port), pool_(pool), names_(names), target_(target), payloadBytes_(payloadBytes),
              priority_(priority), tagged_(tagged), vid_(vid) {}
        void onTerminate(double time) override {
            FrameDescriptor descriptor;
            descriptor.frame = pool_.create(names_, 7, port_.macAddress(), target_, 0x0800, 8ULL * payloadBytes_);
            descriptor.source = port_.macAddress();
            descriptor.destination = target_;
            descriptor.priority = priority_;
            descriptor.vid = vid_;
            port_.egressInterface().transmitRequest(time, descriptor, tagged_);
        }

    private:
        EthernetPort& port_;
        FramePool& pool_;
        const FrameNames& names_;
        MacAddress target_;
        uint32_t payloadBytes_;
        int32_t priority_;
        bool tagged_;
        uint16_t vid_;
    };

    TempDir dir_;
    std::string path_;
    std::string database_;
    std::vector<std::unique_ptr<Sender>> senders_;
};

// A row of NetworkRun::jobs against the task name and times it must have (within 1e-9 s).
struct ExpectedJob {
    std::string name;
    double start;
    double end;
};

inline void expectJob(const Row& row, const std::string& name, double start, double end) {
    constexpr double kJobTimeTolerance = 1e-9;
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(std::get<std::string>(row[0]), name);
    EXPECT_NEAR(std::get<double>(row[1]), start, kJobTimeTolerance);
    EXPECT_NEAR(std::get<double>(row[2]), end, kJobTimeTolerance);
}

inline void expectJobs(const std::vector<Row>& rows, const std::vector<ExpectedJob>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        expectJob(rows[i], expected[i].name, expected[i].start, expected[i].end);
    }
}

// A row of results against the expected values; numbers within 1e-9.
inline void expectRow(const Row& row, const std::vector<Value>& expected) {
    ASSERT_EQ(row.size(), expected.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (const auto* number = std::get_if<double>(&expected[i])) {
            ASSERT_TRUE(std::holds_alternative<double>(row[i])) << "column " << i;
            EXPECT_NEAR(std::get<double>(row[i]), *number, 1e-9) << "column " << i;
        } else {
            EXPECT_EQ(row[i], expected[i]) << "column " << i;
        }
    }
}

inline void expectRows(const std::vector<Row>& rows, const std::vector<std::vector<Value>>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        expectRow(rows[i], expected[i]);
    }
}

// Two hosts with one port each and a link between them.
inline std::string twoHosts(const std::string& speedA = "100000000", const std::string& speedB = "100000000",
                            const std::string& length = "") {
    return "<Hosts><Host name=\"H1\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" speed=\"" + speedA +
           "\"/></EthernetPorts></Host><Host name=\"H2\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" "
           "speed=\"" +
           speedB + "\"/></EthernetPorts></Host></Hosts><EthernetLinks><Link name=\"L1\" portA=\"H1.P1\" portB=\"H2.P1\"" +
           (length.empty() ? std::string() : " length=\"" + length + "\"") + "/></EthernetLinks>";
}

}  // namespace netsim::test
