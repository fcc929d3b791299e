#include "report/JobTraceReader.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <vector>

#include "report/NaturalOrder.h"
#include "report/ResultsDatabase.h"

namespace netsim::report {
namespace {

// Dense small ids (as the results writer gives them) are looked up in a vector, so that the
// pass over millions of jobs does not hash every row; other ids go to a map.
class SlotIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::size_t find(int64_t id) const {
        if (id >= 0 && id < kDense) {
            const auto index = static_cast<std::size_t>(id);
            return index < dense_.size() ? dense_[index] : npos;
        }
        auto found = sparse_.find(id);
        return found == sparse_.end() ? npos : found->second;
    }

    void add(int64_t id, std::size_t slot) {
        if (id >= 0 && id < kDense) {
            const auto index = static_cast<std::size_t>(id);
            if (index >= dense_.size()) dense_.resize(index + 1, npos);
            dense_[index] = slot;
        } else {
            sparse_.emplace(id, slot);
        }
    }

private:
    static constexpr int64_t kDense = 1 << 20;
    std::vector<std::size_t> dense_;
    std::unordered_map<int64_t, std::size_t> sparse_;
};

struct ResourceSlot {
    int64_t id = 0;
    std::vector<double> busy;  // seconds per bin
    double busySeconds = 0.0;
};

struct WindowJob {
    std::size_t slot;
    int64_t row;  // the job's rowid, to read its task and colour once it is kept
    double start;
    double end;
};

struct StartsLater {
    bool operator()(const WindowJob& a, const WindowJob& b) const { return a.start < b.start; }
};

std::string nameOf(const std::unordered_map<int64_t, std::string>& names, int64_t id, const char* kind) {
    auto found = names.find(id);
    return found != names.end() ? found->second : std::string(kind) + " " + std::to_string(id);
}

}  // namespace

JobTraceReader::JobTraceReader(const std::unordered_map<int64_t, std::string>& resourceNames,
                               const std::unordered_map<int64_t, std::string>& taskNames)
    : resourceNames_(resourceNames), taskNames_(taskNames) {}

JobTraceReader::Bins JobTraceReader::roundBins(double span, std::size_t maxBins) {
    const double least = span / static_cast<double>(std::max<std::size_t>(maxBins, 1));
    if (!(least > 0.0) || !std::isfinite(least)) return {1.0, 1};
    double width = 0.0;
    for (double decade = std::pow(10.0, std::floor(std::log10(least))); width == 0.0; decade *= 10.0)
        for (double step : {1.0, 2.0, 5.0})
            if (width == 0.0 && step * decade >= least * (1.0 - 1e-12)) width = step * decade;
    // A span that is a whole number of bins up to rounding gets no extra bin.
    const auto count = static_cast<std::size_t>(std::ceil(span / width - 1e-9));
    return {width, std::max<std::size_t>(count, 1)};
}

int64_t JobTraceReader::countSegments(const ResultsDatabase& file) {
    Query query(file, "select id from job order by rowid");
    int64_t segments = 0;
    while (query.next())
        if (query.integer(0) == 1 || segments == 0) ++segments;
    return segments;
}

uint64_t JobTraceReader::read(const ResultsDatabase& file, const Options& options, JobTrace& trace) const {
    const double span = options.span > 0.0 && std::isfinite(options.span) ? options.span : 1.0;
    const auto [binWidth, bins] = roundBins(span, options.busyBins);

    SlotIndex index;
    std::vector<ResourceSlot> slots;
    std::priority_queue<WindowJob, std::vector<WindowJob>, StartsLater> window;
    double shownTo = options.windowTo;
    uint64_t invalid = 0;
    uint64_t jobsOfRun = 0;
    uint64_t jobsInWindow = 0;

    // Rowid order is the order the writer wrote the rows, which is what tells the runs apart.
    // The pass reads only the columns every row needs; SQLite extracts every selected column
    // of every row, and the task and colour of the few jobs kept are read afterwards.
    Query query(file, "select id, active_resource_id, start_time, end_time, rowid from job order by rowid");
    int64_t segment = 0;
    while (query.next()) {
        if (query.integer(0) == 1 || segment == 0) ++segment;
        if (options.segment != 0 && segment != options.segment) {
            if (segment > options.segment) break;
            continue;
        }
        ++jobsOfRun;
        const double start = query.real(2);
        const double end = query.real(3);
        if (!std::isfinite(start) || !std::isfinite(end) || end < start) {
            ++invalid;
            continue;
        }
        const int64_t resource = query.integer(1);
        std::size_t slot = index.find(resource);
        if (slot == SlotIndex::npos) {
            slot = slots.size();
            slots.push_back({resource, std::vector<double>(bins, 0.0), 0.0});
            index.add(resource, slot);
        }
        ResourceSlot& owner = slots[slot];
        owner.busySeconds += end - start;
        // The part of the job inside 0 ... span, spread over the bins it covers.
        const double from = std::max(start, 0.0);
        const double to = std::min(end, span);
        if (to > from) {
            auto bin = static_cast<std::size_t>(from / binWidth);
            for (double binStart = static_cast<double>(bin) * binWidth; bin < bins && binStart < to;
                 ++bin, binStart = static_cast<double>(bin) * binWidth) {
                const double binEnd = binStart + binWidth;
                owner.busy[bin] += std::min(to, binEnd) - std::max(from, binStart);
            }
        }
        // A job of no length at the window's start still shows as a mark.
        if (start < options.windowTo && (end > options.windowFrom || start >= options.windowFrom)) {
            ++jobsInWindow;
            window.push({slot, query.integer(4), start, end});
            if (window.size() > options.maxJobs) {
                shownTo = std::min(shownTo, window.top().start);
                window.pop();
            }
        }
    }

    // Rows by name; the jobs' slots and tasks become indexes into the trace's lists.
    std::vector<std::size_t> order(slots.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::string> names(slots.size());
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
        names[slot] = nameOf(resourceNames_, slots[slot].id, "resource");
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return naturalLess(names[a], names[b]); });
    std::vector<uint32_t> rowOfSlot(slots.size());
    trace.resources.clear();
    trace.busyPercent.clear();
    trace.busySeconds.clear();
    for (std::size_t slot : order) {
        rowOfSlot[slot] = static_cast<uint32_t>(trace.resources.size());
        trace.resources.push_back(names[slot]);
        std::vector<float> percent(bins);
        for (std::size_t bin = 0; bin < bins; ++bin) {
            // The last bin may reach past the run; its share is of the part inside.
            const double binStart = static_cast<double>(bin) * binWidth;
            const double inside = std::min(binStart + binWidth, span) - binStart;
            percent[bin] =
                inside > 0.0 ? static_cast<float>(std::min(100.0, 100.0 * slots[slot].busy[bin] / inside)) : 0.0f;
        }
        trace.busyPercent.push_back(std::move(percent));
        trace.busySeconds.push_back(slots[slot].busySeconds);
    }

    std::vector<WindowJob> kept;
    kept.reserve(window.size());
    while (!window.empty()) {
        kept.push_back(window.top());
        window.pop();
    }
    std::reverse(kept.begin(), kept.end());
    // In rowid order the lookups walk the table once.
    std::vector<std::size_t> byRow(kept.size());
    std::iota(byRow.begin(), byRow.end(), 0);
    std::sort(byRow.begin(), byRow.end(), [&](std::size_t a, std::size_t b) { return kept[a].row < kept[b].row; });
    std::vector<int64_t> taskOf(kept.size()), colourOf(kept.size());
    Query details(file, "select task_id, color_code from job where rowid = ?");
    for (std::size_t index : byRow) {
        details.rewind();
        details.bind(1, kept[index].row);
        if (details.next()) {
            taskOf[index] = details.integer(0);
            colourOf[index] = details.integer(1);
        }
    }
    std::vector<int64_t> taskIds = taskOf;
    std::sort(taskIds.begin(), taskIds.end());
    taskIds.erase(std::unique(taskIds.begin(), taskIds.end()), taskIds.end());
    std::vector<std::pair<std::string, int64_t>> tasks;
    for (int64_t id : taskIds) tasks.emplace_back(nameOf(taskNames_, id, "task"), id);
    std::sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) {
        return naturalLess(a.first, b.first) || (a.first == b.first && a.second < b.second);
    });
    std::unordered_map<int64_t, uint32_t> taskIndex;
    trace.tasks.clear();
    for (const auto& [name, id] : tasks) {
        taskIndex.emplace(id, static_cast<uint32_t>(trace.tasks.size()));
        trace.tasks.push_back(name);
    }
    trace.jobs.clear();
    trace.jobs.reserve(kept.size());
    for (std::size_t index = 0; index < kept.size(); ++index) {
        const WindowJob& job = kept[index];
        trace.jobs.push_back({rowOfSlot[job.slot], taskIndex.at(taskOf[index]), job.start, job.end, colourOf[index]});
    }

    trace.jobsOfRun = jobsOfRun;
    trace.jobsInWindow = jobsInWindow;
    trace.windowFrom = options.windowFrom;
    trace.windowTo = options.windowTo;
    trace.shownTo = shownTo;
    trace.busyEnd = span;
    trace.busyBinWidth = binWidth;
    return invalid;
}

}  // namespace netsim::report
