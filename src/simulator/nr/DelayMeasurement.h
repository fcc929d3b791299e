#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netsim {

// The delays measured on a real radio link, which an NR port with a delay file gives its
// datagrams one after the other, starting again at the first after the last. The file is
// text: two header lines, then one line per measurement of comma-separated fields, the
// integers before the last (the last of them is the time stamp) and, last, the delay in
// milliseconds. The time stamps are kept but do not influence the delays.
//
// Files come from other tools: a field that is not a number fails the whole file with the
// reader's message; a delay that is negative or not finite, or a file without any delay, is
// refused with a message that names the file (and the line), since either would make the
// transfer of a datagram end before it started or never.
class DelayMeasurement {
public:
    // Reads the file at that path (resolved already); messages name the path.
    static DelayMeasurement read(const std::string& path);
    // Reads the content of a file; messages name the file as given.
    static DelayMeasurement parse(const std::string& fileName, std::string_view content);

    // The next delay in seconds, in file order, wrapping after the last.
    double next() {
        double delay = delays_[next_];
        next_ = next_ + 1 == delays_.size() ? 0 : next_ + 1;
        return delay;
    }

    const std::vector<int64_t>& timestamps() const { return timestamps_; }
    // Seconds, in file order; never empty.
    const std::vector<double>& delays() const { return delays_; }

private:
    DelayMeasurement() = default;

    std::vector<int64_t> timestamps_;  // 0 for a line with no field before its delay
    std::vector<double> delays_;
    std::size_t next_ = 0;
};

}  // namespace netsim
