/*
 * Starts a built program as a child process with its standard output and error on pipes, and
 * gathers both streams and its exit status into a ProgramRun; small helpers read fixtures, SQLite
 * results, directory listings and whole files for the tests. runSimulator, runSimulatorWithSignals
 * and runProgram all go through runWithSignals, which builds argv and the environment, forks and
 * execs, then polls both pipes until each is closed. While output arrives it sends the requested
 * signals in their order, each once its line has shown up on standard output. The child's
 * environment always holds TMPDIR, the scratch's tmp folder unless the caller gives another.
 */
#include "cli/SimulatorProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gtest/gtest.h"

// The test process's own environment, copied into the child's so that only the given variables
// change.
extern char** environ;

namespace netsim::cli::test {

// Splits out at each '\n'. A trailing newline adds no empty last entry, but an empty first line
// does: "\nA\nB\n" gives {"", "A", "B"}.
std::vector<std::string> ProgramRun::lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

namespace {

// Compares start at the beginning of each line, then jumps past the next '\n'. An unfinished last
// line counts as well, so a signal can go out before its line's newline has arrived.
bool hasLineStartingWith(const std::string& out, const std::string& start) {
    for (std::size_t at = 0; at < out.size();) {
        if (out.compare(at, start.size(), start) == 0) return true;
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

ProgramRun runWithSignals(const std::string& program, const std::vector<std::string>& arguments, const Scratch& scratch,
                          const std::vector<SignalAfterLine>& signals, const Environment& environment) {
    // Everything the child needs is built before fork: only exec-safe calls follow it.
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    // TMPDIR is appended only when the caller's variables lack it.
    Environment variables = environment;
    if (std::none_of(variables.begin(), variables.end(), [](const auto& variable) { return variable.first == "TMPDIR"; }))
        variables.emplace_back("TMPDIR", scratch.temporaryDirectory().string());
    std::vector<std::string> environmentTexts;
    // Inherited entries with the name of a given variable are dropped, so each given variable
    // appears once, with its given value.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        bool replaced = std::any_of(variables.begin(), variables.end(),
                                    [&text](const auto& variable) { return text.starts_with(variable.first + "="); });
        if (!replaced) environmentTexts.push_back(text);
    }
    for (const auto& [name, value] : variables) environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    // The close-on-exec flag keeps the original pipe descriptors out of the executed program; the
    // dup2 copies on descriptors 1 and 2 do not carry it.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    // execve returns only on failure; exit status 127 then reports that the program could not be
    // started.
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    ProgramRun run;
    std::size_t nextSignal = 0;
    // Both read ends are polled together, so a full pipe cannot stall the child while the other
    // one is being read.
    pollfd descriptors[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    // Counts the pipes not yet at end of file; collection ends once the child has closed both.
    int open = 2;
    while (open > 0) {
        // An interrupted poll is retried; any other poll error ends collection with what was read
        // so far.
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (descriptors[i].fd < 0 || descriptors[i].revents == 0) continue;
            char buffer[4096];
            ssize_t count = ::read(descriptors[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(count));
                // Only standard output is scanned, after a read from either pipe, and one read can
                // release several signals when their lines are already there.
                while (nextSignal < signals.size() && hasLineStartingWith(run.out, signals[nextSignal].lineStart))
                    ::kill(child, signals[nextSignal++].signal);
            } else if (count == 0 || errno != EINTR) {
                ::close(descriptors[i].fd);
                // A negative descriptor marks the pipe as closed, so later rounds skip it.
                descriptors[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // Retried on EINTR so the child is reaped and its status known.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports 128 plus the signal number, e.g. SIGTERM (15) gives 143.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace

ProgramRun runSimulator(const std::vector<std::string>& arguments, const Scratch& scratch,
                        const Environment& environment) {
    return runSimulatorWithSignals(arguments, scratch, {}, environment);
}

ProgramRun runSimulatorWithSignals(const std::vector<std::string>& arguments, const Scratch& scratch,
                                   const std::vector<SignalAfterLine>& signals, const Environment& environment) {
    // The SIMULATOR_PATH macro names the executable to run.
    return runWithSignals(SIMULATOR_PATH, arguments, scratch, signals, environment);
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments, const Scratch& scratch,
                      const Environment& environment) {
    return runWithSignals(program, arguments, scratch, {}, environment);
}

std::string fixture(const std::string& name) { return std::string(NETSIM_TEST_DATA) + "/" + name; }

std::vector<std::vector<std::string>> query(const std::string& database, const std::string& sql) {
    sqlite3* connection = nullptr;
    // Opened read-only, so a query cannot change the results file.
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when opening fails, so it is closed before
        // throwing.
        sqlite3_close(connection);
        throw std::runtime_error("cannot open " + database);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        std::string reason = sqlite3_errmsg(connection);
        sqlite3_close(connection);
        throw std::runtime_error("cannot prepare " + sql + ": " + reason);
    }
    std::vector<std::vector<std::string>> rows;
    // Stepping stops at the first result that is not a row, whether the statement finished or
    // failed; the rows gathered until then are returned.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            row.push_back(text != nullptr ? text : "NULL");
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return rows;
}

std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const std::string& file) {
    // Binary mode keeps every byte as it is, so CSV files compare byte by byte; a file that cannot
    // be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace netsim::cli::test
