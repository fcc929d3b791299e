#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "simulator/ethernet/NetworkRun.h"
#include "simulator/kernel/Task.h"
#include "simulator/kernel/TestEngine.h"

namespace netsim::test {

constexpr double kTolerance = 1e-9;


// Start times of the jobs of that name on a resource, in the order they ended.
inline std::vector<double> jobStarts(const NetworkRun& run, const std::string& resource, const std::string& name) {
    std::vector<double> starts;
    for (const Row& row : run.jobs(resource))
        if (std::get<std::string>(row[0]) == name) starts.push_back(std::get<double>(row[1]));
    return starts;
}

// Receive time of each frame name at a port, in order of arrival.
inline std::vector<std::pair<std::string, double>> arrivals(const NetworkRun& run) {
    std::vector<std::pair<std::string, double>> result;
    for (const auto& r : run.received) result.emplace_back(r.frame, r.time);
    return result;
}

inline void expectArrivals(const NetworkRun& run, const std::vector<std::pair<std::string, double>>& expected) {
    auto actual = arrivals(run);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << "arrival " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, kTolerance) << "arrival " << i;
    }
}

// Host H1 with port P1 as given, linked to host H2 with a plain port at the same speed.
inline std::string senderAndReceiver(const std::string& portAttributes, const std::string& portChildren,
                                     const std::string& speed, const std::string& linkLength = "0.1") {
    return "<Hosts><Host name=\"H1\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" speed=\"" + speed +
           "\" " + portAttributes + ">" + portChildren +
           "</EthernetPort></EthernetPorts></Host><Host name=\"H2\"><EthernetPorts><EthernetPort name=\"P1\" "
           "portNumber=\"1\" speed=\"" +
           speed + "\"/></EthernetPorts></Host></Hosts><EthernetLinks><Link name=\"L1\" portA=\"H1.P1\" "
           "portB=\"H2.P1\" length=\"" + linkLength + "\"/></EthernetLinks>";
}

}  // namespace netsim::test
