/*
 * Wraps one read-only SQLite connection and the statements run on it. ResultsDatabase opens the
 * file and checks that it is a database. Query prepares one statement, binds its parameters, steps
 * through it row by row and reads columns by index. Every SQLite failure ends in fail(), which
 * throws ReportError naming the file, the SQL and SQLite's message. A Query refers to its
 * ResultsDatabase and must not outlive it.
 */
#include "report/ResultsDatabase.h"

#include <sqlite3.h>

#include <system_error>

#include "report/ReportError.h"

namespace netsim::report {

ResultsDatabase::ResultsDatabase(const std::filesystem::path& path) : path_(path) {
    // SQLite would create a missing file even read-only with some flags; ask first so that a
    // mistyped path is reported as such.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw ReportError("the results database [" + path.string() + "] does not exist");
    // One thread reads: without the connection's mutex every column read is cheaper, which
    // counts over millions of job rows.
    if (sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // Even a failed open can leave a handle that holds the error message, so the message is
        // read before the handle is closed. A null handle means SQLite could not allocate one.
        std::string reason = connection_ != nullptr ? sqlite3_errmsg(connection_) : "out of memory";
        sqlite3_close(connection_);
        connection_ = nullptr;
        throw ReportError("the results database [" + path.string() + "] could not be read: " + reason);
    }
    // A file that is no database opens without complaint; the first read tells.
    try {
        count("select count(*) from sqlite_master");
    } catch (...) {
        // A constructor that throws runs no destructor, so the connection is closed here.
        sqlite3_close(connection_);
        throw;
    }
}

ResultsDatabase::~ResultsDatabase() { sqlite3_close(connection_); }

void ResultsDatabase::fail(std::string_view what) const {
    throw ReportError("the results database [" + path_.string() + "] could not be read: " + std::string(what) + ": " +
                      sqlite3_errmsg(connection_));
}

bool ResultsDatabase::hasTable(std::string_view name) const {
    Query query(*this, "select 1 from sqlite_master where type = 'table' and name = ?");
    query.bind(1, name);
    return query.next();
}

int64_t ResultsDatabase::count(std::string_view sql) const {
    Query query(*this, sql);
    return query.next() ? query.integer(0) : 0;
}

Query::Query(const ResultsDatabase& file, std::string_view sql) : file_(file) {
    if (sqlite3_prepare_v2(file.connection_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        file.fail(sql);
    }
}

Query::~Query() { sqlite3_finalize(statement_); }

Query& Query::bind(int position, int64_t value) {
    if (sqlite3_bind_int64(statement_, position, value) != SQLITE_OK) file_.fail(sqlite3_sql(statement_));
    return *this;
}

bool Query::next() {
    int step = sqlite3_step(statement_);
    if (step == SQLITE_ROW) return true;
    if (step != SQLITE_DONE) file_.fail(sqlite3_sql(statement_));
    return false;
}

Query& Query::bind(int position, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text may end before the
    // statement steps.
    if (sqlite3_bind_text(statement_, position, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        file_.fail(sqlite3_sql(statement_));
    return *this;
}

// Resets the statement so it can run again; values already bound stay bound.
void Query::rewind() { sqlite3_reset(statement_); }

bool Query::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int64_t Query::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Query::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Query::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // SQL NULL reads as an empty string, just as '' does; isNull tells them apart. The text is
    // fetched before its byte count, the order SQLite needs for the count to match that text.
    if (bytes == nullptr) return {};
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

}  // namespace netsim::report
