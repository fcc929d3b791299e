#include "cli/Interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace netsim::cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
// Written by the destructor to end the watcher; no signal has the number 0.
constexpr unsigned char kQuit = 0;

// Lock-free, hence safe to use in the handler.
std::atomic<int> gFirstSignal{0};
std::atomic<int> gPipeInput{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// What a second signal removes, as one block of entries built before the handler can need it:
// a kind ('f' file, 'd' directory), the path and a 0 byte each, then a lone 0 byte.
std::atomic<const char*> gRemovals{nullptr};
// The children a second signal kills; 0 marks a free slot.
std::atomic<pid_t> gChildren[Interruption::kMostChildren];
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free);

struct sigaction gPrevious[std::size(kSignals)];

extern "C" void onSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    if (!gFirstSignal.compare_exchange_strong(none, signal)) {
        for (const auto& child : gChildren)
            if (pid_t pid = child.load(); pid > 0) ::kill(pid, SIGKILL);
        for (const auto& child : gChildren)
            if (pid_t pid = child.load(); pid > 0)
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
        if (const char* entry = gRemovals.load()) {
            while (*entry != 0) {
                if (*entry == 'f') ::unlink(entry + 1);
                if (*entry == 'd') ::rmdir(entry + 1);
                while (*entry++ != 0) {
                }
            }
        }
        // The raw system call rather than _exit: the engine's threads still run and may create
        // the database file again, so nothing may come between the removals and the end (a
        // sanitizer's _exit, for one, first writes its reports, which takes long enough).
        ::syscall(SYS_exit_group, Interruption::exitStatus(signal));
    }
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The pipe does not block; a full pipe cannot happen, as only the first signal writes.
    [[maybe_unused]] ssize_t written = ::write(gPipeInput.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

Interruption::Interruption(StopRequest stop) : stop_(std::move(stop)) {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the interruption pipe");
    ::fcntl(pipe_[1], F_SETFL, ::fcntl(pipe_[1], F_GETFL) | O_NONBLOCK);
    gFirstSignal.store(0);
    gRemovals.store(nullptr);
    for (auto& child : gChildren) child.store(0);
    gPipeInput.store(pipe_[1]);
    // Only the watcher takes the signals: the threads made from here on (the engine's, the
    // results writer's) inherit the blocked mask. A handler that runs on a thread waiting in a
    // system call of its own is never held back, whatever the thread it interrupts is doing
    // (a sanitizer, for one, defers a handler until the interrupted thread leaves a join).
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kSignals) sigaddset(&signals, signal);
    ::pthread_sigmask(SIG_BLOCK, &signals, &previousMask_);
    watcher_ = std::thread(&Interruption::watch, this);

    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // No restart: the signals reach only the watcher, whose read then returns at once (a
    // sanitizer runs a deferred handler only when the interrupted call returns). The engine's
    // and SQLite's threads have them blocked and never see EINTR.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

Interruption::~Interruption() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gRemovals.store(nullptr);
    for (auto& child : gChildren) child.store(0);
    const unsigned char quit = kQuit;
    while (::write(pipe_[1], &quit, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    gPipeInput.store(-1);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

int Interruption::signal() const { return gFirstSignal.load(); }

void Interruption::removeOnSecondSignal(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> lock(removalsMutex_);
    files_.push_back(file.string());
    publishRemovals();
}

void Interruption::removeDirectoryOnSecondSignal(const std::filesystem::path& directory) {
    std::lock_guard<std::mutex> lock(removalsMutex_);
    directories_.push_back(directory.string());
    publishRemovals();
}

void Interruption::publishRemovals() {
    std::string block;
    for (const std::string& file : files_) {
        for (const char* suffix : {"", "-journal"}) {
            block += 'f';
            block += file;
            block += suffix;
            block += '\0';
        }
    }
    for (const std::string& directory : directories_) {
        block += 'd';
        block += directory;
        block += '\0';
    }
    auto published = std::make_unique<char[]>(block.size() + 1);
    std::memcpy(published.get(), block.data(), block.size());
    published[block.size()] = 0;
    gRemovals.store(published.get());
    removalBlocks_.push_back(std::move(published));
}

void Interruption::killOnSecondSignal(pid_t child) {
    for (auto& slot : gChildren) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, child)) return;
    }
    throw std::runtime_error("too many child processes to stop");
}

void Interruption::childEnded(pid_t child) {
    for (auto& slot : gChildren) {
        pid_t ended = child;
        if (slot.compare_exchange_strong(ended, 0)) return;
    }
}

const char* Interruption::name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

std::string Interruption::receivedLine(int signal) {
    return std::string("[simulator] ") + name(signal) +
           " received - stopping the run (a second one ends the program at once)";
}

void Interruption::watch() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kSignals) sigaddset(&signals, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    for (;;) {
        unsigned char byte = kQuit;
        const ssize_t count = ::read(pipe_[0], &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || byte == kQuit) return;
        stop_(byte);
    }
}

}  // namespace netsim::cli
