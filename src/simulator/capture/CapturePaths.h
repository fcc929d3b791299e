#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace netsim {

// The directories (or files) in which capture files are looked for: absolute paths without
// duplicates, in the order given. The list belongs to the process: it is filled from the
// environment variable ORVO_CAPTURE_PATH when first used, replaced by the host, and outlives
// every run.
class CapturePaths {
public:
    static constexpr const char* kEnvironmentVariable = "ORVO_CAPTURE_PATH";
    // Searched, below a "CaptureFiles" folder, when nothing else holds the file.
    static constexpr const char* kDataSearchPath = "./data;../data;../../../unit_test/data";

    static CapturePaths& instance();

    // Replaces the list by the entries of paths (see add).
    void set(const std::string& paths);
    // Appends the ';'-separated entries of paths, each made absolute, unless it is empty,
    // listed already or does not exist; one that does not exist (or cannot be looked at) is
    // left out with a warning on standard error, never an error.
    void add(const std::string& paths);
    std::vector<std::string> paths() const;

    // The full path of the capture file name: the first of the listed entries joined with the
    // name, the name itself, and the data search path that holds it. Fails with "Capture file
    // not found: [%s]".
    std::string resolveCaptureFile(const std::string& name) const;

private:
    CapturePaths();

    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

}  // namespace netsim
