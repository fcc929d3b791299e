/*
 * Prepares and starts the replay of captured streams in four steps whose order matters.
 * attachReplayer, called for each end-device port, records the port's capture file and, when the
 * file has a replayed stream, a replayer for it. createFlows reads each CapturedStream element,
 * checks it and looks up its source port's entry, so it must come after every port is recorded.
 * completeStreams gives each flow its frame names, draws any missing offset and creates the
 * application that releases its frames. startStreams then activates the first release of each one.
 */
#include "simulator/capture/StreamFlowManager.h"

#include <algorithm>

#include "common/Exception.h"
#include "simulator/capture/CapturePaths.h"
#include "simulator/ethernet/Device.h"
#include "simulator/ethernet/EthernetPort.h"
#include "simulator/flows/NetworkDirectory.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/RandomGenerator.h"
#include "simulator/os/OS.h"

namespace netsim {
namespace {

constexpr const char* kFile = "simulator/StreamFlowManager";
// A random start offset lies below the frame period of a 30 Hz camera.
constexpr double kRandomOffsetRange = 0.033;

}  // namespace

StreamFlowManager::StreamFlowManager(UdpFlowManager& udp, FileStreamManager::WarningSink warnings)
    : files_(std::move(warnings)), builder_(udp) {}

StreamFlowManager::~StreamFlowManager() = default;

void StreamFlowManager::attachReplayer(const EthernetEndDevicePort& port) {
    // A port without a capture file gets no entry, and a stream on that port is refused in attach.
    if (port.captureFile().empty()) return;
    const std::string path = CapturePaths::instance().resolveCaptureFile(port.captureFile());
    const FileStream& file = files_.getOrCreate(path);
    PortReplay replay{&file, nullptr};
    // The entry is stored even without a replayer, so attach can name the file that has nothing to
    // replay.
    if (const DirectedStream* stream = file.replayedStream()) replay.replayer = std::make_unique<Replayer>(path, *stream);
    // A second call for the same port replaces its earlier entry.
    replays_[&port] = std::move(replay);
}

Replayer* StreamFlowManager::replayerOf(const EthernetPort& port) const {
    auto found = replays_.find(&port);
    return found != replays_.end() ? found->second.replayer.get() : nullptr;
}

void StreamFlowManager::createFlows(pugi::xml_node section, const NetworkDirectory& model,
                                    const std::string& topologyFileName, FramePool& frames) {
    const char* file = topologyFileName.c_str();
    for (pugi::xml_node element : section.children()) {
        if (element.type() != pugi::node_element) continue;
        // Text and comment nodes are skipped, but any element other than CapturedStream stops the
        // load.
        if (std::string(element.name()) != "CapturedStream")
            throw Exception(kFile, "StreamFlowManager::createFlows", 0, "In orvo-file '%s', element '%s': element not valid",
                            file, element.name());
        StreamSpec spec = StreamSpec::attributes().read(element, topologyFileName);
        const uint32_t flowId = engine().takeNextFlowId();
        auto flow = std::make_unique<StreamFlow>(spec, topologyFileName, flowId, std::vector<Path>());

        const std::string& name = flow->name();
        // Checked only against streams already accepted, so the second of two equal names is the
        // one refused.
        if (std::any_of(flows_.begin(), flows_.end(), [&](const auto& other) { return other->name() == name; }))
            throw Exception("simulator/StreamFlow", "StreamFlow::validateStreamName", 0,
                            "In orvo-file '%s': CapturedStream element: name attribute: '%s' is not a unique name", file,
                            name.c_str());
        const std::string& source = flow->sourceDeviceName();
        if (source.empty())
            throw Exception("simulator/StreamFlow", "StreamFlow::validateSource", 0,
                            "In orvo-file '%s': CapturedStream element '%s': attribute 'source': attribute missing or "
                            "not defined",
                            file, name.c_str());
        // Each source device may drive only one stream.
        if (std::any_of(flows_.begin(), flows_.end(),
                        [&](const auto& other) { return other->sourceDeviceName() == source; }))
            throw Exception("simulator/StreamFlow", "StreamFlow::validateSource", 0,
                            "In orvo-file '%s', Stream-element '%s', attribute 'source': Sensor '%s' is already "
                            "associated with a Stream",
                            file, name.c_str(), source.c_str());
        flow->readPaths(element, model);
        // A flow that throws in attach is never added to the list.
        attach(*flow, model, topologyFileName, frames);
        flows_.push_back(std::move(flow));
    }
}

void StreamFlowManager::attach(StreamFlow& flow, const NetworkDirectory& model, const std::string& topologyFileName,
                               FramePool& frames) {
    const char* file = topologyFileName.c_str();
    flow.resolveSource(model);
    const EthernetPort& port = flow.sourcePort();
    auto found = replays_.find(&port);
    if (found == replays_.end())
        throw Exception(kFile, "StreamFlowManager::attach", 0,
                        "In orvo-file '%s', CapturedStream element '%s': source port '%s' names no capture file to "
                        "replay",
                        file, flow.name().c_str(), port.name().c_str());
    Replayer* replayer = found->second.replayer.get();
    if (replayer == nullptr)
        throw Exception(kFile, "StreamFlowManager::attach", 0,
                        "In orvo-file '%s', CapturedStream element '%s': capture file '%s' of source port '%s' holds no "
                        "frame to replay",
                        file, flow.name().c_str(), found->second.file->fileName().c_str(), port.name().c_str());
    flow.attach(*replayer, frames, builder_);
    // Checked after flow.attach, because that is where the replayer receives the delay: frames all
    // stamped 0 with a delay of 0 are refused, while a delay of 0.001 s is accepted.
    if (!replayer->advancesOnWrapAround())
        throw Exception(kFile, "StreamFlowManager::attach", 0,
                        "In orvo-file '%s', CapturedStream element '%s', attribute 'wrapAroundDelay': the replayed "
                        "frames of capture file '%s' share one time stamp, so a delay of 0 would repeat them without "
                        "end",
                        file, flow.name().c_str(), replayer->name().c_str());
}

void StreamFlowManager::completeStreams(FramePool& frames) {
    for (const auto& flow : flows_) {
        flow->setFrameNames(frames.names(flow->name()));
        Replayer& replayer = flow->replayer();
        // Only streams with randomOffset set arrive here without an offset; theirs is drawn
        // uniformly between 0 and 0.033 s.
        if (!replayer.hasOffset())
            replayer.setOffset(engine().randomGenerator().uniformReal(0.0, kRandomOffsetRange));
        // The source port's bit speed sets how long each release job runs.
        applications_.push_back(
            std::make_unique<StreamApplication>(flow->sourceDevice().os(), *flow, flow->sourcePort().bitSpeed()));
    }
}

void StreamFlowManager::startStreams(double endTime) {
    for (const auto& application : applications_) {
        const double first = application->stream().replayer().nextFrameTime();
        // A stream whose first frame is due at or after the end is never started; with offset 0.01
        // s and a first time stamp of 0.002 s, the first release is due at 0.012 s.
        if (first < endTime) application->release(first, 0.0);
    }
}

}  // namespace netsim
