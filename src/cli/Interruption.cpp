#include "cli/Interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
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
struct sigaction gPreviousFreeze;

// Stops the thread it lands on for good, so that no thread is half-way through making a file
// while the second signal removes the files.
int gFreezeSignal = 0;
std::atomic<int> gFrozen{0};

extern "C" void onFreeze(int) {
    gFrozen.fetch_add(1);
    for (;;) ::pause();
}

// Every other thread of the process is frozen before the removals: a thread in the middle of
// creating a file (a merge's temporary database, a journal) finishes that system call first,
// and only then takes the freeze. A thread that never takes it (a sanitizer may hold a signal
// back while the thread runs) is waited for a bounded time only: the program still ends.
void freezeOtherThreads() {
    const int directory = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return;
    const pid_t process = ::getpid();
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    int signalled = 0;
    alignas(8) char entries[4096];
    long length = 0;
    while ((length = ::syscall(SYS_getdents64, directory, entries, sizeof entries)) > 0) {
        for (long offset = 0; offset < length;) {
            // A directory entry: inode (8 bytes), offset (8), record length (2), type (1), name.
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, entries + offset + 16, sizeof recordLength);
            pid_t thread = 0;
            for (const char* digit = entries + offset + 19; *digit >= '0' && *digit <= '9'; ++digit)
                thread = thread * 10 + (*digit - '0');
            if (thread > 0 && thread != self && ::syscall(SYS_tgkill, process, thread, gFreezeSignal) == 0) ++signalled;
            offset += recordLength;
        }
    }
    ::close(directory);
    for (int wait = 0; wait < 1000 && gFrozen.load() < signalled; ++wait) {
        struct timespec millisecond {0, 1000000};
        ::nanosleep(&millisecond, nullptr);
    }
}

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
        freezeOtherThreads();
        if (const char* entry = gRemovals.load()) {
            while (*entry != 0) {
                // Raw system calls: a sanitizer's wrappers may want a lock a frozen thread holds.
                if (*entry == 'f') ::syscall(SYS_unlinkat, AT_FDCWD, entry + 1, 0);
                if (*entry == 'd') ::syscall(SYS_unlinkat, AT_FDCWD, entry + 1, AT_REMOVEDIR);
                while (*entry++ != 0) {
                }
            }
        }
        // The raw system call rather than _exit: a sanitizer's _exit, for one, first writes its
        // reports, and a thread it held back from the freeze could still make a file meanwhile.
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

    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // No restart: the signals reach only the watcher, whose read then returns at once (a
    // sanitizer runs a deferred handler only when the interrupted call returns). The engine's
    // and SQLite's threads have them blocked and never see EINTR.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);

    gFrozen.store(0);
    gFreezeSignal = SIGRTMIN;
    struct sigaction freeze {};
    freeze.sa_handler = &onFreeze;
    sigfillset(&freeze.sa_mask);
    ::sigaction(gFreezeSignal, &freeze, &gPreviousFreeze);

    // Last, with the handlers in place: a signal already pending (a worker process is started
    // with the stop signals blocked) reaches the watcher as soon as it unblocks them.
    watcher_ = std::thread(&Interruption::watch, this);
}

Interruption::~Interruption() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    ::sigaction(gFreezeSignal, &gPreviousFreeze, nullptr);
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
