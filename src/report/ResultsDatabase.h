#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace netsim::report {

class ResultsDatabase;

// One prepared query of a ResultsDatabase, finalized on every way out. Columns are read by
// position; a NULL reads as 0 or as an empty text.
class Query {
public:
    Query(const ResultsDatabase& file, std::string_view sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int position, int64_t value);
    Query& bind(int position, std::string_view value);
    // Steps to the next row; false when there is none left. Throws ReportError.
    bool next();
    // Starts the query again with its bindings kept.
    void rewind();

    bool isNull(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;

private:
    const ResultsDatabase& file_;
    sqlite3_stmt* statement_ = nullptr;
};

// A results database opened for reading only: the report never changes the file it
// reports on. Every failure is a ReportError that names the file.
class ResultsDatabase {
public:
    // Throws ReportError when the file does not exist or is no SQLite database.
    explicit ResultsDatabase(const std::filesystem::path& path);
    ~ResultsDatabase();
    ResultsDatabase(const ResultsDatabase&) = delete;
    ResultsDatabase& operator=(const ResultsDatabase&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool hasTable(std::string_view name) const;
    // The first column of the first row, 0 without rows.
    int64_t count(std::string_view sql) const;

    [[noreturn]] void fail(std::string_view what) const;

private:
    friend class Query;

    std::filesystem::path path_;
    sqlite3* connection_ = nullptr;
};

}  // namespace netsim::report
