/*
 * Turns the command line into RunSettings, or into the first "[error]" line that stops parsing. A
 * normal run takes the topology file from the last argument and reads the options before it. A
 * "-merge" anywhere switches to the merge form, which has no topology file and accepts only the
 * output paths. Each option may appear once, and applyValue parses, range-checks and stores its
 * value.
 */
#include "cli/ArgumentParser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace netsim::cli {
namespace {

// Whether an option takes no value, a required one, or one it may go without; only -j may go
// without.
enum class Value { kNone, kRequired, kOptional };

struct Option {
    std::string_view key;
    Value value;
};

// An argument found in this table is never taken as another option's value, while one not found,
// such as "-5", can be.
constexpr Option kOptions[] = {
    {"-db", Value::kRequired},     {"-discard", Value::kNone}, {"-experimental", Value::kNone},
    {"-jitter", Value::kRequired}, {"-latency", Value::kRequired}, {"-r", Value::kRequired},
    {"-report", Value::kRequired},
    {"-s", Value::kRequired},      {"-t", Value::kRequired},   {"-j", Value::kOptional},
    {"-part", Value::kRequired},   {"-merge", Value::kRequired},
};

// More workers than that would not run faster on any machine this runs on, and each holds a
// process and a database of its own.
constexpr int32_t kMostWorkers = 1024;

const Option* findOption(std::string_view key) {
    for (const Option& option : kOptions)
        if (option.key == key) return &option;
    return nullptr;
}

// The whole text must be the number; a leading '+' is accepted as well as a '-'.
template <typename Number>
bool parseWhole(std::string_view text, Number& value) {
    // The '+' is kept when a '-' follows, so "+-5" fails rather than reading as -5; a lone "+" is
    // kept too and fails in from_chars.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // An out-of-range number, such as "99999999999" for an int32_t, fails through the error code;
    // trailing text such as "12x" fails because stop falls short of end.
    return error == std::errc() && stop == end;
}

// Infinite or undefined times are no durations a run could reach.
bool parseSeconds(std::string_view text, double& value) { return parseWhole(text, value) && std::isfinite(value); }

// Purely lexical, without looking at the disk: "out/../runs.db" becomes "runs.db".
std::filesystem::path normalised(const std::string& text) { return std::filesystem::path(text).lexically_normal(); }

// Returns the error line, or nothing on success; a key with no branch here changes nothing.
std::optional<std::string> applyValue(std::string_view key, const std::string& value, RunSettings& settings) {
    if (key == "-db") {
        settings.database = normalised(value);
    } else if (key == "-jitter") {
        settings.jitterCsv = normalised(value);
    } else if (key == "-latency") {
        settings.latencyCsv = normalised(value);
    } else if (key == "-report") {
        settings.report = normalised(value);
    } else if (key == "-r") {
        int32_t runs = 0;
        if (!parseWhole(value, runs)) return "[error] \"-r\" must be an integer";
        if (runs < 1) return "[error] \"-r\" must be >= 1";
        settings.runCount = runs;
    } else if (key == "-s") {
        int64_t seed = 0;
        // Parsed as int64_t so that negative and too-large seeds fail the range check instead of
        // wrapping: "4294967295" is kept, "4294967296" rejected.
        if (!parseWhole(value, seed) || seed < 0 || seed > int64_t{UINT32_MAX}) return "[error] \"-s\" must be an uint32";
        settings.seed = static_cast<uint64_t>(seed);
    } else if (key == "-j") {
        int32_t workers = 0;
        if (!parseWhole(value, workers)) return "[error] \"-j\" must be an integer";
        if (workers < 1) return "[error] \"-j\" must be >= 1";
        // The cap is the same number as Interruption::kMostChildren, the most children a second
        // signal can kill.
        if (workers > kMostWorkers) return "[error] \"-j\" must be <= " + std::to_string(kMostWorkers);
        settings.workers = workers;
    } else if (key == "-part") {
        // The search starts at 1 so that a leading minus belongs to the first number: "3-7" gives
        // 3 and 7, "5" gives 5 and 5, and "-2-4" gives -2 and 4, which the range check in parse
        // rejects.
        const std::size_t dash = value.find('-', 1);
        const std::string first = value.substr(0, dash);
        const std::string last = dash == std::string::npos ? first : value.substr(dash + 1);
        // An empty half, as in "3-", fails to parse.
        if (!parseWhole(first, settings.firstRun) || !parseWhole(last, settings.lastRun))
            return "[error] \"-part\" must be <int> or <int>-<int>";
    } else if (key == "-t") {
        double seconds = 0.0;
        if (!parseSeconds(value, seconds)) return "[error] \"-t\" must be a double";
        if (seconds < 1e-8) return "[error] \"-t\" must be >= 0.00000001";
        settings.simulatedTime = seconds;
    }
    return std::nullopt;
}

// "-merge <db>... -db <path> [-jitter <path>] [-latency <path>] [-report <path>]", in any order: the parts are
// the arguments after -merge up to the next option.
std::optional<std::string> parseMerge(const std::vector<std::string>& arguments, RunSettings& settings) {
    settings.merge = true;
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const Option* option = findOption(argument);
        if (option == nullptr) return "[error] Unknown argument [" + argument + "]";
        if (!seen.insert(option->key).second) return "[error] Argument [" + argument + "] is duplicated";
        if (option->key == "-merge") {
            // Every following argument that is no known option is a part: "-merge a.db b.db -db
            // out.db" collects a.db and b.db, then reads -db.
            while (i + 1 < arguments.size() && findOption(arguments[i + 1]) == nullptr)
                settings.mergeParts.push_back(normalised(arguments[++i]));
            if (settings.mergeParts.empty()) return "[error] Argument [-merge] requires a parameter";
            continue;
        }
        // Only the output paths apply to a merge; -r, -s, -t and the rest are rejected.
        if (option->key != "-db" && option->key != "-jitter" && option->key != "-latency" &&
            option->key != "-report")
            return "[error] Argument [" + argument + "] does not apply to -merge";
        if (i + 1 >= arguments.size()) return "[error] Argument [" + argument + "] requires a parameter";
        if (auto error = applyValue(option->key, arguments[++i], settings)) return error;
    }
    if (!settings.database) return "[error] Argument [-merge] needs -db <path> for the merged database";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ArgumentParser::parse(const std::vector<std::string>& arguments, RunSettings& settings) {
    // A "-merge" anywhere, even where an option's value would stand, switches the whole list to
    // the merge form.
    for (const std::string& argument : arguments)
        if (argument == "-merge") return parseMerge(arguments, settings);
    settings.topologyFile = normalised(arguments.back());
    // The file is always the last argument, so an option's value must come before it.
    const std::size_t optionEnd = arguments.size() - 1;
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < optionEnd; ++i) {
        const std::string& argument = arguments[i];
        const Option* option = findOption(argument);
        if (option == nullptr) return "[error] Unknown argument [" + argument + "]";
        if (!seen.insert(option->key).second) return "[error] Argument [" + argument + "] is duplicated";
        if (option->value == Value::kNone) {
            if (option->key == "-discard") settings.discardJobs = true;
            if (option->key == "-experimental") settings.experimental = true;
            continue;
        }
        // The next argument is a value only if it comes before the file and is no option: in "-j
        // -r 3 net.txt", -j has none.
        const bool hasValue = i + 1 < optionEnd && findOption(arguments[i + 1]) == nullptr;
        if (option->value == Value::kOptional && !hasValue) {
            settings.workers = 0;  // -j alone: one worker per core
            continue;
        }
        // A required value is taken even if it names an option, so "-r -s 5 net.txt" fails because
        // "-r" must be an integer.
        if (i + 1 >= optionEnd) return "[error] Argument [" + argument + "] requires a parameter";
        if (auto error = applyValue(option->key, arguments[++i], settings)) return error;
    }
    if (seen.contains("-part")) {
        // Checked after every option, so -r may follow -part: with -r 10, "-part 3-7" passes and
        // "-part 8-12" fails.
        if (settings.firstRun < 1 || settings.firstRun > settings.lastRun || settings.lastRun > settings.runCount)
            return "[error] \"-part\" must lie within 1-" + std::to_string(settings.runCount);
    } else {
        settings.lastRun = settings.runCount;
    }
    return std::nullopt;
}

}  // namespace netsim::cli
