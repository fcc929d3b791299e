// Datagrams sent back to back over a 5G NR radio link from a camera to a base station: the
// per-symbol path (one transmitter job and one link job per 16-bit symbol), the receiver's
// reassembly and the delivery to the base station's consumer task, with their job records.
// allocations_per_datagram is taken over the timed loop, once pools, queues and job records
// have reached their working size; symbols_per_second and events_per_symbol show the cost of
// modelling every symbol.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/EngineContext.h"
#include "simulator/com/Ipdu.h"
#include "simulator/ip/IPv4Header.h"
#include "simulator/ip/UdpDatagram.h"
#include "simulator/ip/UdpFlow.h"
#include "simulator/kernel/Simulator.h"
#include "simulator/kernel/Task.h"
#include "simulator/model/OrvoSystemModel.h"
#include "simulator/nr/NewRadioNetwork.h"
#include "simulator/nr/NewRadioTransmitter.h"
#include "simulator/nr/TransportBlock.h"

#include "AllocationCounter.h"
#include "SteadyRuns.h"

namespace {

using namespace netsim;

constexpr int kDatagramsPerIteration = 100;
constexpr uint64_t kIpduBits = 800;  // a 128-byte datagram: 65 symbols

const char* kTopology =
    "<Network version=\"40\"><IPDUs><Ipdu name=\"Video\" bitSize=\"800\" period=\"1\" offset=\"0\" "
    "sourceHost=\"CAM\"/></IPDUs><Hosts><Host name=\"CAM\"><NewRadioPorts><NewRadioPort name=\"NR0\"/>"
    "</NewRadioPorts></Host></Hosts><BaseStations><BaseStation name=\"GNB\"><NewRadioPorts><NewRadioPort "
    "name=\"NR0\"/></NewRadioPorts></BaseStation></BaseStations><NewRadioLinks><Link name=\"Air\" portA=\"CAM.NR0\" "
    "portB=\"GNB.NR0\"/></NewRadioLinks><NewRadioFrames><NewRadioFrame name=\"VideoUp\" delivery=\"unicast\" "
    "sourcePort=\"CAM.NR0\" ipdu=\"Video\"><Path><Node name=\"CAM\"/><Node name=\"GNB\"/></Path></NewRadioFrame>"
    "</NewRadioFrames></Network>";

// Hands the radio port one datagram of the flow every block time, as the transport module
// does at the end of its transmit job.
class Injector final : public Task {
public:
    Injector(NewRadioPort& port, const UdpFlow& flow, Ipdu& ipdu)
        : Task("inject"), port_(port), flow_(flow), ipdu_(ipdu), jobName_("Trf " + flow.name()) {}

    void start(double time, int datagrams) {
        remaining_ = datagrams;
        scheduleGlobal(time, time);
    }
    void onTerminate(double time) override {
        Ipdu* copy = ipdu_.copy();
        copy->retain();
        UdpDatagram* datagram = flow_.createDatagram(*copy);
        copy->release();
        IPv4Datagram* ipv4 = flow_.manager().datagrams().createIPv4Datagram();
        ipv4->set(datagram->header().length() + IPv4Header::kBytes, IPv4Header::kProtocolUdp, 0, ++identification_,
                  false, 0, datagram);
        ipv4->retain();
        port_.send(time, ipv4, jobName_);
        if (--remaining_ > 0) {
            double next = time + 65 * NewRadioTransmitter::kSymbolDuration;
            scheduleGlobal(next, next);
        }
    }

private:
    NewRadioPort& port_;
    const UdpFlow& flow_;
    Ipdu& ipdu_;
    std::string jobName_;
    uint16_t identification_ = 0;
    int remaining_ = 0;
};

void BM_RadioSymbols(benchmark::State& state) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "netsim-bench-radio.orvo";
    std::ofstream(file) << kTopology;
    EngineContext& context = EngineContext::renew();
    context.createRandomGenerator(1);
    OrvoSystemModel& model = context.systemModel();
    model.load(file.string());
    std::filesystem::remove(file);
    Simulator& simulator = context.simulator();

    NewRadioPort& port = *model.newRadio().portsOf(model.findDevice("CAM"))->find("NR0");
    Ipdu& ipdu = model.ipdus().findIpdu("Video");
    ipdu.startSend(1);
    Injector injector(port, *model.udpFlows().flows().front(), ipdu);
    const uint64_t symbolsPerDatagram = TransportBlockLayout(8 * (kIpduBits / 8 + 28)).symbolCount();
    // Warm-up: pools, queues, link transfers and job records reach their working size.
    injector.start(0.0, kDatagramsPerIteration);
    simulator.simulate();

    const bench::SteadyRuns runs = bench::runSteadily(
        state, simulator, 1e-3, [&](double time) { injector.start(time, kDatagramsPerIteration); });
    const uint64_t datagrams = runs.iterations * kDatagramsPerIteration;
    const double symbols = static_cast<double>(datagrams * symbolsPerDatagram);
    state.SetItemsProcessed(static_cast<int64_t>(symbols));
    state.counters["symbols_per_second"] = benchmark::Counter(symbols, benchmark::Counter::kIsRate);
    state.counters["allocations_per_datagram"] = static_cast<double>(runs.allocations) / static_cast<double>(datagrams);
    state.counters["events_per_symbol"] = static_cast<double>(runs.events) / symbols;
    EngineContext::destroy();
}

BENCHMARK(BM_RadioSymbols)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
