#pragma once

#include <sqlite3.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace netsim::test {

// Compares two results databases table by table: the same tables, indexes and statements that
// made them, and in every table the same rows in the same order with the same values, each of
// the same storage class and, for reals, to the last bit. The time stamps of the info and
// run_info rows, which say when a run was made, count only as being there or not. Returns the first difference,
// empty when there is none.
inline std::string compareResults(const std::string& expectedPath, const std::string& actualPath) {
    struct Connection {
        sqlite3* handle = nullptr;
        explicit Connection(const std::string& path) {
            if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                sqlite3_close(handle);
                throw std::runtime_error("cannot open " + path);
            }
        }
        ~Connection() { sqlite3_close(handle); }

        // Every value as its storage class and its exact bytes.
        std::vector<std::string> rows(const std::string& sql) const {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
                throw std::runtime_error("cannot prepare " + sql + ": " + sqlite3_errmsg(handle));
            std::vector<std::string> result;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    row += "|" + std::to_string(sqlite3_column_type(statement, column)) + ":";
                    if (sqlite3_column_type(statement, column) == SQLITE_FLOAT) {
                        double value = sqlite3_column_double(statement, column);
                        char bits[sizeof value];
                        std::memcpy(bits, &value, sizeof value);
                        row.append(bits, sizeof bits);
                        row += "(" + std::to_string(value) + ")";
                    } else {
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                        if (text != nullptr) row.append(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
                    }
                }
                result.push_back(std::move(row));
            }
            sqlite3_finalize(statement);
            return result;
        }
    };

    const Connection expected(expectedPath);
    const Connection actual(actualPath);
    const std::string schema = "select type, name, tbl_name, sql from sqlite_master order by rowid";
    if (expected.rows(schema) != actual.rows(schema)) return "the schemas differ";

    const std::set<std::string> stamped = {"info", "run_info"};
    for (const std::string& table : expected.rows("select name from sqlite_master where type = 'table' order by name")) {
        const std::string name = table.substr(table.find(':') + 1);
        std::string columns;
        for (const std::string& column : expected.rows("select name from pragma_table_info('" + name + "')")) {
            std::string columnName = column.substr(column.find(':') + 1);
            if (stamped.contains(name) && (columnName == "start_time" || columnName == "end_time"))
                columnName = "(" + columnName + " is null)";
            columns += (columns.empty() ? "" : ", ") + columnName;
        }
        const std::string query = "select " + columns + " from " + name + " order by rowid";
        const std::vector<std::string> expectedRows = expected.rows(query);
        const std::vector<std::string> actualRows = actual.rows(query);
        if (expectedRows.size() != actualRows.size())
            return "table " + name + ": " + std::to_string(expectedRows.size()) + " rows expected, " +
                   std::to_string(actualRows.size()) + " found";
        for (std::size_t i = 0; i < expectedRows.size(); ++i)
            if (expectedRows[i] != actualRows[i])
                return "table " + name + ", row " + std::to_string(i + 1) + ": expected " + expectedRows[i] +
                       ", found " + actualRows[i];
    }
    return "";
}

}  // namespace netsim::test
