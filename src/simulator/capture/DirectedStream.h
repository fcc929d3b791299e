#pragma once

#include <cstddef>
#include <vector>

#include "simulator/capture/CaptureFrame.h"

namespace netsim {

class TapPort;

// The frames one TAP port recorded, in the order the replay releases them: by capture time,
// frames of equal time in file order.
class DirectedStream {
public:
    explicit DirectedStream(const TapPort& port) : port_(port) {}
    DirectedStream(const DirectedStream&) = delete;
    DirectedStream& operator=(const DirectedStream&) = delete;

    const TapPort& tapPort() const { return port_; }
    std::size_t size() const { return frames_.size(); }
    bool empty() const { return frames_.empty(); }
    const CaptureFrame& frame(std::size_t i) const { return frames_[i]; }
    const std::vector<CaptureFrame>& frames() const { return frames_; }

private:
    friend class FileStream;
    friend class TapPortSet;

    const TapPort& port_;
    std::vector<CaptureFrame> frames_;
};

}  // namespace netsim
