#pragma once

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

namespace netsim::cli {

// The runner's console log: one message per line, flushed at once so that the lines keep
// their order with the engine's own diagnostics and show before a long run starts. Lines may
// come from more than one thread (the interruption's watcher); each is written whole.
class Log {
public:
    explicit Log(std::ostream& out) : out_(out) {}

    void line(const std::string& text);

    // An "[error]" line was logged; the runner's exit status says so.
    bool failed() const { return failed_.load(); }

private:
    std::ostream& out_;
    std::mutex mutex_;
    std::atomic<bool> failed_{false};
};

}  // namespace netsim::cli
