#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "simulator/capture/FileStreamManager.h"
#include "simulator/capture/ReplayedFrameBuilder.h"
#include "simulator/capture/Replayer.h"
#include "simulator/capture/StreamApplication.h"
#include "simulator/capture/StreamFlow.h"

namespace netsim {

class EthernetEndDevicePort;
class EthernetPort;
class FramePool;
class NetworkDirectory;
class UdpFlowManager;

// The captured streams of a model and what replays them: the capture files (each read once),
// the replayer of every port that names one, the "CapturedStreams" section's flows in element
// order, and their applications. It must outlive every frame a replay made (their payloads
// come from its pools) and be gone before the devices whose ports it replays on.
class StreamFlowManager {
public:
    // Damaged records of the capture files go to warnings; replayed UDP datagrams are numbered
    // and pooled with the UDP flows'.
    StreamFlowManager(UdpFlowManager& udp, FileStreamManager::WarningSink warnings);
    StreamFlowManager(const StreamFlowManager&) = delete;
    StreamFlowManager& operator=(const StreamFlowManager&) = delete;
    ~StreamFlowManager();

    // Load, once an end device's ports are built: a port that names a capture file gets the
    // replayer of the file's first TAP port (the lowest id of a HEA file, the first source
    // MAC address of a pcap file). The file is found through the capture paths.
    void attachReplayer(const EthernetEndDevicePort& port);
    // The replayer of the port; none when it names no capture file or the file has no frame.
    Replayer* replayerOf(const EthernetPort& port) const;

    // The "CapturedStreams" section: each stream is checked, read and attached to the
    // replayer of its source port.
    void createFlows(pugi::xml_node section, const NetworkDirectory& model, const std::string& topologyFileName,
                     FramePool& frames);
    const std::vector<std::unique_ptr<StreamFlow>>& flows() const { return flows_; }

    // Load, last of the flows' passes: frame names, start offsets (random ones drawn now, in
    // stream order) and the applications on the source devices.
    void completeStreams(FramePool& frames);
    // Start of the run, once its end time is known: every stream's first release, unless it
    // is due at or after the end.
    void startStreams(double endTime);

    const FileStreamManager& files() const { return files_; }
    const ReplayedFrameBuilder& frameBuilder() const { return builder_; }
    const std::vector<std::unique_ptr<StreamApplication>>& applications() const { return applications_; }

private:
    struct PortReplay {
        const FileStream* file;
        std::unique_ptr<Replayer> replayer;  // none for a file without frames
    };

    void attach(StreamFlow& flow, const NetworkDirectory& model, const std::string& topologyFileName,
                FramePool& frames);

    FileStreamManager files_;
    ReplayedFrameBuilder builder_;
    std::unordered_map<const EthernetPort*, PortReplay> replays_;
    std::vector<std::unique_ptr<StreamFlow>> flows_;
    std::vector<std::unique_ptr<StreamApplication>> applications_;
};

}  // namespace netsim
