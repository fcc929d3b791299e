#include "cli/Interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// The paths a second signal unlinks, stored as C strings before the handler can need them.
char gTemporaryFile[PATH_MAX];
char gTemporaryJournal[PATH_MAX + 16];
std::atomic<bool> gTemporaryFileSet{false};

struct sigaction gPrevious[std::size(kSignals)];

extern "C" void onSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    if (!gFirstSignal.compare_exchange_strong(none, signal)) {
        if (gTemporaryFileSet.load()) {
            ::unlink(gTemporaryFile);
            ::unlink(gTemporaryJournal);
        }
        ::_exit(Interruption::exitStatus(signal));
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
    gTemporaryFileSet.store(false);
    gPipeInput.store(pipe_[1]);
    watcher_ = std::thread(&Interruption::watch, this);

    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // Restarting keeps the engine's and SQLite's system calls on other threads free of EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

Interruption::~Interruption() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gTemporaryFileSet.store(false);
    const unsigned char quit = kQuit;
    while (::write(pipe_[1], &quit, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    gPipeInput.store(-1);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

int Interruption::signal() const { return gFirstSignal.load(); }

void Interruption::removeOnSecondSignal(const std::filesystem::path& file) {
    const std::string path = file.string();
    if (path.size() >= sizeof gTemporaryFile) return;
    gTemporaryFileSet.store(false);
    std::memcpy(gTemporaryFile, path.c_str(), path.size() + 1);
    std::memcpy(gTemporaryJournal, path.c_str(), path.size());
    std::memcpy(gTemporaryJournal + path.size(), "-journal", sizeof "-journal");
    gTemporaryFileSet.store(true);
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

void Interruption::watch() {
    for (;;) {
        unsigned char byte = kQuit;
        const ssize_t count = ::read(pipe_[0], &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || byte == kQuit) return;
        stop_(byte);
    }
}

}  // namespace netsim::cli
