#include "cli/WorkerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace netsim::cli {
namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void closeQuietly(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

}  // namespace

WorkerProcess::WorkerProcess(const std::vector<std::string>& arguments) {
    // Everything the child needs is made before fork: between fork and exec only calls that are
    // safe in a copy of a process with threads may run.
    // The program is executed through /proc/self/exe, which still reaches this very file should
    // its name have been replaced meanwhile; the name shown (argv[0]) is the file's path.
    std::error_code unnamed;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unnamed);
    std::vector<std::string> texts{unnamed ? "simulator" : program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    int output[2];
    int error[2];
    if (::pipe2(output, O_CLOEXEC) != 0) fail("cannot create a pipe for a worker process");
    if (::pipe2(error, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        fail("cannot create a pipe for a worker process");
    }
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Until exec this copy still runs the batch's own handlers, which would take a stop
        // passed on now for the batch's and lose it for the worker: the stop signals stay
        // blocked, through exec, until the worker's interruption takes them (a pending one is
        // delivered then). Every other signal is unblocked: the mask survives exec, and some
        // runtimes block signals around fork.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        ::sigprocmask(SIG_SETMASK, &stops, nullptr);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the request above took effect.
        if (::getppid() != parent) ::_exit(127);
        if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    const int forkError = errno;
    if (nothing >= 0) ::close(nothing);
    ::close(output[1]);
    ::close(error[1]);
    if (pid_ < 0) {
        ::close(output[0]);
        ::close(error[0]);
        errno = forkError;
        fail("cannot start a worker process");
    }
    // Also here, so that a signal passed on right after the fork finds the child in its group.
    ::setpgid(pid_, pid_);
    pipes_[0] = output[0];
    pipes_[1] = error[0];
}

WorkerProcess::~WorkerProcess() {
    closeQuietly(pipes_[0]);
    closeQuietly(pipes_[1]);
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        reap();
    }
}

void WorkerProcess::read(int stream, const LineSink& sink) {
    int& descriptor = pipes_[stream];
    if (descriptor < 0) return;
    char buffer[4096];
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    std::string& pending = pending_[stream];
    if (count <= 0) {
        closeQuietly(descriptor);
        if (!pending.empty()) sink(pending);
        pending.clear();
        return;
    }
    pending.append(buffer, static_cast<std::size_t>(count));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        sink(pending.substr(start, end - start));
    pending.erase(0, start);
}

void WorkerProcess::awaitEnd() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

int WorkerProcess::reap() {
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (result < 0) return 128 + SIGKILL;  // reaped by a second signal's handler on its way out
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace netsim::cli
