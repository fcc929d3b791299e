#pragma once

#include <memory>
#include <string>
#include <vector>

namespace netsim {

// How long one job of a CPU task takes; asked once per dispatched job.
class ExecutionTime {
public:
    virtual ~ExecutionTime() = default;
    virtual double get() = 0;

    // An attribute text that starts with '/' names a distribution file, which is read now;
    // any other text is seconds, read as atof would (so a text that is not a number is 0).
    // Negative or non-finite seconds are refused here, at load, rather than producing jobs
    // that end before they start. The file, element and attribute only go into messages.
    static std::unique_ptr<ExecutionTime> fromText(const std::string& text, const std::string& topologyFile,
                                                   const std::string& element, const std::string& attribute);
};

class StaticExecutionTime : public ExecutionTime {
public:
    explicit StaticExecutionTime(double seconds = 0.0) : seconds_(seconds) {}
    double get() override { return seconds_; }
    void set(double seconds) { seconds_ = seconds; }

private:
    double seconds_;
};

// Values read from a text file with one decimal value per line.
class Distribution {
public:
    explicit Distribution(std::string fileName);
    virtual ~Distribution() = default;

    // Whitespace, CRLF line ends and blank lines are accepted; anything else that is not a
    // finite non-negative number, an unreadable file and a file without any value fail with
    // an Exception naming the file (and the line), because a run cannot go on without them.
    void readLatenciesFromFile();

    const std::string& fileName() const { return fileName_; }
    const std::vector<double>& values() const { return values_; }

private:
    std::string fileName_;
    std::vector<double> values_;
};

// Every job draws one of the file's values with equal weight.
class ProbabilisticExecutionTime : public ExecutionTime, public Distribution {
public:
    // Reads the file at once, so a bad file fails the load and not the run.
    explicit ProbabilisticExecutionTime(std::string fileName);
    double get() override;
};

// Seconds from an attribute text the way atof reads it: leading whitespace, the longest
// number prefix, 0 when there is none. Overflow gives infinity so that callers reject it.
double secondsFromText(const std::string& text);

}  // namespace netsim
