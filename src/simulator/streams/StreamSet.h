#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/ethernet/EthernetFrame.h"

namespace netsim {

// A set of stream handles, asked per frame whether it holds the frame's stream. The answer
// for a flow is worked out by name once, at the flow's first frame, and kept by the flow's
// frame-name index.
class StreamSet {
public:
    void add(const std::string& handle) {
        if (std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) handles_.push_back(handle);
    }
    bool empty() const { return handles_.empty(); }
    const std::vector<std::string>& handles() const { return handles_; }

    bool contains(const FrameNames& stream) {
        if (handles_.empty()) return false;
        if (stream.id >= answers_.size()) answers_.resize(stream.id + 1, kUnknown);
        int8_t& answer = answers_[stream.id];
        if (answer == kUnknown)
            answer = std::find(handles_.begin(), handles_.end(), stream.name) != handles_.end() ? kYes : kNo;
        return answer == kYes;
    }

private:
    static constexpr int8_t kUnknown = -1;
    static constexpr int8_t kNo = 0;
    static constexpr int8_t kYes = 1;

    std::vector<std::string> handles_;
    std::vector<int8_t> answers_;
};

}  // namespace netsim
