#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "report/SampleSummary.h"

namespace netsim::report {

// Everything a report shows, read from one results database: plain values, with the names
// of resources and tasks resolved. Times are seconds unless a name says otherwise.

enum class RunStatus {
    complete,    // the run wrote its summary
    failed,      // closed without its summary: it ended in an error or was stopped before it
    unfinished,  // never closed: the process ended during the run
};

struct RunInfo {
    int64_t id = 0;
    int64_t seed = 0;
    std::string started;
    std::string ended;
    std::optional<int64_t> colourCodes;
    RunStatus status = RunStatus::complete;
};

struct Message {
    int64_t run = 0;
    std::string kind;  // "info", "warning", "error", or "type <n>"
    std::string text;
};

// One job of the embedded window; resource and task index the trace's name lists.
struct TraceJob {
    uint32_t resource = 0;
    uint32_t task = 0;
    double start = 0.0;
    double end = 0.0;
    int64_t colour = 0;
};

struct JobTrace {
    bool present = false;
    std::string absentReason;
    uint64_t jobsInTable = 0;
    uint64_t jobsOfRun = 0;  // the jobs of the shown run (all jobs with one run)
    std::string runNote;     // which run the trace belongs to, when the database has several
    // Rows of the Gantt chart and the busy curve: the resources with jobs, by name.
    std::vector<std::string> resources;
    std::vector<std::string> tasks;
    // The window asked for, and where the embedded jobs really end: earlier when the window
    // held more jobs than the report embeds.
    double windowFrom = 0.0;
    double windowTo = 0.0;
    double shownTo = 0.0;
    uint64_t jobsInWindow = 0;
    std::vector<TraceJob> jobs;  // by start time
    // Busy share of every row in bins of busyBinWidth from 0, in percent; the run ends at
    // busyEnd, in the last bin.
    double busyEnd = 0.0;
    double busyBinWidth = 0.0;
    std::vector<std::vector<float>> busyPercent;
    std::vector<double> busySeconds;           // per row, the whole run
    std::map<int64_t, std::string> flowNames;  // colour code -> flow, from the port statistics
};

struct UtilisationRow {
    std::string resource;
    std::optional<double> engine;  // percent, as the engine reported it
    std::optional<double> trace;   // percent, the busy time of the job trace over the run
};

struct PortRow {
    std::string resource;
    std::string flow;
    int64_t bits = 0;
    int64_t frames = 0;
    int64_t colour = 0;
};

struct BufferRow {
    std::string resource;
    int64_t capacityBits = 0;
    double peakPercent = 0.0;
    int64_t dropped = 0;
    int64_t transmitted = 0;
};

struct DropRow {
    std::string resource;
    std::string flow;
    int64_t reason = 0;
    int64_t count = 0;
    double first = 0.0;
    double last = 0.0;
};

// Dropped frames per reason in bins of binWidth from 0; the run ends at end, in the last bin.
struct DropTimeline {
    double end = 0.0;
    double binWidth = 0.0;
    std::size_t bins = 0;
    std::map<int64_t, std::vector<int64_t>> counts;
};

struct CounterRow {
    std::string resource;
    std::string type;
    int64_t count = 0;
};

struct TimerReport {
    int64_t id = 0;
    std::string name;
    std::string flow;
    std::string from;
    std::string to;
    SampleSummary latency;  // milliseconds
    SampleSummary jitter;   // milliseconds: l(i) - l(i+1) of consecutive samples of one run
};

struct ReportData {
    std::string database;
    std::string topologyFile;
    std::string started;
    std::string ended;
    std::optional<double> simulatedTime;
    std::optional<int64_t> version;
    std::vector<RunInfo> runs;
    std::optional<int64_t> selectedRun;  // absent: every run

    std::vector<Message> messages;
    int64_t messagesLeftOut = 0;
    JobTrace trace;
    std::vector<UtilisationRow> utilisation;
    std::vector<TimerReport> timers;
    std::vector<PortRow> ports;
    std::vector<BufferRow> buffers;
    std::vector<DropRow> drops;
    DropTimeline dropTimeline;
    int64_t droppedFrames = 0;
    std::vector<CounterRow> counters;
    // What the report left out, or could not tell from the database.
    std::vector<std::string> notes;
};

}  // namespace netsim::report
