#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "common/Exception.h"
#include "host/EngineContext.h"
#include "simulator/ethernet/NetworkRun.h"

namespace netsim::test {

constexpr double kNanosecond = 1e-9;
constexpr double kTolerance = 1e-9;

// A host with ports of one bus kind ("CanPorts" of "CanPort"s), numbered from 1, and,
// optionally, more children (Ethernet ports, software components).
inline std::string busHost(const std::string& list, const std::string& element, const std::string& name,
                           std::initializer_list<const char*> ports, const std::string& more) {
    std::string text = "<Host name=\"" + name + "\"><" + list + ">";
    int number = 1;
    for (const char* port : ports)
        text += "<" + element + " name=\"" + port + "\" portNumber=\"" + std::to_string(number++) + "\"/>";
    return text + "</" + list + ">" + more + "</Host>";
}
inline std::string canHost(const std::string& name, std::initializer_list<const char*> ports = {"P1"},
                           const std::string& more = "") {
    return busHost("CanPorts", "CanPort", name, ports, more);
}

// The connections of a bus to the ports named.
inline std::string connections(std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names) text += std::string("<Connection name=\"") + name + "\"/>";
    return text;
}

inline std::string canBus(const std::string& name, const std::string& speed, std::initializer_list<const char*> ports) {
    return "<CanBus name=\"" + name + "\" speed=\"" + speed + "\">" + connections(ports) + "</CanBus>";
}

// An IPDU sent once, at time 0, within runs shorter than its period.
inline std::string onceIpdu(const std::string& name, const std::string& source, int bits) {
    return "<Ipdu name=\"" + name + "\" bitSize=\"" + std::to_string(bits) + "\" period=\"1\" offset=\"0\" sourceHost=\"" +
           source + "\"/>";
}

inline std::string canFlow(const std::string& name, const std::string& sourcePort, const std::string& ipdu,
                           const std::string& priority, const std::string& bus = "CAN1", const std::string& children = "") {
    return "<CanBusFrame name=\"" + name + "\" delivery=\"broadcast\" sourcePort=\"" + sourcePort + "\" ipdu=\"" + ipdu +
           "\" priority=\"" + priority + "\" bus=\"" + bus + "\">" + children + "</CanBusFrame>";
}

// Transmission time of a CAN frame carrying that many IPDU bits.
inline double canFrameTime(int bits, double bitRate) { return (bits + 47) / bitRate; }

// Loads the network element's content; the message of the load's error with the file's path
// written as '@', or empty when it loads.
inline std::string loadError(const std::string& content) {
    TempDir dir;
    std::string path = dir.write("bus.orvo", "<Network version=\"40\">" + content + "</Network>");
    std::string message;
    try {
        EngineContext::renew().systemModel().load(path);
    } catch (const Exception& e) {
        message = e.message();
        if (auto at = message.find(path); at != std::string::npos) message.replace(at, path.size(), "@");
    }
    EngineContext::destroy();
    return message;
}

}  // namespace netsim::test
