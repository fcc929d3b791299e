#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "simulator/capture/DirectedStream.h"
#include "simulator/kernel/Name.h"

namespace netsim {

// One recording port of a capture: "TAPPort" and its id; the TAP ports of a HEA file stand
// on the capture card "CaptureCard0". Nothing executes on a TAP port, so it takes no part in
// the resource results.
class TapPort : public SubComponent {
public:
    TapPort(const Component* captureCard, uint32_t id);

    uint32_t id() const { return id_; }
    const DirectedStream& directedStream() const { return stream_; }

private:
    friend class TapPortSet;
    friend class FileStream;

    uint32_t id_;
    DirectedStream stream_;
};

// The TAP ports of one capture file in ascending id order, and the capture card they stand on
// when the file names its ports.
class TapPortSet {
public:
    TapPortSet() = default;
    TapPortSet(const TapPortSet&) = delete;
    TapPortSet& operator=(const TapPortSet&) = delete;

    std::size_t size() const { return ports_.size(); }
    bool empty() const { return ports_.empty(); }
    const TapPort& port(std::size_t i) const { return *ports_[i]; }
    const Component* captureCard() const { return captureCard_ ? &*captureCard_ : nullptr; }

    // A frame that names its TAP port (HEA) goes to that port, made on the capture card when
    // missing.
    void addFrameToNamedPort(const CaptureFrame& frame);
    // A frame of a file without ports (pcap) goes to the port whose first frame came from the
    // same source MAC address; a new source makes a new port numbered after the others.
    void addFrameBySource(const CaptureFrame& frame);

private:
    friend class FileStream;

    TapPort& portWithId(uint32_t id);

    std::optional<Component> captureCard_;
    std::vector<std::unique_ptr<TapPort>> ports_;
    // Source MAC address -> position of its port, so that a file with many sources loads in
    // time linear in its frames.
    std::unordered_map<uint64_t, std::size_t> portBySource_;
};

}  // namespace netsim
