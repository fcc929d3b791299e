/*
 * Tests the parts under the results writer one at a time. The blocking queue hands work packages
 * from a producer thread to a consumer in push order, and it bounds how far the producer may run
 * ahead. The identifier caches number names from one and track which numbers still have to be
 * stored. The SQLite wrappers turn each library failure into an Exception naming the operation,
 * the result code and the text. A FinishRunPackage's colourCodeCount serves throughout as a
 * sequence number to check order.
 */
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Exception.h"
#include "db/BlockingQueue.h"
#include "db/IDCache.h"
#include "db/ResultsFile.h"
#include "db/TDBCDatabase.h"
#include "db/TDBCReadStatement.h"
#include "db/TDBCWriteStatement.h"
#include "db/WorkPackage.h"
#include "gtest/gtest.h"

namespace netsim::test {
namespace {

// ---------------------------------------------------------------------------------------------
// Queue

TEST(BlockingQueueTest, ConsumerThreadReceivesEveryPackageInPushOrder) {
    constexpr uint64_t kPackages = 20000;
    BlockingQueue queue;
    std::vector<uint64_t> received;
    std::thread consumer([&] {
        for (uint64_t i = 0; i < kPackages; ++i) {
            // The test relies on pop waiting on an empty queue; the result is dereferenced without
            // a null check.
            auto package = queue.pop();
            // received is touched only by this thread until join, which orders its writes before
            // the comparison.
            received.push_back(static_cast<FinishRunPackage&>(*package).colourCodeCount);
        }
    });
    for (uint64_t i = 0; i < kPackages; ++i) queue.push(std::make_unique<FinishRunPackage>(i));
    consumer.join();

    std::vector<uint64_t> expected(kPackages);
    for (uint64_t i = 0; i < kPackages; ++i) expected[i] = i;
    EXPECT_EQ(received, expected);
}

TEST(BlockingQueueTest, ProducerNeverRunsMoreThanTheCapacityAheadOfTheConsumer) {
    constexpr uint64_t kPackages = 5000;
    constexpr std::size_t kCapacity = 16;
    // With a capacity of 16, push has to wait once that many packages sit unconsumed.
    BlockingQueue queue(kCapacity);
    std::atomic<uint64_t> pushed{0};
    std::thread producer([&] {
        for (uint64_t i = 0; i < kPackages; ++i) {
            queue.push(std::make_unique<FinishRunPackage>(i));
            // Stored only after push returns, with release ordering, so the consumer's acquire
            // load can lag a push but never lead it.
            pushed.store(i + 1, std::memory_order_release);
        }
    });
    // Taking single packages and whole chains in turn; the consumer yields in between so that
    // a producer that did not wait would run far ahead.
    std::vector<uint64_t> received;
    // The largest gap seen between completed pushes and received packages; because the counter
    // lags, this is a lower bound on how far ahead the producer ran.
    uint64_t furthestAhead = 0;
    while (received.size() < kPackages) {
        // Even counts take one package through pop, odd counts drain the queue through popAll, so
        // both paths must keep the bound and the order.
        if (received.size() % 2 == 0) {
            received.push_back(static_cast<FinishRunPackage&>(*queue.pop()).colourCodeCount);
        } else {
            PackageChain chain = queue.popAll();
            while (auto package = chain.takeFirst())
                received.push_back(static_cast<FinishRunPackage&>(*package).colourCodeCount);
        }
        std::this_thread::yield();
        // The counter may still lag behind a package already received.
        const uint64_t pushedNow = pushed.load(std::memory_order_acquire);
        // The guard skips a lagging counter, where the unsigned subtraction would wrap. With 16
        // received and pushed at 32 the gap is 16, still allowed; 33 would fail the check.
        if (pushedNow > received.size()) furthestAhead = std::max(furthestAhead, pushedNow - received.size());
    }
    producer.join();

    EXPECT_LE(furthestAhead, kCapacity);
    std::vector<uint64_t> expected(kPackages);
    for (uint64_t i = 0; i < kPackages; ++i) expected[i] = i;
    EXPECT_EQ(received, expected);
}

TEST(BlockingQueueTest, ReleasedProducersPushIntoAFullQueueWithoutWaiting) {
    BlockingQueue queue(2);
    queue.push(std::make_unique<FinishRunPackage>(1));
    queue.push(std::make_unique<FinishRunPackage>(2));
    // This push waits on the full queue until the release, which no pop precedes.
    std::thread producer([&] { queue.push(std::make_unique<FinishRunPackage>(3)); });
    // Once released, the waiting push of 3 completes, and the push of 4 also goes in although the
    // queue then holds more than its capacity of 2.
    queue.releaseProducers();
    producer.join();
    queue.push(std::make_unique<FinishRunPackage>(4));

    std::vector<uint64_t> received;
    PackageChain chain = queue.popAll();
    while (auto package = chain.takeFirst())
        received.push_back(static_cast<FinishRunPackage&>(*package).colourCodeCount);
    // The release keeps the order: 3 and 4 come after 1 and 2.
    EXPECT_EQ(received, (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST(BlockingQueueTest, PackagesLeftInAChainAreFreedWithIt) {
    BlockingQueue queue;
    queue.push(
        std::make_unique<UserMessagePackage>(UserMessagePackage::kInfo, "a message longer than any short string"));
    queue.push(std::make_unique<FinishRunPackage>(1));
    PackageChain chain = queue.popAll();
    // popAll has already moved both packages out, so the queue is empty while the chain still owns
    // the FinishRunPackage.
    EXPECT_EQ(chain.takeFirst()->kind, WorkPackage::kUserMessage);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(chain.empty());  // the sanitizer build reports the second package if it leaks
}

TEST(BlockingQueueTest, PackagesLeftInTheQueueAreFreedWithIt) {
    auto queue = std::make_unique<SynchronizedQueue>();
    // Unlike BlockingQueue, this pop does not wait: on an empty queue it returns null.
    EXPECT_EQ(queue->pop(), nullptr);
    queue->push(
        std::make_unique<UserMessagePackage>(UserMessagePackage::kInfo, "a message longer than any short string"));
    queue->push(std::make_unique<FinishRunPackage>(1));
    auto first = queue->pop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, WorkPackage::kUserMessage);
    // Packages 1 and 2 now remain queued; the popped message is owned by first and freed
    // separately.
    queue->push(std::make_unique<FinishRunPackage>(2));
    queue.reset();  // the sanitizer build reports the two packages if they leak
}

// ---------------------------------------------------------------------------------------------
// Identifier caches

TEST(IDCacheTest, NamesAreNumberedFromOneInOrderOfAssignment) {
    IDCache cache;
    // find never assigns anything; it reports kNotFound for unknown names and, as with ECU1, for
    // prefixes of known ones.
    EXPECT_EQ(cache.find("ECU1.CPU"), IDCache::kNotFound);
    EXPECT_EQ(cache.assign("SW1.P1"), 1);
    EXPECT_EQ(cache.assign("ECU1.CPU"), 2);
    EXPECT_EQ(cache.find("SW1.P1"), 1);
    EXPECT_EQ(cache.find("ECU1.CPU"), 2);
    EXPECT_EQ(cache.find("ECU1"), IDCache::kNotFound);

    std::vector<std::pair<std::string, int64_t>> unstored;
    // forEachUnstored visits names in name order, not assignment order: ECU1.CPU with 2 comes
    // before SW1.P1 with 1.
    cache.forEachUnstored([&](const std::string& name, int64_t id) { unstored.emplace_back(name, id); });
    EXPECT_EQ(unstored, (std::vector<std::pair<std::string, int64_t>>{{"ECU1.CPU", 2}, {"SW1.P1", 1}}));
}

TEST(IDCacheTest, NewNamesAreNumberedAfterTheLargestStoredIdentifierAndOnlyTheyAreUnstored) {
    IDCache cache;
    // Restored identifiers count as already stored, so they never appear among the unstored ones.
    cache.restore("T-b", 7);
    cache.restore("T-a", 3);
    EXPECT_FALSE(cache.hasUnstored());
    EXPECT_EQ(cache.find("T-b"), 7);
    // Numbering continues after the largest restored identifier, 7, not after the last one
    // restored, 3.
    EXPECT_EQ(cache.assign("T-c"), 8);
    EXPECT_EQ(cache.assign("T-0"), 9);

    std::vector<std::pair<std::string, int64_t>> unstored;
    cache.forEachUnstored([&](const std::string& name, int64_t id) { unstored.emplace_back(name, id); });
    EXPECT_EQ(unstored, (std::vector<std::pair<std::string, int64_t>>{{"T-0", 9}, {"T-c", 8}}));

    // Only the unstored marks are cleared; the counter stays, so the next name gets 10.
    cache.markAllStored();
    EXPECT_FALSE(cache.hasUnstored());
    EXPECT_EQ(cache.assign("T-d"), 10);
    EXPECT_TRUE(cache.hasUnstored());
}

TEST(IDCacheTest, DataCacheKeepsTheDataOfEachIdentifier) {
    struct Sampling {
        std::string from;
        std::string to;
    };
    IDCacheData<Sampling> cache;
    // Restoring 4 moves the next identifier to 5 and gives Timer0 default-constructed data.
    cache.restore("Timer0", 4);
    int64_t first = cache.assign("Timer1", Sampling{"ECU1.P1", "ECU2.P1"});
    int64_t second = cache.assign("Timer2");
    // assign without data leaves default data, which setData later fills in by identifier.
    cache.setData(second, Sampling{"SW1.P1", "SW1.P2"});
    EXPECT_EQ(first, 5);
    EXPECT_EQ(cache.data(first).from, "ECU1.P1");
    EXPECT_EQ(cache.data(first).to, "ECU2.P1");
    EXPECT_EQ(cache.data(second).from, "SW1.P1");
    // Restored identifiers carry default data, so from is empty.
    EXPECT_EQ(cache.data(4).from, "");
}

// ---------------------------------------------------------------------------------------------
// SQLite wrappers

struct WrapperFailure {
    const char* name;
    // Runs the failing operation on a fresh database; the path lies in a new temporary directory.
    std::function<void(TDBCDatabase&, const std::string& path)> call;
    const char* message;
    const char* function;
    // The line the raised Exception reports within the file it names, compared exactly.
    int32_t line;
};

// Each entry pairs an operation that makes SQLite fail with the exact message, function and line
// the wrapper must report.
const std::vector<WrapperFailure> kWrapperFailures = {
    {"open in a missing directory",
     [](TDBCDatabase& database, const std::string&) { database.open("/nonexistent-netsim-directory/r.db"); },
     "TDBCDatabase::open : [14] - unable to open database file\n", "TDBCDatabase::open", 138},
    {"close with a statement still prepared",
     [](TDBCDatabase& database, const std::string& path) {
         database.open(path);
         TDBCWriteStatement pending(database, "create table t (a integer)");
         // close runs while pending is still prepared; the statement's destructor runs only
         // afterwards.
         database.close();
     },
     "TDBCDatabase::close : [5] - database is locked\n", "TDBCDatabase::close", 130},
    {"exec of a broken statement",
     [](TDBCDatabase& database, const std::string& path) {
         database.open(path);
         database.exec("create tabel t (a integer)");
     },
     "TDBCDatabase::exec : [1] - SQL logic error\n", "TDBCDatabase::exec", 134},
    {"prepare of a query on a missing table",
     [](TDBCDatabase& database, const std::string& path) {
         database.open(path);
         TDBCReadStatement read(database, "select id, name from task");
     },
     "TDBCDatabase::prepare : [1] - SQL logic error\n", "TDBCDatabase::prepare", 142},
    {"write that breaks a not-null column",
     [](TDBCDatabase& database, const std::string& path) {
         database.open(path);
         database.exec("create table t (a integer not null)");
         TDBCWriteStatement insert(database, "insert into t (a) values (?)");
         // No value is bound, so the parameter is NULL and the not-null column rejects the row.
         insert.exec();
     },
     "TDBCWriteStatement::exec : [19] - constraint failed\n", "TDBCWriteStatement::exec", 256},
    {"fetch of a row whose value overflows",
     [](TDBCDatabase& database, const std::string& path) {
         database.open(path);
         // abs of the smallest 64-bit integer overflows, so SQLite fails when the row is stepped
         // rather than when it is prepared.
         TDBCReadStatement read(database, "select 1, abs(-9223372036854775807 - 1)");
         int64_t id;
         std::string name;
         read.fetch(id, name);
     },
     "TDBCReadStatement::fetch : [1] - SQL logic error\n", "TDBCReadStatement::fetch", 208},
    {"finalizing a read whose fetch failed unnoticed",
     [](TDBCDatabase& database, const std::string& path) {
         database.open(path);
         TDBCReadStatement read(database, "select 1, abs(-9223372036854775807 - 1)");
         int64_t id;
         std::string name;
         try {
             // The fetch error is swallowed here; the test expects the same failure to surface
             // again when the destructor finalizes the statement.
             read.fetch(id, name);
         } catch (const Exception&) {
         }
     },
     "TDBCReadStatement::~TDBCReadStatement : [1] - SQL logic error\n", "TDBCReadStatement::~TDBCReadStatement", 188},
};

TEST(TDBCTest, EverySQLiteFailureNamesItsOperationCodeAndText) {
    for (const WrapperFailure& failure : kWrapperFailures) {
        SCOPED_TRACE(failure.name);
        TempDir directory;
        TDBCDatabase database;
        try {
            // Each case gets its own directory and database, so one case cannot leave state for
            // the next.
            failure.call(database, directory.file("wrapped.db"));
            // Reached only when the call returns without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& raised) {
            EXPECT_EQ(raised.message(), failure.message);
            EXPECT_EQ(raised.function(), failure.function);
            EXPECT_EQ(raised.file(), "db/DatabasePersistence");
            EXPECT_EQ(raised.line(), failure.line);
        }
    }
}

TEST(TDBCTest, WrittenRowsAreReadBackAsIdentifierAndName) {
    TempDir directory;
    std::string path = directory.file("wrapped.db");
    {
        TDBCDatabase database;
        database.open(path);
        database.exec("create table task (id integer not null, name text not null)");
        {
            TDBCWriteStatement insert(database, "insert into task (id, name) values (?, ?)");
            // Inserting 3 before 1 and reading in rowid order shows that rows come back in
            // insertion order, not sorted by id.
            for (int64_t id : {3, 1}) {
                // Parameters are numbered from 1; one prepared statement is rebound and reused for
                // every row.
                insert.bind(1, id);
                insert.bind(2, "Task " + std::to_string(id));
                insert.exec();
            }
            std::vector<std::pair<int64_t, std::string>> read;
            TDBCReadStatement select(database, "select id, name from task order by rowid");
            int64_t id;
            std::string name;
            while (select.fetch(id, name)) read.emplace_back(id, name);
            EXPECT_EQ(read, (std::vector<std::pair<int64_t, std::string>>{{3, "Task 3"}, {1, "Task 1"}}));
        }
        // Both statements are out of scope by now; closing with one still prepared fails, as the
        // failure table shows.
        database.close();
        EXPECT_FALSE(database.isOpen());
    }
    // ResultsFile opens the closed file on its own, confirming that both rows reached disk.
    EXPECT_EQ(ResultsFile(path).count("select count(*) from task"), 2);
}

}  // namespace
}  // namespace netsim::test
