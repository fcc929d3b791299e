/*
 * Keeps the process-wide list of places where capture files are looked for, and resolves a capture
 * file name against it. Entries arrive as ';'-separated text, from the environment on first use or
 * through set and add. Each entry is made absolute and checked on disk outside the lock, then
 * appended under the mutex unless it is already listed. Resolution works on a snapshot of the
 * list, then tries the name itself, then fixed data folders, and returns the first candidate that
 * exists and is not a directory.
 */
#include "simulator/capture/CapturePaths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/Exception.h"

namespace netsim {
namespace {

namespace fs = std::filesystem;

// Splits at every ';' and drops empty pieces: "a;;b;" gives {"a","b"}, and an empty text gives no
// entry.
std::vector<std::string> splitEntries(const std::string& text) {
    std::vector<std::string> entries;
    std::string::size_type start = 0;
    for (;;) {
        auto separator = text.find(';', start);
        std::string entry = text.substr(start, separator - start);
        if (!entry.empty()) entries.push_back(std::move(entry));
        if (separator == std::string::npos) return entries;
        start = separator + 1;
    }
}

// The absolute, lexically normal form of path, so that one place given two ways is listed
// (and its capture file read) once; empty when the path cannot be made absolute.
std::string absolutePath(const fs::path& path) {
    std::error_code error;
    // The error_code overload reports failure instead of throwing; the empty result then marks the
    // entry unusable.
    fs::path full = fs::absolute(path, error);
    if (error) return std::string();
    std::string text = full.lexically_normal().string();
    // Removes a trailing separator left by normalising a path such as "/x/y/." but keeps a lone
    // root "/".
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A capture file is a file: a directory of the same name does not hide one further on.
bool holdsFile(const std::string& path) {
    std::error_code error;
    // The error_code overloads keep a path that cannot be examined from throwing out of the
    // search.
    return !path.empty() && fs::exists(path, error) && !fs::is_directory(path, error);
}

}  // namespace

CapturePaths::CapturePaths() {
    // getenv returns null when the variable is unset, which leaves the list empty.
    if (const char* fromEnvironment = std::getenv(kEnvironmentVariable)) add(fromEnvironment);
}

CapturePaths& CapturePaths::instance() {
    // A function-local static, so it is built once on first use and its construction is
    // thread-safe.
    static CapturePaths paths;
    return paths;
}

void CapturePaths::set(const std::string& paths) {
    {
        // The lock is released before add() runs, because add() takes the same non-recursive mutex
        // again.
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.clear();
    }
    add(paths);
}

void CapturePaths::add(const std::string& paths) {
    // Disk checks happen before the lock is taken, so file system calls never run while the list
    // is held.
    std::vector<std::string> found;
    for (const std::string& entry : splitEntries(paths)) {
        std::string full = absolutePath(entry);
        std::error_code error;
        bool exists = !full.empty() && fs::exists(full, error);
        // The error is tested first because exists() returns false when it fails, which would
        // otherwise be reported as missing.
        if (error) {
            std::fprintf(stderr, "Capture path '%s' cannot be looked at (%s); it is ignored\n", entry.c_str(),
                         error.message().c_str());
        } else if (!exists) {
            std::fprintf(stderr, "Capture path '%s' does not exist; it is ignored\n", entry.c_str());
        } else {
            found.push_back(std::move(full));
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Each entry is searched for after the earlier ones of the same call were pushed, so
    // duplicates within one call are dropped as well.
    for (std::string& full : found)
        if (std::find(paths_.begin(), paths_.end(), full) == paths_.end()) paths_.push_back(std::move(full));
}

std::vector<std::string> CapturePaths::paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
}

std::string CapturePaths::resolveCaptureFile(const std::string& name) const {
    if (!name.empty()) {
        // paths() returns a copy, so the mutex is not held during the file lookups.
        for (const std::string& entry : paths())
            if (std::string candidate = absolutePath(fs::path(entry) / name); holdsFile(candidate)) return candidate;
        // Tried after every listed entry: a relative name is then taken from the working
        // directory.
        if (std::string candidate = absolutePath(name); holdsFile(candidate)) return candidate;
        for (const std::string& entry : splitEntries(kDataSearchPath))
            if (std::string candidate = absolutePath(fs::path(entry) / "CaptureFiles" / name); holdsFile(candidate))
                return candidate;
    }
    // Reached for an empty name and whenever no candidate holds a file.
    throw Exception("simulator/CaptureFile", "orvo::resolveCaptureFile", 0, "Capture file not found: [%s]",
                    name.c_str());
}

}  // namespace netsim
