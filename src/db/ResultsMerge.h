#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace netsim {

// A part that cannot be merged, or a merged file that cannot be written. The message names
// the file.
class MergeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Combines results databases of one topology into one, as if their runs had been one batch
// written into one file: the runs are renumbered in the order the parts are added, and the
// resources, tasks and timers get the identifiers that batch would have given them.
//
// That batch reads the identifiers of the earlier runs from the file and numbers each name it
// meets first after the largest, in the order it meets them; at the end of a run it appends
// those names to the identifier tables in name order. A part numbered its names the same way
// from 1, so its identifiers give the order in which its runs met them and its rows give the
// order in which they were appended: walking a part's names by identifier and appending its
// rows in their order numbers and places each name new to the merged file exactly as the batch
// would have.
//
// The merged file is built under a temporary name beside the output and moved into place by
// commit; the output stays as it was until then, and for good when anything fails.
class ResultsMerge {
public:
    // Throws MergeError when no file can be made beside the output.
    explicit ResultsMerge(std::filesystem::path output);
    // Removes the temporary file unless it was committed.
    ~ResultsMerge();
    ResultsMerge(const ResultsMerge&) = delete;
    ResultsMerge& operator=(const ResultsMerge&) = delete;

    // Appends the runs of a part after those added before; returns how many. Throws MergeError
    // when the part is missing, is no results database or a damaged one, has another schema or
    // version, or holds another topology than the parts before; the merged file then stays as
    // it was before the call. Nothing in the part is changed: it is opened read-only.
    int32_t add(const std::filesystem::path& part);

    int32_t runCount() const { return runs_; }

    // Moves the merged file to the output, with the indexes the last part had. Throws
    // MergeError; the output is then left as it was.
    void commit();

    // Makes the work under way fail with MergeError soon; callable from any thread.
    void interrupt();

    // The file built until commit, for a cleanup that cannot wait for the destructor. Known
    // before the merge is made, so that such a cleanup can take it on before the file exists:
    // no moment is left in which the file stands but nobody would remove it.
    static std::filesystem::path temporaryFileFor(const std::filesystem::path& output);
    const std::filesystem::path& temporaryFile() const { return temporary_; }

private:
    struct IdentifierTable;

    void append(const std::string& partName, bool& hasIndexes);
    void checkSchema(const std::string& partName);
    void mapIdentifiers(const IdentifierTable& table, const std::string& partName);
    void copyRows(const char* table, const std::string& sql, int32_t partRuns, const std::string& partName);
    void exec(const std::string& sql);
    void checkInterrupted() const;
    void close();

    std::filesystem::path output_;
    std::filesystem::path temporary_;
    sqlite3* connection_ = nullptr;
    std::mutex connectionMutex_;  // interrupt() against close()
    std::atomic<bool> interrupted_{false};
    bool committed_ = false;
    // The tables a results database holds, by name, as the writer creates them.
    std::map<std::string, std::string> schema_;
    int32_t runs_ = 0;
    bool lastPartHasIndexes_ = false;
    // The first part that named its topology, and that topology: every later one must match.
    std::optional<std::string> topology_;
    std::string topologyPart_;
};

}  // namespace netsim
