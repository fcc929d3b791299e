/*
 * Sorts the frames of one capture file onto its TAP ports. A HEA file names a port on each frame:
 * ports are kept sorted by id and made on demand, on a capture card created with the first such
 * frame. A pcap file names no port: each new source MAC address gets the next free port number.
 */
#include "simulator/capture/TapPort.h"

#include <algorithm>
#include <string>

namespace netsim {

TapPort::TapPort(const Component* captureCard, uint32_t id)
    : SubComponent(captureCard, "TAPPort" + std::to_string(id)), id_(id), stream_(*this) {}

TapPort& TapPortSet::portWithId(uint32_t id) {
    // Binary search over ports sorted by ascending id. Inserting at the returned position keeps
    // them sorted: with ports 1 and 4, a frame naming 3 lands between them.
    auto at = std::lower_bound(ports_.begin(), ports_.end(), id,
                               [](const std::unique_ptr<TapPort>& port, uint32_t value) { return port->id() < value; });
    if (at != ports_.end() && (*at)->id() == id) return **at;
    return **ports_.insert(at, std::make_unique<TapPort>(captureCard(), id));
}

void TapPortSet::addFrameToNamedPort(const CaptureFrame& frame) {
    // The card must exist before portWithId runs, because new ports take captureCard() as their
    // parent.
    if (!captureCard_) captureCard_.emplace("CaptureCard0");
    portWithId(frame.tapPortId()).stream_.frames_.push_back(frame);
}

void TapPortSet::addFrameBySource(const CaptureFrame& frame) {
    // Ports made here are numbered 0, 1, 2 ... and so always sit at the position of their id.
    auto [entry, isNew] = portBySource_.try_emplace(frame.sourceMac(), ports_.size());
    if (isNew) ports_.push_back(std::make_unique<TapPort>(nullptr, static_cast<uint32_t>(entry->second)));
    ports_[entry->second]->stream_.frames_.push_back(frame);
}

}  // namespace netsim
