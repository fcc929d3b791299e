/*
 * Turns a topology attribute text into an execution time: a text starting with '/' becomes a
 * ProbabilisticExecutionTime that reads its file of values at once, and any other text becomes a
 * StaticExecutionTime of the parsed seconds. Distribution parses the file into values_ and rejects
 * each token that is not a finite non-negative number. get then draws one stored value per job
 * through the engine's random generator.
 */
#include "simulator/os/ExecutionTime.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "common/Convert.h"
#include "common/Exception.h"
#include "simulator/kernel/EngineServices.h"
#include "simulator/kernel/RandomGenerator.h"

namespace netsim {
namespace {
constexpr const char* kFile = "simulator/ExecutionTime";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

double secondsFromText(const std::string& text) {
    try {
        return Convert::toDouble(text);
    } catch (const std::invalid_argument&) {
        return 0.0;
    } catch (const std::out_of_range&) {
        return std::numeric_limits<double>::infinity();
    }
}

std::unique_ptr<ExecutionTime> ExecutionTime::fromText(const std::string& text, const std::string& topologyFile,
                                                       const std::string& element, const std::string& attribute) {
    // The '/' test comes first, so a path is never parsed as seconds; an empty text falls through
    // to the number branch.
    if (!text.empty() && text.front() == '/') return std::make_unique<ProbabilisticExecutionTime>(text);
    double seconds = secondsFromText(text);
    if (!std::isfinite(seconds) || seconds < 0.0)
        throw Exception(kFile, "ExecutionTime::fromText", 40,
                        "%s: element '%s': attribute '%s' must be a finite non-negative number of seconds, not '%s'",
                        topologyFile.c_str(), element.c_str(), attribute.c_str(), text.c_str());
    return std::make_unique<StaticExecutionTime>(seconds);
}

Distribution::Distribution(std::string fileName) : fileName_(std::move(fileName)) {}

void Distribution::readLatenciesFromFile() {
    std::ifstream in(fileName_, std::ios::binary);
    if (!in)
        throw Exception(kFile, "Distribution::readLatenciesFromFile", 60, "Could not open distribution file '%s'",
                        fileName_.c_str());
    // Cleared first so that a second read replaces the values instead of appending to them.
    values_.clear();
    std::string line;
    unsigned lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::size_t position = 0;
        for (;;) {
            while (position < line.size() && isBlank(line[position])) ++position;
            // Only blanks remain, so an empty or CRLF-ended line adds no value.
            if (position == line.size()) break;
            std::size_t tokenEnd = position;
            while (tokenEnd < line.size() && !isBlank(line[tokenEnd])) ++tokenEnd;
            // The token is never empty, because position stops on a non-blank character, so
            // token.front() below is valid.
            const std::string token = line.substr(position, tokenEnd - position);
            // from_chars neither reads a locale nor accepts a '+', which files may carry.
            const char* first = token.data() + (token.front() == '+' ? 1 : 0);
            const char* last = token.data() + token.size();
            double value = 0.0;
            auto [stop, error] = std::from_chars(first, last, value);
            // Overflow such as '1e999' becomes infinity and is then refused by the finiteness
            // check, with the same message as a negative value. A lone '+' leaves first equal to
            // last, and '1.5ms' stops before last; both count as not a number.
            if (error == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
            else if (error != std::errc() || stop != last || first == last)
                throw Exception(kFile, "Distribution::readLatenciesFromFile", 80,
                                "Distribution file '%s', line %u: '%s' is not a number", fileName_.c_str(),
                                lineNumber, token.c_str());
            if (!std::isfinite(value) || value < 0.0)
                throw Exception(kFile, "Distribution::readLatenciesFromFile", 84,
                                "Distribution file '%s', line %u: '%s' is not a finite non-negative number of seconds",
                                fileName_.c_str(), lineNumber, token.c_str());
            values_.push_back(value);
            position = tokenEnd;
        }
    }
    // bad() tells a read failure apart from end of file, which also ends the loop.
    if (in.bad())
        throw Exception(kFile, "Distribution::readLatenciesFromFile", 91, "Could not read distribution file '%s'",
                        fileName_.c_str());
    if (values_.empty())
        throw Exception(kFile, "Distribution::readLatenciesFromFile", 94, "Distribution file '%s' holds no value",
                        fileName_.c_str());
}

ProbabilisticExecutionTime::ProbabilisticExecutionTime(std::string fileName) : Distribution(std::move(fileName)) {
    readLatenciesFromFile();
}

double ProbabilisticExecutionTime::get() {
    const std::vector<double>& all = values();
    // The range cannot wrap, because the constructor's read throws on a file without values; with
    // three values the index is drawn from 0 to 2.
    uint64_t index = engine().randomGenerator().uniformInt64(0, all.size() - 1);
    return all[index];
}

}  // namespace netsim
