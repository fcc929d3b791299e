/*
 * Merges result files written by the database writer into one new file, built under a temporary
 * name beside the output. The constructor creates that file with this program's schema and records
 * each table's creation SQL. Each add() attaches one part read-only, checks its schema, version,
 * topology and run numbering, maps its name ids onto the merged ones through temp tables, and
 * copies its rows with run ids shifted past the runs already merged, all in one transaction.
 * commit() adds the indexes when the last part had them, syncs the file and renames it onto the
 * output. interrupt() may come from another thread, while the destructor removes an uncommitted
 * file.
 */
#include "db/ResultsMerge.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/ResultsSchema.h"

namespace netsim {

// One of the tables that give names their identifiers, and the temporary table that maps a
// part's identifiers to the merged file's.
struct ResultsMerge::IdentifierTable {
    const char* table;
    // The temp table that maps this table's ids in the part to ids in the merged file.
    const char* map;
    const char* kind;     // for messages
    // An empty string means the table has no columns beyond id and name.
    const char* columns;  // copied from the part as they are, after id and name
};

namespace {

// append counts how many of these three names the part has as indexes, and treats only all three
// as having indexes.
constexpr const char* kIndexNames = "('latency_idx', 'job_idx1', 'task_idx1')";

// An SQLite failure of the merge; add() names the part in front of it.
struct SqliteFailure {
    std::string message;
};

class Statement {
public:
    // A failed prepare throws with the connection's error text.
    Statement(sqlite3* connection, const std::string& sql) : connection_(connection) {
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            throw SqliteFailure{sqlite3_errmsg(connection)};
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int position, int64_t value) { check(sqlite3_bind_int64(statement_, position, value)); }
    void bind(int position, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away right after the
        // bind.
        check(sqlite3_bind_text(statement_, position, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }

    // Ready for the next bindings.
    void reset() {
        // The statement stays compiled, and clearing the bindings sets every parameter back to
        // NULL before the next row.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    // True while there is a row.
    bool step() {
        // Any result other than a row or the end, including an interrupt, throws with the
        // connection's message.
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        throw SqliteFailure{sqlite3_errmsg(connection_)};
    }

    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const {
        // A NULL column gives an empty string. The length comes from sqlite3_column_bytes, so text
        // holding zero bytes is kept whole.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes == nullptr ? std::string()
                                : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }
    std::optional<std::string> optionalText(int column) const {
        // This keeps NULL apart from an empty text, which text() cannot do.
        return isNull(column) ? std::nullopt : std::optional<std::string>(text(column));
    }

private:
    void check(int result) {
        if (result != SQLITE_OK) throw SqliteFailure{sqlite3_errmsg(connection_)};
    }

    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
};

int64_t single(sqlite3* connection, const std::string& sql) {
    // Returns the first column of the first row, and a query with no row throws.
    Statement query(connection, sql);
    if (!query.step()) throw SqliteFailure{"no result for " + sql};
    return query.integer(0);
}

// ATTACH takes the part as a URI, so that it is opened read-only: a reader that may write would
// roll back a journal left beside the part, changing a file the user handed in to be read.
std::string readOnlyUri(const std::filesystem::path& file) {
    // Escapes every byte outside the unreserved set and '/', so a '?' or '#' in a path cannot end
    // it early. For example, "/tmp/a b.db" becomes "file:/tmp/a%20b.db?mode=ro".
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + "?mode=ro";
}

std::string named(const std::filesystem::path& file) { return "the results database [" + file.string() + "]"; }

}  // namespace

// Beside the output, so that the final move is a rename within one file system; the process
// id keeps merges of several processes into one directory apart.
std::filesystem::path ResultsMerge::temporaryFileFor(const std::filesystem::path& output) {
    // For example, output "out.db" in process 4242 gives "out.db.merge-4242".
    return output.string() + ".merge-" + std::to_string(::getpid());
}

ResultsMerge::ResultsMerge(std::filesystem::path output) : output_(std::move(output)) {
    const std::string name = temporaryFileFor(output_).string();
    // The name is predictable, so whatever stands there (left by a process of the same id, or
    // planted) goes first, and the new file is made only where nothing is, never through a link.
    ::unlink(name.c_str());
    // The results get the permissions any new file of the user gets, as the writer's do.
    const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // With O_EXCL, a file that appears between the unlink and the open makes creation fail instead
    // of being reused.
    if (descriptor < 0)
        throw MergeError("the merged database [" + output_.string() + "] could not be created: " +
                         std::strerror(errno));
    ::close(descriptor);
    // temporary_ is set only once the file exists, so the cleanup below and the destructor remove
    // only a file this object made.
    temporary_ = name;
    try {
        // The file already exists, so it opens without create. SQLITE_OPEN_URI also lets the later
        // ATTACH accept the "file:...?mode=ro" name.
        if (sqlite3_open_v2(temporary_.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) !=
            SQLITE_OK)
            throw SqliteFailure{connection_ != nullptr ? sqlite3_errmsg(connection_) : "out of memory"};
        // The file is ours until commit and thrown away on any failure, so it needs no sync;
        // the journal stays in memory, where it still rolls back a part that fails half-way.
        exec("pragma synchronous = OFF");
        exec("pragma journal_mode = MEMORY");
        // The schema is created first, so the query below reads this program's own table
        // definitions as the reference for every part.
        exec(kResultsSchemaScript);
        Statement tables(connection_, "select name, sql from sqlite_master where type = 'table'");
        while (tables.step()) schema_[tables.text(0)] = tables.text(1);
        // part_id is the primary key, so each id of a part maps to exactly one merged id. The
        // added column marks the names new to the merged file.
        for (const char* map : {"resource_map", "task_map", "timer_map"})
            exec(std::string("create temp table ") + map +
                 " (part_id integer primary key, merged_id integer not null, added integer not null)");
    } catch (const SqliteFailure& failure) {
        // The constructor throws from here, so the destructor will not run, and the connection and
        // file are removed here instead.
        close();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        throw MergeError("the merged database [" + output_.string() + "] could not be created: " + failure.message);
    }
}

ResultsMerge::~ResultsMerge() {
    close();
    // Without a commit, the temporary file is deleted. After one, it already stands under the
    // output name.
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void ResultsMerge::close() {
    // The mutex keeps interrupt() from calling into a connection that is being closed or is
    // already gone.
    std::lock_guard<std::mutex> lock(connectionMutex_);
    sqlite3_close_v2(connection_);
    connection_ = nullptr;
}

void ResultsMerge::interrupt() {
    // The flag is set before taking the lock, so the next exec stops even when no statement is
    // running at that moment. sqlite3_interrupt stops one that is.
    interrupted_ = true;
    std::lock_guard<std::mutex> lock(connectionMutex_);
    if (connection_ != nullptr) sqlite3_interrupt(connection_);
}

void ResultsMerge::checkInterrupted() const {
    if (interrupted_) throw SqliteFailure{"interrupted"};
}

void ResultsMerge::exec(const std::string& sql) {
    checkInterrupted();
    char* message = nullptr;
    if (sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite's own message is preferred, with the connection's error text as the fallback when
        // there is none.
        std::string text = message != nullptr ? message : sqlite3_errmsg(connection_);
        sqlite3_free(message);
        throw SqliteFailure{text};
    }
}

int32_t ResultsMerge::add(const std::filesystem::path& part) {
    std::error_code error;
    if (!std::filesystem::exists(part, error)) throw MergeError(named(part) + " does not exist");
    if (!std::filesystem::is_regular_file(part, error)) throw MergeError(named(part) + " is not a file");
    // connection_ is null after a failed construction step or after commit, so a closed merge
    // accepts no more parts.
    if (connection_ == nullptr || committed_) throw MergeError("the merge of [" + output_.string() + "] is over");
    const int32_t before = runs_;
    bool attached = false;
    bool inTransaction = false;
    bool hasIndexes = false;
    try {
        // The URI is bound as a parameter, so no quoting of the path is needed.
        Statement attach(connection_, "attach database ? as part");
        attach.bind(1, readOnlyUri(part));
        attach.step();
        attached = true;
        exec("BEGIN");
        inTransaction = true;
        // Every row of the part goes in inside this one transaction, so a part is either merged
        // whole or not at all.
        append(part.string(), hasIndexes);
        exec("COMMIT");
        inTransaction = false;
        exec("detach database part");
    } catch (const SqliteFailure& failure) {
        // Cleanup runs with plain sqlite3_exec, so a second failure here cannot replace the first
        // one.
        if (inTransaction) sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (attached) sqlite3_exec(connection_, "detach database part", nullptr, nullptr, nullptr);
        runs_ = before;
        // An interrupt surfaces as an SQLite failure, and is reported as the merge being
        // interrupted, not as a fault of the part.
        if (interrupted_) throw MergeError("the merge into [" + output_.string() + "] was interrupted");
        throw MergeError(named(part) + " could not be merged: " + failure.message);
    } catch (...) {
        if (inTransaction) sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (attached) sqlite3_exec(connection_, "detach database part", nullptr, nullptr, nullptr);
        runs_ = before;
        throw;
    }
    // This is set only for a part merged in full, so a failed part leaves the earlier part's index
    // choice in place.
    lastPartHasIndexes_ = hasIndexes;
    // Returns the number of runs this part added.
    return runs_ - before;
}

// Compares the part's tables with this program's in both directions, creation SQL text for text.
// An extra table fails as unknown, an altered one as differing, and a missing one as absent.
void ResultsMerge::checkSchema(const std::string& partName) {
    std::set<std::string> seen;
    Statement tables(connection_, "select name, sql from part.sqlite_master where type = 'table'");
    while (tables.step()) {
        std::string table = tables.text(0);
        auto expected = schema_.find(table);
        if (expected == schema_.end())
            throw MergeError(named(partName) + " has another schema: unknown table [" + table + "]");
        if (tables.text(1) != expected->second)
            throw MergeError(named(partName) + " has another schema: table [" + table + "] differs");
        seen.insert(table);
    }
    for (const auto& [table, sql] : schema_)
        if (!seen.contains(table))
            throw MergeError(named(partName) + " has another schema: no table [" + table + "]");
}

void ResultsMerge::append(const std::string& partName, bool& hasIndexes) {
    checkSchema(partName);

    Statement info(connection_,
                   "select version, topology, topology_filename, simulated_time, run_count, start_time, end_time "
                   "from part.info");
    if (!info.step()) throw MergeError(named(partName) + " is damaged: it has no info row");
    const int64_t version = info.integer(0);
    // The NULL test comes first, so a NULL version is reported as "NULL" rather than as the 0 that
    // integer() reads.
    if (info.isNull(0) || version != kResultsVersion)
        throw MergeError(named(partName) + " has results version " + (info.isNull(0) ? "NULL" : info.text(0)) +
                         "; this program merges version " + std::to_string(kResultsVersion));
    const std::optional<std::string> topology = info.optionalText(1);
    // Runs that all failed before they ended never named their topology; they contradict none.
    if (topology) {
        // The first part that names a topology becomes the reference every later part must match.
        if (!topology_) {
            topology_ = topology;
            topologyPart_ = partName;
        } else if (*topology != *topology_) {
            throw MergeError(named(partName) + " holds another topology than [" + topologyPart_ + "]");
        }
    }
    // A non-NULL run_count marks a part that ran to its end, and a non-NULL end_time one that
    // finished.
    const bool ranToItsEnd = !info.isNull(4);
    const bool finished = !info.isNull(6);
    // A second step that finds a row means info holds more than one row.
    if (info.step()) throw MergeError(named(partName) + " is damaged: it has more than one info row");

    Statement runs(connection_, "select count(*), min(id), max(id), count(distinct id) from part.run_info");
    runs.step();
    const int64_t partRuns = runs.integer(0);
    if (partRuns == 0) throw MergeError(named(partName) + " holds no run");
    // The runs must be numbered exactly 1 to n. For example, ids 1, 2, 3 pass, 1, 1, 3 fail on the
    // distinct count, and 2, 3 fail on the minimum.
    if (runs.integer(1) != 1 || runs.integer(2) != partRuns || runs.integer(3) != partRuns)
        throw MergeError(named(partName) + " is damaged: its runs are not numbered 1 to " + std::to_string(partRuns));
    // Written as a subtraction so that runs_ + partRuns is never computed and cannot overflow.
    if (partRuns > INT32_MAX - runs_)
        throw MergeError(named(partName) + " would take the merged runs beyond " + std::to_string(INT32_MAX));
    const auto runCount = static_cast<int32_t>(partRuns);

    static const IdentifierTable kTables[] = {
        {"active_resource", "resource_map", "resource", "type"},
        {"task", "task_map", "task", ""},
        {"timer", "timer_map", "timer", "flow_name, sampled_from, sampled_to"},
    };
    // The maps must be filled before the copies below, because those join on them.
    for (const IdentifierTable& table : kTables) mapIdentifiers(table, partName);

    // The runs already merged form the offset. For example, with 3 merged runs, part runs 1 and 2
    // become runs 4 and 5.
    const std::string offset = std::to_string(runs_);
    const std::string inRange = " between 1 and " + std::to_string(runCount);
    // run_info needs no range filter, because the check above already proved its ids run from 1 to
    // n.
    copyRows("run_info",
             "insert into main.run_info (id, seed, start_time, end_time, color_code_count) "
             "select id + " + offset + ", seed, start_time, end_time, color_code_count from part.run_info "
             "order by rowid",
             runCount, partName);
    // Job rows carry no run; their ids restart with every run, in the merged file as in a batch.
    copyRows("job",
             "insert into main.job (id, active_resource_id, task_id, start_time, end_time, color_code) "
             "select j.id, r.merged_id, t.merged_id, j.start_time, j.end_time, j.color_code from part.job j "
             "join temp.resource_map r on r.part_id = j.active_resource_id "
             "join temp.task_map t on t.part_id = j.task_id order by j.rowid",
             runCount, partName);
    // Rows whose resource has no map entry or whose run lies outside 1 to n are dropped by the
    // join and the filter, and copyRows reports that as damage.
    copyRows("dropped_frame_stat",
             "insert into main.dropped_frame_stat (active_resource_id, flow_name, reason, dropped_time, run_id) "
             "select r.merged_id, d.flow_name, d.reason, d.dropped_time, d.run_id + " + offset +
                 " from part.dropped_frame_stat d join temp.resource_map r on r.part_id = d.active_resource_id "
                 "where d.run_id" + inRange + " order by d.rowid",
             runCount, partName);
    copyRows("latency",
             "insert into main.latency (timer_id, latency_time, run_id) "
             "select t.merged_id, l.latency_time, l.run_id + " + offset +
                 " from part.latency l join temp.timer_map t on t.part_id = l.timer_id "
                 "where l.run_id" + inRange + " order by l.rowid",
             runCount, partName);
    copyRows("port_stat",
             "insert into main.port_stat (active_resource_id, flow_name, bit_count, frame_count, color_code, run_id) "
             "select r.merged_id, p.flow_name, p.bit_count, p.frame_count, p.color_code, p.run_id + " + offset +
                 " from part.port_stat p join temp.resource_map r on r.part_id = p.active_resource_id "
                 "where p.run_id" + inRange + " order by p.rowid",
             runCount, partName);
    copyRows("frame_buffer_utilization",
             "insert into main.frame_buffer_utilization (active_resource_id, max_memory, percentage, "
             "dropped_frame_count, transmitted_frame_count, run_id) "
             "select r.merged_id, f.max_memory, f.percentage, f.dropped_frame_count, f.transmitted_frame_count, "
             "f.run_id + " + offset +
                 " from part.frame_buffer_utilization f join temp.resource_map r on r.part_id = f.active_resource_id "
                 "where f.run_id" + inRange + " order by f.rowid",
             runCount, partName);
    copyRows("utilization",
             "insert into main.utilization (active_resource_id, percentage, run_id) "
             "select r.merged_id, u.percentage, u.run_id + " + offset +
                 " from part.utilization u join temp.resource_map r on r.part_id = u.active_resource_id "
                 "where u.run_id" + inRange + " order by u.rowid",
             runCount, partName);
    copyRows("message",
             "insert into main.message (run_id, type, message_text) "
             "select run_id + " + offset + ", type, message_text from part.message "
             "where run_id" + inRange + " order by rowid",
             runCount, partName);
    copyRows("packet_counter",
             "insert into main.packet_counter (active_resource_id, run_id, type, count) "
             "select r.merged_id, c.run_id + " + offset + ", c.type, c.count from part.packet_counter c "
             "join temp.resource_map r on r.part_id = c.active_resource_id "
             "where c.run_id" + inRange + " order by c.rowid",
             runCount, partName);

    // The info row as the batch leaves it: started by its first run, and every later run
    // stamping its end and, when it ran to its end, its time, number and topology.
    if (runs_ == 0) exec("update main.info set start_time = (select start_time from part.info)");
    // Each finished part overwrites end_time, so the last finished part merged sets it.
    if (finished) exec("update main.info set end_time = (select end_time from part.info)");
    // run_count is shifted like the run ids. For example, a part's run_count of 2 with offset 3
    // stores 5.
    if (ranToItsEnd)
        exec("update main.info set (simulated_time, run_count, topology_filename, topology) = "
             "(select simulated_time, run_count + " + offset + ", topology_filename, topology from part.info)");

    // This looks only at whether the part has the indexes, and they are built in the merged file
    // at commit.
    hasIndexes = single(connection_, std::string("select count(*) from part.sqlite_master where type = 'index' and "
                                                 "name in ") + kIndexNames) == 3;
    // runs_ grows only here, so every offset above used the count from before this part.
    runs_ += runCount;
}

// Maps each id of the part to a merged id by name. For example, with merged A=1 and B=2, and a
// part holding 1=B and 2=C, B maps to 2 and the new C gets 3.
void ResultsMerge::mapIdentifiers(const IdentifierTable& table, const std::string& partName) {
    // The merged file's names, and the next identifier a name new to it gets.
    std::unordered_map<std::string, int64_t> merged;
    int64_t nextId = 1;
    {
        Statement names(connection_, std::string("select id, name from main.") + table.table);
        while (names.step()) {
            merged.emplace(names.text(1), names.integer(0));
            // nextId ends one past the largest merged id, or stays 1 when the table is empty.
            nextId = std::max(nextId, names.integer(0) + 1);
        }
    }
    // Each map holds only the current part's ids, since the ids of earlier parts mean nothing for
    // this one.
    exec(std::string("delete from temp.") + table.map);
    Statement insert(connection_, std::string("insert into temp.") + table.map +
                                      " (part_id, merged_id, added) values (?, ?, ?)");
    std::set<std::string> partNames;
    Statement names(connection_, std::string("select id, name from part.") + table.table + " order by id");
    bool first = true;
    int64_t previous = 0;
    while (names.step()) {
        const int64_t id = names.integer(0);
        std::string name = names.text(1);
        // The names are read in id order, so duplicate ids are adjacent and one comparison with
        // the previous id finds them.
        if (!first && id == previous)
            throw MergeError(named(partName) + " is damaged: two " + table.kind + "s have the id " +
                             std::to_string(id));
        if (!partNames.insert(name).second)
            throw MergeError(named(partName) + " is damaged: the " + table.kind + " [" + name + "] has two ids");
        first = false;
        previous = id;
        auto known = merged.find(name);
        const bool added = known == merged.end();
        insert.bind(1, id);
        // Only names new to the merged file use up a new id.
        insert.bind(2, added ? nextId++ : known->second);
        insert.bind(3, int64_t{added ? 1 : 0});
        insert.step();
        // Each mapping row is written by one step, and the reset readies the statement for the
        // next row.
        insert.reset();
    }
    const std::string columns = *table.columns != '\0' ? std::string(", ") + table.columns : "";
    // Only the rows marked added are inserted, so names the merged file already holds are not
    // written twice.
    exec(std::string("insert into main.") + table.table + " (id, name" + columns + ") select m.merged_id, p.name" +
         columns + " from part." + table.table + " p join temp." + table.map +
         " m on m.part_id = p.id where m.added order by p.rowid");
}

void ResultsMerge::copyRows(const char* table, const std::string& sql, int32_t partRuns, const std::string& partName) {
    // The part's rows are counted before the copy, so the change count of the insert can be
    // compared against them.
    const int64_t rows = single(connection_, std::string("select count(*) from part.") + table);
    exec(sql);
    // A row the joins or the run range left behind points at a name or a run the part lacks.
    if (sqlite3_changes64(connection_) != rows)
        throw MergeError(named(partName) + " is damaged: rows of [" + table + "] refer to runs beyond " +
                         std::to_string(partRuns) + " or to names it lacks");
}

// A merge with no runs refuses to commit and writes no output.
void ResultsMerge::commit() {
    if (connection_ == nullptr || committed_) throw MergeError("the merge of [" + output_.string() + "] is over");
    if (runs_ == 0) throw MergeError("nothing was merged into [" + output_.string() + "]");
    try {
        // As the batch: the indexes come with the end of its last run.
        if (lastPartHasIndexes_) exec(kResultsIndexScript);
    } catch (const SqliteFailure& failure) {
        // An index failure is reported as a write failure of the merged file, not as a fault of
        // any part.
        throw MergeError("the merged database [" + output_.string() + "] could not be written: " + failure.message);
    }
    // The connection closes before the sync, so every write of SQLite has reached the file.
    close();
    // Synced before the rename, so that the name never stands for a file still in the cache.
    const int descriptor = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open and a failed fsync both count as not synced, and then no rename is tried.
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0) ::close(descriptor);
    // errno comes from whichever of open, fsync or rename failed.
    if (!synced || ::rename(temporary_.c_str(), output_.c_str()) != 0)
        throw MergeError("the merged database could not be moved to [" + output_.string() + "]: " +
                         std::strerror(errno));
    // Once marked committed, the destructor no longer removes the file, which now stands under the
    // output name.
    committed_ = true;
}

}  // namespace netsim
