#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace netsim::cli {

// Turns the first SIGINT or SIGTERM of a run into a stop request and a second one into an
// immediate end. The handler itself only does what is async-signal-safe: it records the
// signal and writes it into a pipe, from which a watcher thread reads it and calls the stop
// request, free to lock and to call the engine. A second signal ends the process at once in
// the handler (removing the temporary database first), since the run that ignored the first
// may be stuck.
//
// One instance at a time: the handler's state is the process's.
class Interruption {
public:
    using StopRequest = std::function<void(int signal)>;

    // Installs the handlers; stop runs on the watcher thread at the first signal.
    explicit Interruption(StopRequest stop);
    // Restores the handlers that were there before and ends the watcher.
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The first signal received, 0 while there was none.
    int signal() const;
    // The file, and its journal, that a second signal removes before ending the process.
    void removeOnSecondSignal(const std::filesystem::path& file);

    // The exit status of a process that a signal interrupted: 130 for SIGINT, 143 for SIGTERM.
    static int exitStatus(int signal) { return 128 + signal; }
    static const char* name(int signal);

private:
    void watch();

    StopRequest stop_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};

}  // namespace netsim::cli
