/*
 * Builds XML fragments of a network description for LIN and FlexRay tests, which splice them
 * between other elements into one document. Host builders hand the bus-specific port container and
 * element names to busHost; bus builders wrap connections(ports) in a bus element with its speed
 * or cycle attributes. Flow builders emit broadcast frame elements that name a source port, an
 * IPDU, a priority and a bus, with optional child mappings.
 */
#pragma once

#include <initializer_list>
#include <string>

#include "CanNetwork.h"

namespace netsim::test {

// Ports default to a single "P1"; more is handed on unchanged as extra host content, such as
// software components or tasks.
inline std::string linHost(const std::string& name, std::initializer_list<const char*> ports = {"P1"},
                           const std::string& more = "") {
    return busHost("LinPorts", "LinPort", name, ports, more);
}
inline std::string flexRayHost(const std::string& name, std::initializer_list<const char*> ports = {"P1"},
                               const std::string& more = "") {
    return busHost("FlexRayPorts", "FlexRayPort", name, ports, more);
}

inline std::string linBus(const std::string& name, const std::string& speed, std::initializer_list<const char*> ports) {
    // The speed is the bit rate as text, such as "19200".
    return "<LinBus name=\"" + name + "\" speed=\"" + speed + "\">" + connections(ports) + "</LinBus>";
}

// 10 Mbit/s, 1 us macroticks, a 1 ms cycle of 4 static slots of 20 us, 10 minislots of 5 us
// and 100 us of network idle time; more attributes replace none of these.
constexpr const char* kFlexRayCycle =
    R"(speed="10000000" cycle="0.001" macrotickDuration="0.000001" macroPerCycle="1000" staticSlotDuration="20" )"
    R"(numberOfStaticSlots="4" minislotDuration="5" numberOfMinislots="10" networkIdleTime="100" )"
    R"(payloadLengthStatic="16" symbolWindow="0")";
// 20 macroticks of 1 us each, matching staticSlotDuration in kFlexRayCycle.
constexpr double kStaticSlot = 20e-6;

// A caller's cycle string replaces the whole default attribute set.
inline std::string flexRayBus(const std::string& name, std::initializer_list<const char*> ports,
                              const std::string& cycle = kFlexRayCycle) {
    return "<FlexRayBus name=\"" + name + "\" " + cycle + ">" + connections(ports) + "</FlexRayBus>";
}

inline std::string linFlow(const std::string& name, const std::string& sourcePort, const std::string& ipdu,
                           const std::string& priority, const std::string& bus = "LIN1", const std::string& children = "") {
    return "<LinBusFrame name=\"" + name + "\" delivery=\"broadcast\" sourcePort=\"" + sourcePort + "\" ipdu=\"" + ipdu +
           "\" priority=\"" + priority + "\" bus=\"" + bus + "\">" + children + "</LinBusFrame>";
}

inline std::string flexRayFlow(const std::string& name, const std::string& sourcePort, const std::string& ipdu,
                               const std::string& slot, const std::string& more = "", const std::string& children = "",
                               const std::string& bus = "FR1") {
    // Priority is fixed at 1. The extra attributes follow slotID after a space, and the children
    // sit between the tags.
    return "<FlexRayFrame name=\"" + name + "\" delivery=\"broadcast\" sourcePort=\"" + sourcePort + "\" ipdu=\"" +
           ipdu + "\" priority=\"1\" bus=\"" + bus + "\" slotID=\"" + slot + "\" " + more + ">" + children +
           "</FlexRayFrame>";
}

}  // namespace netsim::test
