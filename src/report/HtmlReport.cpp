/*
 * Turns the report data into one JSON text and writes it between the two fixed halves of the page.
 * dataJson emits its sections in a fixed order: the header fields, runs, messages, the job trace
 * (through writeTrace), utilisation, timers (through writeSummary, once for latency and once for
 * jitter), ports, buffers, drops and counters. Times held in seconds are converted to nanoseconds
 * and rounded. write builds the whole JSON before it touches the file.
 */
#include "report/HtmlReport.h"

#include <fstream>
#include <system_error>

#include "report/JsonWriter.h"
#include "report/ReportAssets.h"
#include "report/ReportError.h"

namespace netsim::report {
namespace {

// Simulated times go to the page in nanoseconds, to the picosecond: the engine's own
// resolution, and short numbers for the browser to read.
constexpr int kNanosecondDecimals = 3;
// Latencies are milliseconds in the database; a femtosecond is below anything measured.
constexpr int kMillisecondDecimals = 9;

// For example, 2.5e-6 s becomes 2500 ns; with three decimals the smallest step kept is 0.001 ns.
double nanoseconds(double seconds) { return seconds * 1e9; }

// Maps the run status to the word the page reads.
const char* statusText(RunStatus status) {
    switch (status) {
        case RunStatus::complete: return "complete";
        case RunStatus::failed: return "failed";
        case RunStatus::unfinished: return "unfinished";
    }
    // Reached only by a value outside the three named statuses, which is then reported as
    // complete.
    return "complete";
}

// The min, mean, p99 and max keys are written only when there are samples. An empty summary
// therefore carries just "count": 0, the histogram and the series. The histogram's width is
// written unrounded, while its start is rounded.
void writeSummary(JsonWriter& json, const SampleSummary& summary) {
    json.beginObject();
    const SampleStatistics& statistics = summary.statistics;
    json.key("count").value(statistics.count);
    if (statistics.count > 0) {
        json.key("min").rounded(statistics.min, kMillisecondDecimals);
        json.key("mean").rounded(statistics.mean, kMillisecondDecimals);
        json.key("p99").rounded(statistics.p99, kMillisecondDecimals);
        json.key("max").rounded(statistics.max, kMillisecondDecimals);
    }
    json.key("histogram").beginObject();
    json.key("from").rounded(summary.histogram.from, kMillisecondDecimals);
    json.key("width").value(summary.histogram.width);
    json.key("counts").array(summary.histogram.counts);
    json.endObject();
    json.key("series").beginObject();
    json.key("perBucket").value(summary.series.perBucket);
    json.key("values").roundedArray(summary.series.values, kMillisecondDecimals);
    json.key("maxima").roundedArray(summary.series.maxima, kMillisecondDecimals);
    json.endObject();
    json.endObject();
}

// Writes the trace's counts, window bounds, name lists, jobs and per-resource busy rows as one
// object. Job resource and task values are the indexes into the resources and tasks arrays written
// just before.
void writeTrace(JsonWriter& json, const JobTrace& trace) {
    json.beginObject();
    json.key("present").value(trace.present);
    json.key("absentReason").value(trace.absentReason);
    json.key("runNote").value(trace.runNote);
    json.key("jobsInTable").value(trace.jobsInTable);
    json.key("jobsOfRun").value(trace.jobsOfRun);
    json.key("jobsInWindow").value(trace.jobsInWindow);
    json.key("windowFromNs").rounded(nanoseconds(trace.windowFrom), kNanosecondDecimals);
    json.key("windowToNs").rounded(nanoseconds(trace.windowTo), kNanosecondDecimals);
    json.key("shownToNs").rounded(nanoseconds(trace.shownTo), kNanosecondDecimals);
    json.key("resources").array(trace.resources);
    json.key("tasks").array(trace.tasks);
    json.key("flowNames").beginObject();
    // JSON keys must be text, so each colour code is written as its decimal string; code 7 becomes
    // the key "7".
    for (const auto& [code, name] : trace.flowNames) json.key(std::to_string(code)).value(name);
    json.endObject();
    // Column by column: a few arrays of numbers are far smaller than one object per job.
    json.key("jobs").beginObject();
    // The i-th entry of each of the five arrays describes the same job, in the order of
    // trace.jobs.
    json.key("resource").beginArray();
    for (const TraceJob& job : trace.jobs) json.value(job.resource);
    json.endArray();
    json.key("task").beginArray();
    for (const TraceJob& job : trace.jobs) json.value(job.task);
    json.endArray();
    json.key("startNs").beginArray();
    for (const TraceJob& job : trace.jobs) json.rounded(nanoseconds(job.start), kNanosecondDecimals);
    json.endArray();
    json.key("endNs").beginArray();
    for (const TraceJob& job : trace.jobs) json.rounded(nanoseconds(job.end), kNanosecondDecimals);
    json.endArray();
    json.key("colour").beginArray();
    for (const TraceJob& job : trace.jobs) json.value(job.colour);
    json.endArray();
    json.endObject();
    json.key("busyEndNs").rounded(nanoseconds(trace.busyEnd), kNanosecondDecimals);
    json.key("busyBinNs").rounded(nanoseconds(trace.busyBinWidth), kNanosecondDecimals);
    json.key("busyPercent").beginArray();
    // One inner array per resource row, holding that row's busy percent per bin with one decimal.
    for (const std::vector<float>& row : trace.busyPercent) {
        json.beginArray();
        for (float percent : row) json.rounded(percent, 1);
        json.endArray();
    }
    json.endArray();
    json.endObject();
}

}  // namespace

// Optional values are left out entirely when unset, not written as null. Readers of the JSON must
// test for the key.
std::string HtmlReport::dataJson(const ReportData& data) {
    JsonWriter json;
    json.beginObject();
    json.key("database").value(data.database);
    json.key("topologyFile").value(data.topologyFile);
    json.key("started").value(data.started);
    json.key("ended").value(data.ended);
    if (data.simulatedTime) json.key("simulatedTime").value(*data.simulatedTime);
    if (data.version) json.key("version").value(*data.version);
    if (data.selectedRun) json.key("selectedRun").value(*data.selectedRun);

    json.key("runs").beginArray();
    for (const RunInfo& run : data.runs) {
        json.beginObject();
        json.key("id").value(run.id);
        json.key("seed").value(run.seed);
        json.key("started").value(run.started);
        json.key("ended").value(run.ended);
        // A run without a known colour-code count gets no colourCodes key.
        if (run.colourCodes) json.key("colourCodes").value(*run.colourCodes);
        json.key("status").value(statusText(run.status));
        json.endObject();
    }
    json.endArray();

    json.key("messages").beginArray();
    for (const Message& message : data.messages) {
        json.beginObject();
        json.key("run").value(message.run);
        json.key("kind").value(message.kind);
        json.key("text").value(message.text);
        json.endObject();
    }
    json.endArray();
    // How many messages did not fit in the list above, so the page can say some were left out.
    json.key("messagesLeftOut").value(data.messagesLeftOut);
    json.key("notes").array(data.notes);

    json.key("trace");
    writeTrace(json, data.trace);

    json.key("utilisation").beginArray();
    for (const UtilisationRow& row : data.utilisation) {
        json.beginObject();
        json.key("resource").value(row.resource);
        // Both shares are optional and written with four decimals, so a row may carry either one,
        // both, or only its resource.
        if (row.engine) json.key("engine").rounded(*row.engine, 4);
        if (row.trace) json.key("trace").rounded(*row.trace, 4);
        json.endObject();
    }
    json.endArray();

    json.key("timers").beginArray();
    for (const TimerReport& timer : data.timers) {
        json.beginObject();
        json.key("name").value(timer.name);
        json.key("flow").value(timer.flow);
        json.key("from").value(timer.from);
        json.key("to").value(timer.to);
        json.key("latency");
        writeSummary(json, timer.latency);
        json.key("jitter");
        writeSummary(json, timer.jitter);
        json.endObject();
    }
    json.endArray();

    json.key("ports").beginArray();
    for (const PortRow& row : data.ports) {
        json.beginObject();
        json.key("resource").value(row.resource);
        json.key("flow").value(row.flow);
        json.key("bits").value(row.bits);
        json.key("frames").value(row.frames);
        json.key("colour").value(row.colour);
        json.endObject();
    }
    json.endArray();

    json.key("buffers").beginArray();
    for (const BufferRow& row : data.buffers) {
        json.beginObject();
        json.key("resource").value(row.resource);
        json.key("capacityBits").value(row.capacityBits);
        json.key("peakPercent").rounded(row.peakPercent, 4);
        json.key("dropped").value(row.dropped);
        json.key("transmitted").value(row.transmitted);
        json.endObject();
    }
    json.endArray();

    json.key("droppedFrames").value(data.droppedFrames);
    json.key("drops").beginArray();
    for (const DropRow& row : data.drops) {
        json.beginObject();
        json.key("resource").value(row.resource);
        json.key("flow").value(row.flow);
        json.key("reason").value(row.reason);
        json.key("count").value(row.count);
        json.key("firstNs").rounded(nanoseconds(row.first), kNanosecondDecimals);
        json.key("lastNs").rounded(nanoseconds(row.last), kNanosecondDecimals);
        json.endObject();
    }
    json.endArray();
    json.key("dropTimeline").beginObject();
    json.key("endNs").rounded(nanoseconds(data.dropTimeline.end), kNanosecondDecimals);
    json.key("binNs").rounded(nanoseconds(data.dropTimeline.binWidth), kNanosecondDecimals);
    // The bin count is widened to uint64_t so that it matches a value overload of the writer.
    json.key("bins").value(static_cast<uint64_t>(data.dropTimeline.bins));
    json.key("counts").beginObject();
    // Keyed by drop reason as text. Each array holds that reason's drop count per timeline bin.
    for (const auto& [reason, counts] : data.dropTimeline.counts) json.key(std::to_string(reason)).array(counts);
    json.endObject();
    json.endObject();

    json.key("counters").beginArray();
    for (const CounterRow& row : data.counters) {
        json.beginObject();
        json.key("resource").value(row.resource);
        json.key("type").value(row.type);
        json.key("count").value(row.count);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.take();
}

// The file is written as the fixed page start, the data JSON, and the fixed page end, in that
// order.
void HtmlReport::write(const ReportData& data, const std::filesystem::path& file) {
    // Building the JSON first means a failure here throws before the file is opened, so an
    // existing report stays untouched.
    const std::string json = dataJson(data);
    {
        // trunc replaces any earlier content. binary writes the bytes as they are, without newline
        // translation.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (out) {
            out << ReportAssets::pageBeforeData() << json << ReportAssets::pageAfterData();
            // Closing flushes the buffer, so the check below also catches a write error reported
            // only at the flush.
            out.close();
        }
        // Only a stream that opened, wrote and closed without error reaches this return.
        if (out) return;
    }
    // The error_code overload keeps a failed or needless removal from throwing over the
    // ReportError below. The removal is tried whether the open or the write failed.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    throw ReportError("the report [" + file.string() + "] could not be written");
}

}  // namespace netsim::report
