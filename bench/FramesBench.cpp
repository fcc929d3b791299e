// Frames sent back to back from one host to another across a chain of seven switches (eight
// links): the per-frame path of every run (queues, transmitters, links, receivers, switch
// ingress, fabric and buffers, the receiving CPU job) with its job records. The counter
// allocations_per_frame is taken over the timed loop; BM_FramesNamesBuiltPerFrame adds what
// a design that builds every job name and passed-port string per frame would pay, and
// BM_FramesStreamServices the stream services at every switch: identification, a meter and
// a filter at each input, the redundancy tag numbered at the first switch, read and written
// again at every other, and recovered at the last.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "host/EngineContext.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetEgressInterface.h"
#include "simulator/ethernet/EthernetFrame.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/ethernet/EthernetTransmitter.h"
#include "simulator/ethernet/FrameDescriptor.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/kernel/Task.h"
#include "simulator/model/OrvoSystemModel.h"

#include "AllocationCounter.h"
#include "SteadyRuns.h"

namespace {

using namespace netsim;

constexpr int kSwitches = 7;
constexpr int kFramesPerIteration = 1000;

// Every switch identifies the flow at its input and polices it there (the meter never drops
// at this rate); the flow is numbered at SW1's input, tagged on every switch's way out, read
// at every later input and recovered at SW7's output.
std::string streamServices() {
    return "<StreamIdentities><StreamIdentity method=\"256\" flow=\"F1\"><InPort portNumber=\"1\"/>"
           "</StreamIdentity></StreamIdentities><FlowMeters><FlowMeter cir=\"1000000000\" cbs=\"100000\" eir=\"0\" "
           "ebs=\"0\"/></FlowMeters><StreamFilters><StreamFilter streamIdentity=\"1\" flowMeter=\"1\" "
           "sduSize=\"1522\"/></StreamFilters>";
}

std::string frerTables() {
    std::string xml = "<FRERTables><FRERTable flow=\"F1\">";
    for (int i = 1; i <= kSwitches; ++i) {
        xml += "<FRERSwitch name=\"SW" + std::to_string(i) + "\">";
        xml += i == 1 ? "<FRERSwitchInputGeneratePort name=\"A\"/>" : "<FRERSwitchInputPort name=\"A\"/>";
        xml += i == kSwitches ? "<FRERSwitchOutputRecoveryTerminatePort name=\"B\" algorithm=\"Vector\" "
                                "historyLength=\"16\"/>"
                              : "<FRERSwitchOutputPort name=\"B\"/>";
        xml += "</FRERSwitch>";
    }
    return xml + "</FRERTable></FRERTables>";
}

std::string chainTopology(bool withStreamServices) {
    std::string xml = "<Network version=\"40\"><Hosts>";
    for (const char* host : {"H1", "H2"})
        xml += std::string("<Host name=\"") + host +
               "\"><EthernetPorts><EthernetPort name=\"P1\" portNumber=\"1\" speed=\"1000000000\"/></EthernetPorts></Host>";
    xml += "</Hosts><Switches>";
    for (int i = 1; i <= kSwitches; ++i)
        xml += "<Switch name=\"SW" + std::to_string(i) +
               "\"><EthernetPort name=\"A\" portNumber=\"1\" speed=\"1000000000\"/><EthernetPort name=\"B\" "
               "portNumber=\"2\" speed=\"1000000000\"/>" +
               (withStreamServices ? streamServices() : std::string()) + "</Switch>";
    xml += "</Switches><Vlans><Vlan name=\"V1\" vid=\"1\"><EthernetPort name=\"H1.P1\" tagged=\"false\"/>"
           "<EthernetPort name=\"H2.P1\" tagged=\"false\"/>";
    for (int i = 1; i <= kSwitches; ++i)
        for (const char* port : {"A", "B"})
            xml += "<EthernetPort name=\"SW" + std::to_string(i) + "." + port + "\" tagged=\"false\"/>";
    xml += "</Vlan></Vlans><EthernetLinks>";
    std::string previous = "H1.P1";
    for (int i = 1; i <= kSwitches; ++i) {
        xml += "<Link name=\"L" + std::to_string(i) + "\" portA=\"" + previous + "\" portB=\"SW" + std::to_string(i) + ".A\"/>";
        previous = "SW" + std::to_string(i) + ".B";
    }
    xml += "<Link name=\"L8\" portA=\"" + previous + "\" portB=\"H2.P1\"/></EthernetLinks>";
    // A flow without IPDU sends nothing itself; it fills the switches' MAC tables.
    xml += std::string("<EthernetFrames><EthernetFrame name=\"F1\" delivery=\"unicast\" sourcePort=\"H1.P1\" "
                       "priority=\"0\"") +
           (withStreamServices ? " frer=\"true\"" : "") + "><Path><Node name=\"H1\"/>";
    for (int i = 1; i <= kSwitches; ++i) xml += "<Node name=\"SW" + std::to_string(i) + "\"/>";
    xml += "<Node name=\"H2\"/></Path></EthernetFrame></EthernetFrames>";
    if (withStreamServices) xml += frerTables();
    return xml + "</Network>";
}

// Hands one frame to H1's port every transmission time, as a steady source would.
class Injector final : public Task {
public:
    // Frames follow each other at the line rate of frames of the spacing's length.
    Injector(EthernetPort& port, FramePool& pool, const FrameNames& names, MacAddress target, bool buildNames,
             uint32_t spacingBytes)
        : Task("inject"), port_(port), pool_(pool), names_(names), target_(target), buildNames_(buildNames),
          spacingBytes_(spacingBytes) {}

    void start(double time, int frames) {
        remaining_ = frames;
        scheduleGlobal(time, time);
    }
    void onTerminate(double time) override {
        FrameDescriptor descriptor;
        descriptor.frame = pool_.create(names_, 6, port_.macAddress(), target_, 0x88B5, 8 * 100);
        descriptor.destination = target_;
        port_.egressInterface().transmitRequest(time, descriptor, false);
        if (buildNames_) buildNamesOfOneFrame();
        if (--remaining_ > 0) {
            double next = time + EthernetTransmitter::transmissionTime(spacingBytes_, 1'000'000'000);
            scheduleGlobal(next, next);
        }
    }

private:
    // What a frame would cost if its job names and passed ports were strings made on the way.
    void buildNamesOfOneFrame() {
        std::vector<std::string> passed;
        for (int hop = 0; hop <= kSwitches; ++hop) {
            std::string device = hop == 0 ? "H1" : "SW" + std::to_string(hop);
            for (const char* kind : {"EthHwTx ", "Guide ", "EthHwRx ", "EthIiRx ", "SfFwd "})
                benchmark::DoNotOptimize(std::string(kind) + names_.name);
            passed.push_back(device + ".B");
            passed.push_back(device + ".A");
        }
        benchmark::DoNotOptimize(passed);
    }

    EthernetPort& port_;
    FramePool& pool_;
    const FrameNames& names_;
    MacAddress target_;
    bool buildNames_;
    uint32_t spacingBytes_;
    int remaining_ = 0;
};

void runFrames(benchmark::State& state, bool buildNames, bool withStreamServices = false) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "netsim-bench-frames.orvo";
    std::ofstream(file) << chainTopology(withStreamServices);
    EngineContext& context = EngineContext::renew();
    context.createRandomGenerator(1);
    OrvoSystemModel& model = context.systemModel();
    model.load(file.string());
    std::filesystem::remove(file);
    Simulator& simulator = context.simulator();
    // The stream services are set up on the ports as the devices boot.
    double longestPeriod = 0.0;
    if (withStreamServices) model.bootDevices(longestPeriod);

    EthernetPort& source = model.findDeviceAndPort("H1.P1");
    // The stream services know the flow by name; the other runs keep their frame name.
    const FrameNames& names = model.framePool().names(withStreamServices ? "F1" : "BrakeCommand_ADAS_to_BRAKE");
    // Between the switches the frames carry a 6-byte redundancy tag: they are sent that much
    // apart so that no queue grows.
    Injector injector(source, model.framePool(), names, model.findDeviceAndPort("H2.P1").macAddress(), buildNames,
                      withStreamServices ? 124 : 118);
    // Warm-up: pools, queues and job records reach their working size.
    injector.start(0.0, kFramesPerIteration);
    simulator.simulate();

    const bench::SteadyRuns runs = bench::runSteadily(
        state, simulator, 1e-6, [&](double time) { injector.start(time, kFramesPerIteration); });
    const uint64_t frames = runs.iterations * kFramesPerIteration;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["allocations_per_frame"] = static_cast<double>(runs.allocations) / static_cast<double>(frames);
    state.counters["events_per_frame"] = static_cast<double>(runs.events) / static_cast<double>(frames);
    EngineContext::destroy();
}

void BM_Frames(benchmark::State& state) { runFrames(state, false); }
void BM_FramesNamesBuiltPerFrame(benchmark::State& state) { runFrames(state, true); }
void BM_FramesStreamServices(benchmark::State& state) { runFrames(state, false, true); }

BENCHMARK(BM_Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesNamesBuiltPerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesStreamServices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
