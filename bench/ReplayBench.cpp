// A sensor replays a capture through a switch to a host: captured camera video, IPv4/UDP
// datagrams and PROFINET frames, each release a CPU job of the sensor and every frame typed,
// pooled and forwarded. allocations_per_frame is the steady state: the allocations of a run
// three times as long less those of the short run, per frame the long run adds, so that the
// pools' warm-up drops out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CaptureFileWriter.h"
#include "host/EngineContext.h"
#include "simulator/ethernet/Device.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/model/OrvoSystemModel.h"

#include "AllocationCounter.h"

namespace {

using namespace netsim;

// 40 frames every 2 ms: video, a datagram of 400 bytes, a PROFINET frame, in turn.
std::string capture() {
    test::CaptureFileWriter file = test::CaptureFileWriter::pcap(0xA1B23C4D);
    const uint64_t source = 0x02000000C001, target = 0xFFFFFFFFFFFF;
    for (uint32_t i = 0; i < 40; ++i) {
        std::vector<uint8_t> frame;
        switch (i % 3) {
        case 0:
            frame = test::capturedEthernetFrame(target, source, 0x88B5, 1200);
            break;
        case 1: {
            frame = test::capturedEthernetFrame(target, source, 0x0800, 0);
            const std::vector<uint8_t> headers = {0x45, 0, 0x01, 0xAC, 0, 1, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2,
                                                  0x13, 0x88, 0x13, 0x88, 0x01, 0x98, 0, 0};
            frame.insert(frame.end(), headers.begin(), headers.end());
            frame.resize(frame.size() + 400, 0x55);
            break;
        }
        default:
            frame = test::capturedEthernetFrame(target, source, 0x8892, 46);
        }
        file.pcapRecord(0, i * 50'000, frame);
    }
    return file.bytes();
}

std::string topology(const std::string& captureFile) {
    return "<Network version=\"40\"><Sensors><Sensor name=\"Camera\"><EthernetPort name=\"P1\" portNumber=\"1\" "
           "speed=\"1000000000\" captureFile=\"" +
           captureFile +
           "\"/></Sensor></Sensors><Hosts><Host name=\"ADAS\"><EthernetPorts><EthernetPort name=\"P1\" "
           "portNumber=\"1\" speed=\"1000000000\"/></EthernetPorts></Host></Hosts><Switches><Switch name=\"SW\">"
           "<EthernetPort name=\"A\" portNumber=\"1\" speed=\"1000000000\"/><EthernetPort name=\"B\" portNumber=\"2\" "
           "speed=\"1000000000\"/></Switch></Switches><Vlans><Vlan name=\"V1\" vid=\"1\"><EthernetPort "
           "name=\"SW.A\" tagged=\"false\"/><EthernetPort name=\"SW.B\" tagged=\"false\"/></Vlan></Vlans>"
           "<EthernetLinks><Link name=\"L1\" portA=\"Camera.P1\" portB=\"SW.A\"/><Link name=\"L2\" portA=\"SW.B\" "
           "portB=\"ADAS.P1\"/></EthernetLinks><CapturedStreams><CapturedStream name=\"Video\" delivery=\"unicast\" "
           "sourcePort=\"Camera.P1\" offset=\"0\" wrapAroundDelay=\"0.00005\"><Path><Node name=\"Camera\"/>"
           "<Node name=\"SW\"/><Node name=\"ADAS\"/></Path></CapturedStream></CapturedStreams></Network>";
}

struct RunCount {
    uint64_t frames = 0;
    uint64_t allocations = 0;
};

// One run of the given simulated length; what is counted starts after the model is loaded.
RunCount replay(const std::string& file, double seconds) {
    EngineContext& context = EngineContext::renew();
    context.createRandomGenerator(1);
    OrvoSystemModel& model = context.systemModel();
    model.load(file);
    RunCount count;
    static_cast<EndDevice&>(model.findDeviceWithName("ADAS"))
        .setReceiveObserver([&](double, EthernetPort&, const EthernetFrame&) { ++count.frames; });
    const uint64_t before = bench::allocationCount.load();
    Simulator& simulator = context.simulator();
    simulator.setEndTime(seconds);
    simulator.run(model);
    count.allocations = bench::allocationCount.load() - before;
    EngineContext::destroy();
    return count;
}

void BM_Replay(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "netsim-bench-replay";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "replay.pcap", std::ios::binary) << capture();
    std::ofstream(dir / "replay.orvo") << topology((dir / "replay.pcap").string());
    const std::string file = (dir / "replay.orvo").string();

    RunCount shortRun, longRun;
    for (auto _ : state) {
        shortRun = replay(file, 0.1);
        longRun = replay(file, 0.3);
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(static_cast<int64_t>((shortRun.frames + longRun.frames) * state.iterations()));
    state.counters["frames_per_second"] = benchmark::Counter(
        static_cast<double>((shortRun.frames + longRun.frames) * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations_per_frame"] = static_cast<double>(longRun.allocations - shortRun.allocations) /
                                              static_cast<double>(longRun.frames - shortRun.frames);
}

BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
