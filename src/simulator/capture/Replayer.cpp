#include "simulator/capture/Replayer.h"

namespace netsim {

bool Replayer::advancesOnWrapAround() const {
    // The next cycle starts where the last frame was released, so a cycle lasts as long as the
    // capture time of its last (latest) frame plus the delay.
    return wrapAroundDelay_ > 0.0 || (!stream_->empty() && stream_->frames().back().time() > 0);
}

void Replayer::advance(double time) {
    if (++counter_ < stream_->size()) return;
    counter_ = 0;
    offset_ = time + wrapAroundDelay_;
}

}  // namespace netsim
