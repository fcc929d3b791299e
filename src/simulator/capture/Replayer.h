#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "simulator/capture/DirectedStream.h"

namespace netsim {

// Which captured frame a port replays next, and when. The capture's times are kept; the
// offset moves them into the run: frame i is due at its capture time plus the offset. After
// the last frame the replay wraps around: the offset becomes the time the last frame was
// released plus the wrap-around delay, and the frames come again in the same rhythm.
class Replayer {
public:
    // Replays stream (which outlives it); name is the resolved path of its capture file.
    Replayer(std::string name, const DirectedStream& stream) : name_(std::move(name)), stream_(&stream) {}

    const std::string& name() const { return name_; }
    const DirectedStream& stream() const { return *stream_; }

    bool hasOffset() const { return offset_.has_value(); }
    double offset() const { return offset_.value_or(0.0); }
    void setOffset(double seconds) { offset_ = seconds; }
    double wrapAroundDelay() const { return wrapAroundDelay_; }
    void setWrapAroundDelay(double seconds) { wrapAroundDelay_ = seconds; }
    std::size_t frameCounter() const { return counter_; }
    void resetFrameCounter() { counter_ = 0; }

    // Whether a cycle of the replay takes time: it does not when the delay is 0 and every
    // frame was captured at the file's start.
    bool advancesOnWrapAround() const;

    // The frame released next and the time it is due.
    const CaptureFrame& nextFrame() const { return stream_->frame(counter_); }
    double nextFrameTime() const { return nextFrame().timeStamp() + offset(); }
    // The next frame was released at time: move on, wrapping around after the last.
    void advance(double time);

private:
    std::string name_;
    const DirectedStream* stream_;
    std::optional<double> offset_;
    double wrapAroundDelay_ = 0.0;
    std::size_t counter_ = 0;
};

}  // namespace netsim
