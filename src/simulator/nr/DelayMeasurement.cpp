/*
 * Reads a measurement file of delays. read loads the whole file, and parse splits it into lines.
 * Parse skips the two header lines and any blank line, then takes the last comma-separated field
 * of each line as a delay in milliseconds, stored in seconds. The field just before it is stored
 * as that delay's integer timestamp. Every failure throws an Exception naming the file.
 */
#include "simulator/nr/DelayMeasurement.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "common/Exception.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/5G";
constexpr const char* kFunction = "NR::DelayMeasurement::readTimestampsAndDelays";
constexpr std::size_t kHeaderLines = 2;

// Only spaces and tabs are stripped, at both ends.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A leading '+' is accepted, which from_chars alone refuses; nothing may follow the number.
template <typename T>
std::optional<T> number(std::string_view text, bool& outOfRange) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The flag is overwritten on every call, so after the delay is parsed it describes the delay
    // alone.
    outOfRange = error == std::errc::result_out_of_range;
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

[[noreturn]] void unreadable(const std::string& fileName) {
    throw Exception(kFile, kFunction, 0, "The measurement file '%s' contains one or more unreadable lines",
                    fileName.c_str());
}

[[noreturn]] void badDelay(const std::string& fileName, std::size_t line, std::string_view text) {
    throw Exception(kFile, kFunction, 0,
                    "The measurement file '%s', line %zu: the delay '%s' must be a finite number of milliseconds >= 0",
                    fileName.c_str(), line, std::string(trimmed(text)).c_str());
}
}  // namespace

DelayMeasurement DelayMeasurement::read(const std::string& path) {
    // Binary mode keeps any '\r', which parse strips from each line.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) throw Exception(kFile, kFunction, 0, "Could not open the measurement file '%s'", path.c_str());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(path, content);
}

DelayMeasurement DelayMeasurement::parse(const std::string& fileName, std::string_view content) {
    DelayMeasurement measurement;
    std::size_t lineNumber = 0;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // Without a final newline the rest of the content is the last line, so it is still read.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        ++lineNumber;
        // Header lines are skipped whatever they hold, even if blank.
        if (lineNumber <= kHeaderLines) continue;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on Windows
        if (trimmed(line).empty()) continue;

        int64_t timestamp = 0;
        bool outOfRange = false;
        // Every field before the last comma must be an integer, and the last of them wins. For
        // "3,1700,2.5" the timestamp is 1700 and the delay 2.5 ms, stored as 0.0025 s. A line
        // without a comma keeps timestamp 0.
        for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos; line.remove_prefix(comma + 1)) {
            std::optional<int64_t> field = number<int64_t>(line.substr(0, comma), outOfRange);
            if (!field) unreadable(fileName);
            timestamp = *field;
        }
        std::optional<double> milliseconds = number<double>(line, outOfRange);
        // The range check comes first: number also returns nullopt when out of range, and this
        // gives the more specific message.
        if (outOfRange) badDelay(fileName, lineNumber, line);
        if (!milliseconds) unreadable(fileName);
        // from_chars reads "inf" and "nan", so finiteness is checked here.
        if (!std::isfinite(*milliseconds) || *milliseconds < 0.0) badDelay(fileName, lineNumber, line);
        measurement.timestamps_.push_back(timestamp);
        measurement.delays_.push_back(*milliseconds / 1000.0);
    }
    // A file with only headers or blank lines has no delay.
    if (measurement.delays_.empty())
        throw Exception(kFile, kFunction, 0,
                        "The measurement file '%s' holds no delay: delays start on line %zu, after two header lines",
                        fileName.c_str(), kHeaderLines + 1);
    return measurement;
}

}  // namespace netsim
