#pragma once

#include <signal.h>

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netsim::cli {

// Turns the first SIGINT or SIGTERM of a run into a stop request and a second one into an
// immediate end. The handler itself only does what is async-signal-safe: it records the
// signal and writes it into a pipe, from which a watcher thread reads it and calls the stop
// request, free to lock and to call the engine. A second signal ends the process at once in
// the handler (removing the temporary database first), since the run that ignored the first
// may be stuck. Child processes go first, killed and waited for, and the process's other threads
// are frozen, so that nothing writes into or makes again the files being removed.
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
    // A file, and its journal, that a second signal removes before ending the process.
    void removeOnSecondSignal(const std::filesystem::path& file);
    // A directory that a second signal removes after the files, when they were all it held.
    void removeDirectoryOnSecondSignal(const std::filesystem::path& directory);
    // A child process that a second signal kills and waits for before it removes the files.
    // Call childEnded once the child has ended and before reaping it, so that its process id,
    // free again after the reaping, is never killed in another's stead.
    void killOnSecondSignal(pid_t child);
    void childEnded(pid_t child);

    // The most children killOnSecondSignal keeps.
    static constexpr std::size_t kMostChildren = 1024;

    // The exit status of a process that a signal interrupted: 130 for SIGINT, 143 for SIGTERM.
    static int exitStatus(int signal) { return 128 + signal; }
    static const char* name(int signal);
    // The log line of the first signal.
    static std::string receivedLine(int signal);

private:
    void watch();
    void publishRemovals();

    StopRequest stop_;
    // The paths a second signal removes, and every block published to the handler for them:
    // the handler may still read an older block while a newer one is made.
    std::mutex removalsMutex_;
    std::vector<std::string> files_;
    std::vector<std::string> directories_;
    std::vector<std::unique_ptr<char[]>> removalBlocks_;
    int pipe_[2] = {-1, -1};
    // The creating thread's signal mask, given back when the interruption ends.
    sigset_t previousMask_;
    std::thread watcher_;
};

}  // namespace netsim::cli
