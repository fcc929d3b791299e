/*
 * Writes each text as one whole, flushed line under the mutex; an "[error]" prefix marks the log
 * failed.
 */
#include "cli/Log.h"

namespace netsim::cli {

void Log::line(const std::string& text) {
    if (text.starts_with("[error]")) failed_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << text << '\n' << std::flush;
}

}  // namespace netsim::cli
