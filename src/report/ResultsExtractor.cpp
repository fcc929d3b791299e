/*
 * Turns a results database into a ReportData. extract checks the time window and that the file has
 * at least one results table, resets the per-call members, and then runs the read steps in a fixed
 * order whose dependencies are real. readSummary sets lastSummarisedRun_, which readRuns uses to
 * mark failed runs. The run list must exist before the requested run is checked and before
 * readTrace picks a segment. readNames fills the id-to-name maps that the later steps print, and
 * readTrace fills data.trace, which readUtilisation reads. span_ caches one time-axis end for
 * readTrace and readDrops. When a run is chosen, runFilter and bindRun narrow each per-run query
 * to it.
 */
#include "report/ResultsExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "report/JobTraceReader.h"
#include "report/NaturalOrder.h"
#include "report/ReportError.h"
#include "report/ResultsDatabase.h"

namespace netsim::report {
namespace {

// The tables whose presence marks a file as a results database; extract rejects a file that has
// none of them, while a file with only some of them gets a note for each missing one.
constexpr const char* kResultsTables[] = {"info", "run_info", "active_resource", "task", "job", "timer", "latency",
                                          "utilization", "port_stat", "frame_buffer_utilization", "dropped_frame_stat",
                                          "message", "packet_counter"};

// Only codes 1 and 2 have names; any other code is shown by its number, so 7 becomes "type 7".
std::string messageKind(int64_t type) {
    switch (type) {
        case 1: return "info";
        case 2: return "warning";
        default: return "type " + std::to_string(type);
    }
}

// Latencies are differences of simulated times and carry their binary noise (12.763999999999831
// for 12.764 µs); the engine's times are exact to the picosecond, and so are latencies in
// milliseconds to nine decimals. Rounded, equal latencies are equal and their jitter is 0.
double toPicosecond(double milliseconds) {
    // Worked through: 0.012763999999999831 ms times 1e9 is 12763999.999999831, which rounds to
    // 12764000 and divides back to 0.012764. Below 9e15 the scaled value stays under 2^53, where a
    // double still holds every integer; a larger or non-finite value is returned unrounded.
    const double scaled = std::round(milliseconds * 1e9);
    return std::isfinite(scaled) && std::abs(scaled) < 9e15 ? scaled / 1e9 : milliseconds;
}

// %g gives six significant digits in fixed or exponent form, whichever is shorter, so 0.5 prints
// "0.5 s" and 1e-7 prints "1e-07 s".
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

}  // namespace

// Only a reference is kept, so the database must outlive the extractor.
ResultsExtractor::ResultsExtractor(const ResultsDatabase& file) : file_(file) {}

ReportData ResultsExtractor::extract(const ReportRequest& request) {
    // The tests are written as negations so that NaN fails them: NaN >= 0 is false, so a NaN FROM
    // is rejected, and a NaN or infinite TO fails the second or third test.
    if (!(request.windowFrom >= 0.0) || !(request.windowTo > request.windowFrom) || !std::isfinite(request.windowTo))
        throw ReportError("the time window must be FROM:TO with 0 <= FROM < TO");
    bool any = false;
    for (const char* table : kResultsTables) any = any || file_.hasTable(table);
    if (!any)
        throw ReportError("the file [" + file_.path().string() +
                          "] is no results database: it has none of the results tables");

    ReportData data;
    data.database = file_.path().string();
    // These members are reset because readNames uses emplace, which would keep names from an
    // earlier extract, and span_ would keep an old span. Without the reset, a second call on the
    // same object would mix in the results of the first.
    run_ = request.run;
    lastSummarisedRun_.reset();
    span_.reset();
    resources_.clear();
    tasks_.clear();
    data.selectedRun = request.run;
    readSummary(data);
    readRuns(data);
    // A requested run must appear in run_info. If run_info is missing, data.runs is empty, and any
    // run number fails with "(it records no run)". Otherwise the error lists the known ids, such
    // as "(its runs: 1, 2, 3)".
    if (run_) {
        const bool known =
            std::any_of(data.runs.begin(), data.runs.end(), [&](const RunInfo& run) { return run.id == *run_; });
        if (!known) {
            std::string ids;
            for (const RunInfo& run : data.runs) ids += (ids.empty() ? "" : ", ") + std::to_string(run.id);
            throw ReportError("the results database [" + file_.path().string() + "] has no run " +
                              std::to_string(*run_) +
                              (ids.empty() ? " (it records no run)" : " (its runs: " + ids + ")"));
        }
    } else if (data.runs.size() > 1) {
        // With no run chosen, runFilter is empty, so the grouped queries below take max over the
        // rows of every run.
        data.notes.push_back("The database holds " + std::to_string(data.runs.size()) +
                             " runs: latency samples and drops of every run are shown together, and the values per "
                             "resource and port are the greatest of any run. netsim-report --run N shows one run.");
    }
    noteUnfinishedRuns(data);
    readNames();
    readMessages(data, request);
    readTrace(data, request);
    readUtilisation(data);
    readTimers(data);
    readPorts(data);
    readBuffers(data);
    readDrops(data);
    readCounters(data);
    return data;
}

// The counterpart of hasTable that also leaves a note in the report. readNames and measureSpan
// call hasTable directly, where a missing table needs no note.
bool ResultsExtractor::has(const char* table, ReportData& data) {
    if (file_.hasTable(table)) return true;
    data.notes.push_back(std::string("The database has no table ") + table + "; its part of the report is empty.");
    return false;
}

std::string ResultsExtractor::runFilter(const char* keyword) const {
    // The filter and bindRun agree: with no run chosen, the text has no placeholder and bindRun
    // binds nothing, so the placeholder positions in the queries hold in both cases.
    return run_ ? std::string(" ") + keyword + " run_id = ?" : std::string();
}

void ResultsExtractor::bindRun(Query& query, int position) const {
    if (run_) query.bind(position, *run_);
}

// An id without an active_resource row still gets a label, for example "resource 12".
std::string ResultsExtractor::resourceName(int64_t id) const {
    auto found = resources_.find(id);
    return found != resources_.end() ? found->second : "resource " + std::to_string(id);
}

void ResultsExtractor::readSummary(ReportData& data) {
    if (!has("info", data)) return;
    // Only the first info row is read. A NULL text reads as empty, and a NULL number leaves the
    // optional field unset.
    Query info(file_, "select start_time, end_time, simulated_time, run_count, topology_filename, version from info");
    if (!info.next()) return;
    data.started = info.text(0);
    data.ended = info.text(1);
    if (!info.isNull(2) && std::isfinite(info.real(2))) data.simulatedTime = info.real(2);
    data.topologyFile = info.text(4);
    if (!info.isNull(5)) data.version = info.integer(5);
    // The run count must be read before readRuns, which compares each run id with it.
    if (!info.isNull(3)) lastSummarisedRun_ = info.integer(3);
}

// Worked example of the status rule: the info run count is 2, and runs 1, 2 and 3 all have end
// times, so run 3 is marked failed. A run with a NULL end time is marked unfinished whatever the
// count is. Runs that are neither keep the default status of RunStatus.
void ResultsExtractor::readRuns(ReportData& data) {
    if (!has("run_info", data)) return;
    Query runs(file_, "select id, seed, start_time, end_time, color_code_count from run_info order by id");
    while (runs.next()) {
        RunInfo run;
        run.id = runs.integer(0);
        run.seed = runs.integer(1);
        run.started = runs.text(2);
        run.ended = runs.text(3);
        if (!runs.isNull(4)) run.colourCodes = runs.integer(4);
        // Each run that reaches its end writes its number as the batch's run count; a run
        // closed after an error leaves the count of the run before it.
        if (runs.isNull(3))
            run.status = RunStatus::unfinished;
        else if (!lastSummarisedRun_ || run.id > *lastSummarisedRun_)
            run.status = RunStatus::failed;
        data.runs.push_back(std::move(run));
    }
}

void ResultsExtractor::noteUnfinishedRuns(ReportData& data) const {
    for (const RunInfo& run : data.runs) {
        // With a run chosen, only that run's status produces a note.
        if (run_ && run.id != *run_) continue;
        if (run.status == RunStatus::failed)
            data.notes.push_back("Run " + std::to_string(run.id) +
                                 " did not reach its end: it failed or was stopped, and its results end where it "
                                 "stopped.");
        else if (run.status == RunStatus::unfinished)
            data.notes.push_back("Run " + std::to_string(run.id) +
                                 " was never closed: the program ended during the run, and its results may be "
                                 "incomplete.");
    }
}

// Names are read for every run, with no run filter. When an id appears twice, emplace keeps its
// first name.
void ResultsExtractor::readNames() {
    if (file_.hasTable("active_resource")) {
        Query names(file_, "select id, name from active_resource");
        while (names.next()) resources_.emplace(names.integer(0), names.text(1));
    }
    if (file_.hasTable("task")) {
        Query names(file_, "select id, name from task");
        while (names.next()) tasks_.emplace(names.integer(0), names.text(1));
    }
}

void ResultsExtractor::readMessages(ReportData& data, const ReportRequest& request) {
    if (has("message", data)) {
        // Placeholder 1 is the run, when one is chosen. The limit keeps the first kMaxMessages
        // rows in rowid order, and the separate count below tells how many of the rest were left
        // out.
        Query messages(file_, "select run_id, type, message_text from message" + runFilter() +
                                  " order by rowid limit " + std::to_string(kMaxMessages));
        bindRun(messages, 1);
        while (messages.next())
            data.messages.push_back({messages.integer(0), messageKind(messages.integer(1)), messages.text(2)});
        Query total(file_, "select count(*) from message" + runFilter());
        bindRun(total, 1);
        if (total.next())
            data.messagesLeftOut = std::max<int64_t>(total.integer(0) - static_cast<int64_t>(data.messages.size()), 0);
        if (data.messagesLeftOut > 0)
            data.notes.push_back("Only the first " + std::to_string(kMaxMessages) + " messages are shown; " +
                                 std::to_string(data.messagesLeftOut) + " more are in the message table.");
    }
    for (const ExtraMessage& extra : request.extraMessages)
        if (!run_ || extra.run == *run_) data.messages.push_back({extra.run, extra.kind, extra.text});
}

double ResultsExtractor::span(const ReportData& data) {
    // Measured once per extract and cached, so readTrace and readDrops share one axis end, and the
    // max queries run at most once.
    if (!span_) span_ = measureSpan(data);
    return *span_;
}

double ResultsExtractor::measureSpan(const ReportData& data) const {
    // A positive simulated time from the info row is preferred. Otherwise the value is the larger
    // of the last job end and the last drop, over all runs. If both are absent or not positive,
    // the result is 1.0, so the axis never has zero length.
    if (data.simulatedTime && *data.simulatedTime > 0.0) return *data.simulatedTime;
    // A run that failed wrote no simulated time; its results reach as far as it came.
    double end = 0.0;
    if (file_.hasTable("job")) {
        Query last(file_, "select max(end_time) from job");
        if (last.next() && std::isfinite(last.real(0))) end = std::max(end, last.real(0));
    }
    if (file_.hasTable("dropped_frame_stat")) {
        Query last(file_, "select max(dropped_time) from dropped_frame_stat");
        if (last.next() && std::isfinite(last.real(0))) end = std::max(end, last.real(0));
    }
    return end > 0.0 ? end : 1.0;
}

void ResultsExtractor::readTrace(ReportData& data, const ReportRequest& request) {
    JobTrace& trace = data.trace;
    // The window is stored before any early return, so trace carries the requested window even
    // when there is no chart.
    trace.windowFrom = request.windowFrom;
    trace.windowTo = request.windowTo;
    trace.shownTo = request.windowTo;
    if (!has("job", data)) {
        trace.absentReason = "The database has no job table, so there is no Gantt chart.";
        return;
    }
    trace.jobsInTable = static_cast<uint64_t>(file_.count("select count(*) from job"));
    if (trace.jobsInTable == 0) {
        trace.absentReason =
            "The job table is empty: the run discarded its jobs (-discard; a batch of several runs always does), so "
            "there is no Gantt chart.";
        return;
    }

    JobTraceReader::Options options;
    options.span = span(data);
    options.windowFrom = request.windowFrom;
    options.windowTo = request.windowTo;
    options.maxJobs = request.maxJobs;
    // When there are several runs, the run is mapped to a job-table segment. With one segment per
    // run, the segments are taken in run order: runs 3, 4 and 5 with --run 4 give position 1 and
    // segment 2. Without a run, position stays 0, so the first run is shown. The while loop cannot
    // pass the end, because extract has already checked that run_ is in data.runs.
    if (data.runs.size() > 1) {
        const int64_t segments = JobTraceReader::countSegments(file_);
        const auto runCount = static_cast<int64_t>(data.runs.size());
        if (segments == runCount) {
            std::size_t position = 0;
            if (run_)
                while (data.runs[position].id != *run_) ++position;
            options.segment = static_cast<int64_t>(position) + 1;
            if (!run_)
                trace.runNote = "The job table holds the jobs of all " + std::to_string(runCount) +
                                " runs; shown is the trace of run " + std::to_string(data.runs[position].id) +
                                ". netsim-report --run N shows another.";
        } else {
            options.segment = 1;
            trace.runNote = "The job table holds the jobs of " + std::to_string(segments) + " of the " +
                            std::to_string(runCount) +
                            " runs (the others discarded theirs), and it records no run number: shown is the first "
                            "trace in the table, whichever run made it.";
        }
    }

    // read returns the number of jobs left out for their times. jobsOfRun then decides whether
    // there is a chart at all.
    const uint64_t invalid = JobTraceReader(resources_, tasks_).read(file_, options, trace);
    trace.present = trace.jobsOfRun > 0;
    if (!trace.present) trace.absentReason = "The shown run recorded no jobs, so there is no Gantt chart.";
    if (invalid > 0)
        data.notes.push_back(std::to_string(invalid) +
                             " jobs were left out of the trace: their times are no interval (not finite, or the end "
                             "before the start).");
    if (request.windowFrom >= options.span)
        data.notes.push_back("The time window starts at " + seconds(request.windowFrom) +
                             ", after the end of the run (" + seconds(options.span) + "): the Gantt chart is empty.");

    if (file_.hasTable("port_stat")) {
        // When several flows share a colour code, min picks the alphabetically least flow name as
        // that code's label.
        Query flows(file_, "select color_code, min(flow_name) from port_stat group by color_code");
        while (flows.next()) trace.flowNames.emplace(flows.integer(0), flows.text(1));
    }
}

// Merges two sources into one row per resource name. The first is the engine's greatest percentage
// per resource. The second is the busy share from the trace, busySeconds over busyEnd capped at
// 100: 0.3 s busy with busyEnd 0.5 s gives 60. A resource named by both sources gets one row with
// both values.
void ResultsExtractor::readUtilisation(ReportData& data) {
    std::map<std::string, UtilisationRow> rows;
    if (has("utilization", data)) {
        Query engine(file_, "select active_resource_id, max(percentage) from utilization" + runFilter() +
                                " group by active_resource_id");
        bindRun(engine, 1);
        while (engine.next()) {
            const std::string name = resourceName(engine.integer(0));
            rows[name].resource = name;
            if (!engine.isNull(1) && std::isfinite(engine.real(1))) rows[name].engine = engine.real(1);
        }
    }
    const JobTrace& trace = data.trace;
    if (trace.present && trace.busyEnd > 0.0) {
        for (std::size_t row = 0; row < trace.resources.size(); ++row) {
            const std::string& name = trace.resources[row];
            rows[name].resource = name;
            rows[name].trace = std::min(100.0, 100.0 * trace.busySeconds[row] / trace.busyEnd);
        }
    }
    // The map has already removed duplicate names; the final order is naturalLess on the name, not
    // the map's order.
    for (auto& [name, row] : rows) data.utilisation.push_back(std::move(row));
    std::sort(data.utilisation.begin(), data.utilisation.end(),
              [](const UtilisationRow& a, const UtilisationRow& b) { return naturalLess(a.resource, b.resource); });
}

void ResultsExtractor::readTimers(ReportData& data) {
    if (!has("latency", data)) return;
    std::map<int64_t, TimerReport> timers;
    // Timer rows are keyed by id. An id seen twice overwrites the fields of the same entry.
    if (file_.hasTable("timer")) {
        Query names(file_, "select id, name, flow_name, sampled_from, sampled_to from timer");
        while (names.next()) {
            TimerReport& timer = timers[names.integer(0)];
            timer.id = names.integer(0);
            timer.name = names.text(1);
            timer.flow = names.text(2);
            timer.from = names.text(3);
            timer.to = names.text(4);
        }
    }
    // Timers first met in a later run of a batch have samples but no timer row.
    Query orphans(file_, "select distinct timer_id from latency");
    while (orphans.next()) {
        const int64_t id = orphans.integer(0);
        if (timers.contains(id)) continue;
        timers[id].id = id;
        timers[id].name = "timer " + std::to_string(id) + " (no name recorded)";
    }

    // The statement is prepared once and, for each timer, rewound and rebound: placeholder 1 is
    // the timer id and placeholder 2 is the run, when one is chosen. The ordering keeps each run's
    // samples together and in the order they were written.
    Query samples(file_, "select run_id, latency_time from latency where timer_id = ?" + runFilter("and") +
                             " order by run_id, rowid");
    for (auto& [id, timer] : timers) {
        samples.rewind();
        samples.bind(1, id);
        bindRun(samples, 2);
        std::vector<double> latency;
        std::vector<double> jitter;
        int64_t previousRun = 0;
        bool first = true;
        while (samples.next()) {
            const int64_t run = samples.integer(0);
            const double value = toPicosecond(samples.real(1));
            // Jitter is the previous sample minus the current one, and only within a run. Run 1
            // giving 10 and 12, then run 2 giving 11, yields the jitter [-2], because the first
            // sample of each run has no predecessor. Rounding by toPicosecond makes equal
            // latencies give exactly 0.
            if (!first && run == previousRun) jitter.push_back(latency.back() - value);
            latency.push_back(value);
            previousRun = run;
            first = false;
        }
        timer.latency = SampleSummary::of(std::move(latency));
        timer.jitter = SampleSummary::of(std::move(jitter));
    }
    for (auto& [id, timer] : timers) data.timers.push_back(std::move(timer));
    // The map leaves the timers in id order; stable_sort keeps that order among timers with equal
    // names.
    std::stable_sort(data.timers.begin(), data.timers.end(),
                     [](const TimerReport& a, const TimerReport& b) { return naturalLess(a.name, b.name); });
}

void ResultsExtractor::readPorts(ReportData& data) {
    if (!has("port_stat", data)) return;
    // One row per resource and flow. Each column is the greatest value over the selected rows, so
    // across all runs when no run is chosen.
    Query ports(file_,
                "select active_resource_id, flow_name, max(bit_count), max(frame_count), max(color_code) from "
                "port_stat" +
                    runFilter() + " group by active_resource_id, flow_name");
    bindRun(ports, 1);
    while (ports.next())
        data.ports.push_back(
            {resourceName(ports.integer(0)), ports.text(1), ports.integer(2), ports.integer(3), ports.integer(4)});
    std::sort(data.ports.begin(), data.ports.end(), [](const PortRow& a, const PortRow& b) {
        return a.resource != b.resource ? naturalLess(a.resource, b.resource) : naturalLess(a.flow, b.flow);
    });
}

void ResultsExtractor::readBuffers(ReportData& data) {
    if (!has("frame_buffer_utilization", data)) return;
    Query buffers(file_,
                  "select active_resource_id, max(max_memory), max(percentage), max(dropped_frame_count), "
                  "max(transmitted_frame_count) from frame_buffer_utilization" +
                      runFilter() + " group by active_resource_id");
    bindRun(buffers, 1);
    while (buffers.next()) {
        const double peak = buffers.real(2);
        // A non-finite peak percentage, such as one read from an unusable value, is shown as 0.
        data.buffers.push_back({resourceName(buffers.integer(0)), buffers.integer(1), std::isfinite(peak) ? peak : 0.0,
                                buffers.integer(3), buffers.integer(4)});
    }
    std::sort(data.buffers.begin(), data.buffers.end(),
              [](const BufferRow& a, const BufferRow& b) { return naturalLess(a.resource, b.resource); });
}

void ResultsExtractor::readDrops(ReportData& data) {
    DropTimeline& timeline = data.dropTimeline;
    // The axis end and the bins are set before the table check, so the drop timeline has an axis
    // even when the file records no drops.
    timeline.end = span(data);
    const JobTraceReader::Bins bins = JobTraceReader::roundBins(timeline.end, kDropBins);
    timeline.binWidth = bins.width;
    timeline.bins = bins.count;
    if (!has("dropped_frame_stat", data)) return;
    const double binWidth = timeline.binWidth;
    std::map<std::tuple<int64_t, std::string, int64_t>, DropRow> rows;
    Query drops(file_,
                "select active_resource_id, flow_name, reason, dropped_time from dropped_frame_stat" + runFilter());
    bindRun(drops, 1);
    while (drops.next()) {
        const int64_t resource = drops.integer(0);
        const int64_t reason = drops.integer(2);
        const double time = drops.real(3);
        ++data.droppedFrames;
        std::string flow = drops.text(1);
        // Rows are keyed by resource id, flow and reason. A count of 0 marks a row just created,
        // which takes its labels and its first time from this drop.
        DropRow& row = rows[{resource, flow, reason}];
        if (row.count == 0) {
            row.resource = resourceName(resource);
            row.flow = std::move(flow);
            row.reason = reason;
            row.first = row.last = time;
        }
        ++row.count;
        row.first = std::min(row.first, time);
        row.last = std::max(row.last, time);
        std::vector<int64_t>& counts = timeline.counts[reason];
        // The counts of each reason are allocated on that reason's first drop, with one zero per
        // bin.
        if (counts.empty()) counts.assign(timeline.bins, 0);
        // Drops after the end (frames still on their way) count in the last bin.
        const double position = time / binWidth;
        // Worked example: with a bin width of 0.005 s, a drop at 0.0123 s has position 2.46 and
        // falls in bin 2. A negative or NaN time fails both comparisons and lands in bin 0.
        const std::size_t bin = position >= static_cast<double>(timeline.bins - 1) ? timeline.bins - 1
                                : position > 0.0                                   ? static_cast<std::size_t>(position)
                                                                                   : 0;
        ++counts[bin];
    }
    for (auto& [key, row] : rows) data.drops.push_back(std::move(row));
    std::sort(data.drops.begin(), data.drops.end(), [](const DropRow& a, const DropRow& b) {
        if (a.resource != b.resource) return naturalLess(a.resource, b.resource);
        if (a.flow != b.flow) return naturalLess(a.flow, b.flow);
        return a.reason < b.reason;
    });
}

void ResultsExtractor::readCounters(ReportData& data) {
    if (!has("packet_counter", data)) return;
    // One row per resource and counter type, taking the greatest count over the selected rows.
    Query counters(file_, "select active_resource_id, type, max(count) from packet_counter" + runFilter() +
                              " group by active_resource_id, type");
    bindRun(counters, 1);
    while (counters.next())
        data.counters.push_back({resourceName(counters.integer(0)), counters.text(1), counters.integer(2)});
    std::sort(data.counters.begin(), data.counters.end(), [](const CounterRow& a, const CounterRow& b) {
        return a.resource != b.resource ? naturalLess(a.resource, b.resource) : naturalLess(a.type, b.type);
    });
}

}  // namespace netsim::report
