#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CaptureFileWriter.h"

namespace netsim::test {

// The capture files beside examples/camera-replay.orvo, made here so that they can be made
// again: write_example_captures writes them, and a test checks the committed files against it.
//
// front-camera.pcap (microseconds): one video frame of a 30 Hz camera in six 1214-byte
// Ethernet frames (EtherType 0x88B5) 12 us apart, and a PROFINET real-time status frame at
// 10 ms and 20 ms, all from the camera's MAC address.
// radar.hea: an object list every 5 ms in a UDP datagram of 400 bytes over IPv4 on TAP port
// 0, and a diagnostic frame on TAP port 3, which the replay leaves out; the time stamps are
// nanoseconds of a wall clock, which the file's time base moves to 0.
inline std::vector<std::pair<std::string, std::string>> exampleCaptures() {
    const uint64_t camera = 0x02000000C001, radar = 0x02000000C002, broadcast = 0xFFFFFFFFFFFF;
    CaptureFileWriter video = CaptureFileWriter::pcap();
    const uint32_t seconds = 1'700'000'000;
    for (uint32_t i = 0; i < 6; ++i) video.pcapRecord(seconds, 12 * i, capturedEthernetFrame(broadcast, camera, 0x88B5, 1200));
    for (uint32_t ms : {10u, 20u}) {
        std::vector<uint8_t> status = capturedEthernetFrame(broadcast, camera, 0x8892, 0);
        // Frame id 0x8000 (cyclic real-time), 40 bytes of IO data, cycle counter, status bytes.
        std::vector<uint8_t> rt = {0x80, 0x00};
        rt.resize(42, 0x5A);
        rt.insert(rt.end(), {static_cast<uint8_t>(ms), 0x00, 0x35, 0x00});
        status.insert(status.end(), rt.begin(), rt.end());
        video.pcapRecord(seconds, ms * 1000, status);
    }

    CaptureFileWriter objects = CaptureFileWriter::hea();
    const uint64_t wallClock = 1'700'000'000'000'000'000ULL;
    for (uint64_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> frame = capturedEthernetFrame(broadcast, radar, 0x0800, 0);
        const uint16_t total = 20 + 8 + 400;
        // IPv4: IHL 5, DSCP 0, Identification i, TTL 64, UDP, 192.168.1.20 -> 192.168.1.10.
        const std::vector<uint8_t> ipv4 = {0x45, 0x00, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total),
                                           0x00, static_cast<uint8_t>(i), 0x00, 0x00, 64, 17, 0x00, 0x00,
                                           192, 168, 1, 20, 192, 168, 1, 10};
        // UDP: port 30490 to 30490, length 408.
        const std::vector<uint8_t> udp = {0x77, 0x1A, 0x77, 0x1A, 0x01, 0x98, 0x00, 0x00};
        frame.insert(frame.end(), ipv4.begin(), ipv4.end());
        frame.insert(frame.end(), udp.begin(), udp.end());
        frame.resize(frame.size() + 400, static_cast<uint8_t>(0xA0 + i));
        objects.heaRecord(0, wallClock + i * 5'000'000, frame);
        if (i == 1) objects.heaRecord(3, wallClock + 7'000'000, capturedEthernetFrame(broadcast, radar, 0x88CC, 46));
    }
    return {{"front-camera.pcap", video.bytes()}, {"radar.hea", objects.bytes()}};
}

}  // namespace netsim::test
