#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace netsim::cli {

// This program started once more as a child process, its two output streams on pipes that the
// parent reads line by line. The child runs in a process group of its own, so that a Ctrl-C at
// the terminal reaches the parent alone, which passes a stop on once; and it is killed by the
// kernel when the parent dies, so that no worker outlives a batch that is over.
class WorkerProcess {
public:
    using LineSink = std::function<void(const std::string& line)>;

    // Starts the child with the arguments (without the program name); throws std::system_error.
    explicit WorkerProcess(const std::vector<std::string>& arguments);
    // Kills and reaps a child still running.
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The descriptors to poll for output: standard output, then standard error; -1 once the
    // stream has ended.
    int outputDescriptor() const { return pipes_[0]; }
    int errorDescriptor() const { return pipes_[1]; }
    // Reads what the stream has and hands each complete line to its sink (the rest of a last
    // line when the stream ends).
    void readOutput(const LineSink& sink) { read(0, sink); }
    void readError(const LineSink& sink) { read(1, sink); }
    bool outputEnded() const { return pipes_[0] < 0 && pipes_[1] < 0; }

    // Blocks until the child has ended, without reaping it.
    void awaitEnd();
    // Reaps the ended child; returns its exit status, or 128 + the signal that ended it.
    int reap();

private:
    void read(int stream, const LineSink& sink);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int pipes_[2] = {-1, -1};
    std::string pending_[2];
};

}  // namespace netsim::cli
