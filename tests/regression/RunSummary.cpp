/*
 * Turns a results database into sorted, pipe-separated text lines and compares two such texts with
 * a numeric tolerance. summarizeRun opens the file read-only and runs one query per kind of
 * result. rows() renders every column of a query's result as text, and summarizeRun prefixes each
 * row with its kind and sorts the lines. compareSummaries walks two texts line by line, using
 * split() and number() to compare each field either as a number within the tolerance or as exact
 * text. The regression test compares a stored summary with a fresh one, and the tool prints one so
 * the stored files can be rewritten.
 */
#include "RunSummary.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace netsim::test {
namespace {

// Runs one statement and returns every result row as strings. A prepare failure throws with
// SQLite's message. Rows are read until sqlite3_step stops returning SQLITE_ROW.
std::vector<std::vector<std::string>> rows(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
    std::vector<std::vector<std::string>> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // Floating columns are printed with 12 significant digits, so 0.042152 stays
            // "0.042152" and noise beyond that precision never reaches the summary. Integer
            // columns go through SQLite's own text conversion.
            if (sqlite3_column_type(statement, i) == SQLITE_FLOAT) {
                char text[64];
                std::snprintf(text, sizeof text, "%.12g", sqlite3_column_double(statement, i));
                row.emplace_back(text);
            } else {
                const unsigned char* text = sqlite3_column_text(statement, i);
                // SQL NULL has no text pointer and is written as "NULL". For example, a timer
                // without samples gives count 0 and "NULL" for its min, mean and max.
                row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
            }
        }
        result.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return result;
}

// std::getline drops a final empty field, so "a|" yields one field and an empty line yields none.
// Both summaries are split the same way, so field counts stay comparable.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '|');) fields.push_back(field);
    return fields;
}

// A field counts as a number only if strtod consumes all of it. "0.5" is read as a number, while
// "T1" stops at 'T' and is compared as text. The empty check keeps "" from reading as 0.
bool number(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

}  // namespace

std::string summarizeRun(const std::string& database) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a missing file fails to open instead of being created. SQLite
    // may still hand back a handle on failure, which is why it is closed before throwing.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + database);
    }
    struct Query {
        const char* kind;
        const char* sql;
    };
    // The drops query groups rows and counts them, so the individual drop times never enter the
    // summary. The resource query lists only resources that have jobs or a utilisation row.
    const Query queries[] = {
        {"timer", "select t.name, count(l.latency_time), min(l.latency_time), avg(l.latency_time), "
                  "max(l.latency_time) from timer t left join latency l on l.timer_id = t.id group by t.id"},
        {"resource", "select r.name, (select count(*) from job j where j.active_resource_id = r.id), "
                     "(select u.percentage from utilization u where u.active_resource_id = r.id) "
                     "from active_resource r where exists (select 1 from job j where j.active_resource_id = r.id) "
                     "or exists (select 1 from utilization u where u.active_resource_id = r.id)"},
        {"port", "select r.name, p.flow_name, p.bit_count, p.frame_count from port_stat p "
                 "join active_resource r on r.id = p.active_resource_id"},
        {"drops", "select r.name, d.flow_name, d.reason, count(*) from dropped_frame_stat d "
                  "join active_resource r on r.id = d.active_resource_id group by r.name, d.flow_name, d.reason"},
        {"buffer", "select r.name, b.max_memory, b.percentage, b.dropped_frame_count, b.transmitted_frame_count "
                   "from frame_buffer_utilization b join active_resource r on r.id = b.active_resource_id"},
        {"counter", "select r.name, c.type, c.count from packet_counter c "
                    "join active_resource r on r.id = c.active_resource_id"},
    };
    std::vector<std::string> lines;
    for (const Query& query : queries) {
        for (const auto& row : rows(db, query.sql)) {
            // Each line starts with its kind, so after sorting the groups follow in alphabetical
            // order of kind (buffer, counter, drops, port, resource, timer).
            std::string line = query.kind;
            for (const std::string& field : row) line += "|" + field;
            lines.push_back(line);
        }
    }
    sqlite3_close(db);
    // Sorting removes any dependence on the order in which the engine inserted rows.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string compareSummaries(const std::string& expected, const std::string& actual, double tolerance) {
    std::stringstream a(expected), b(actual);
    std::string left, right;
    // The loop ends only by returning: when both texts run out together, or at the first line
    // where they differ.
    for (int lineNumber = 1;; ++lineNumber) {
        bool hasLeft = static_cast<bool>(std::getline(a, left));
        bool hasRight = static_cast<bool>(std::getline(b, right));
        if (!hasLeft && !hasRight) return "";
        // If one text has more lines than the other, the missing side is shown as "<end>".
        if (hasLeft != hasRight)
            return "line " + std::to_string(lineNumber) + ": expected '" + (hasLeft ? left : "<end>") + "', got '" +
                   (hasRight ? right : "<end>") + "'";
        std::vector<std::string> x = split(left), y = split(right);
        bool same = x.size() == y.size();
        for (std::size_t i = 0; same && i < x.size(); ++i) {
            double u = 0, v = 0;
            // The tolerance is absolute. With 1e-9, "1.0" and "1.0000000001" agree because they
            // differ by 1e-10. Pairs where either side is not a number must match as exact text.
            if (number(x[i], u) && number(y[i], v))
                same = std::fabs(u - v) <= tolerance;
            else
                same = x[i] == y[i];
        }
        if (!same) return "line " + std::to_string(lineNumber) + ": expected '" + left + "', got '" + right + "'";
    }
}

}  // namespace netsim::test
