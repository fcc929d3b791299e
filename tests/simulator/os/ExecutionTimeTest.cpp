/*
 * Tests the ExecutionTime kinds. ProbabilisticExecutionTime reads the values of a text file when
 * it is constructed and draws one of them per get from the run's random generator, and a bad file
 * throws an Exception naming the file and the line. ExecutionTime::fromText turns an attribute
 * text into a fixed number of seconds or, for a path, a distribution file. Each test builds its
 * TestEngine before any ExecutionTime, and a TempDir holds the files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "common/Exception.h"
#include "simulator/kernel/TestEngine.h"
#include "simulator/os/ExecutionTime.h"

namespace netsim::test {
namespace {

TEST(DistributionTest, JobsDrawTheFileValuesInTheGeneratorsOrder) {
    TestEngine engine;
    TempDir dir;
    // Blanks, CRLF line ends, blank lines and a leading '+' are all accepted.
    const std::string file = dir.write("times.txt", "  0.001\r\n\r\n0.002 \t\r\n\n+3e-3\n");
    ProbabilisticExecutionTime time(file);
    // Values keep file order, and blank lines are skipped without adding entries.
    EXPECT_EQ(time.values(), (std::vector<double>{0.001, 0.002, 0.003}));

    // Each draw picks the index a + (g mod 1e6) mod (b - a + 1) from the run's generator.
    RandomGenerator reference(1);
    for (int i = 0; i < 20; ++i) {
        // With a = 0 and b = 2, a draw of 1234567 gives 234567 mod 3 = 0, which is the value
        // 0.001; the reference, seeded with 1, must follow the same sequence as the draws.
        const double expected = time.values()[reference.next() % 1'000'000 % 3];
        EXPECT_EQ(time.get(), expected) << i;
    }
}

TEST(DistributionTest, BadFilesFailAtLoadNamingFileAndLine) {
    struct Case {
        const char* name;
        const char* content;  // null: the file does not exist
        const char* message;  // after the file name
    };
    const Case cases[] = {
        {"missing file", nullptr, "Could not open distribution file '"},
        {"empty file", "", "holds no value"},
        {"only blank lines", "\n \r\n\t\n", "holds no value"},
        {"not a number", "0.001\nfast\n", "line 2: 'fast' is not a number"},
        {"number with trailing text", "0.001ms\n", "line 1: '0.001ms' is not a number"},
        {"comma decimal", "0,5\n", "line 1: '0,5' is not a number"},
        {"negative value", "0.001\n\n-0.002\n", "line 3: '-0.002' is not a finite non-negative number"},
        {"not a number value", "nan\n", "line 1: 'nan' is not a finite non-negative number"},
        {"infinite value", "inf\n", "line 1: 'inf' is not a finite non-negative number"},
        {"overflowing value", "1e400\n", "line 1: '1e400' is not a finite non-negative number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine engine;
        TempDir dir;
        // The missing-file case uses a path in the directory that is never written.
        const std::string file = c.content != nullptr ? dir.write("times.txt", c.content) : dir.file("absent.txt");
        try {
            ProbabilisticExecutionTime time(file);
            ADD_FAILURE() << "expected an exception";
        } catch (const Exception& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

TEST(ExecutionTimeTextTest, TextsAreSecondsOrDistributionFiles) {
    TestEngine engine;
    TempDir dir;
    const std::string file = dir.write("one.txt", "0.004\n");

    struct Case {
        std::string text;
        double seconds;
    };
    // Unlike a distribution file, a text is read up to its first non-number: "1e-3xyz" gives 1e-3,
    // "abc" or an empty text gives 0, and a path to a file holding 0.004 gives that value.
    for (const Case& c : {Case{"2e-6", 2e-6}, Case{" 0.5", 0.5}, Case{"0", 0.0}, Case{"abc", 0.0}, Case{"", 0.0},
                          Case{"1e-3xyz", 1e-3}, Case{file, 0.004}}) {
        SCOPED_TRACE(c.text);
        auto time = ExecutionTime::fromText(c.text, "net.orvo", "Task", "executionTime");
        EXPECT_EQ(time->get(), c.seconds);
    }
    EXPECT_NE(dynamic_cast<ProbabilisticExecutionTime*>(
                  ExecutionTime::fromText(file, "net.orvo", "Task", "executionTime").get()),
              nullptr);

    // Texts that parse but are negative, NaN, infinite or out of range are rejected, with the
    // source, element and attribute in the message.
    for (const char* text : {"-1e-6", "nan", "inf", "1e400"}) {
        SCOPED_TRACE(text);
        try {
            ExecutionTime::fromText(text, "net.orvo", "Task", "executionTime");
            ADD_FAILURE() << "expected an exception";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("net.orvo: element 'Task': attribute 'executionTime' must be a finite "
                                  "non-negative number of seconds, not '") +
                          text + "'");
        }
    }
    // A missing distribution file fails the load like any other bad file.
    EXPECT_THROW(ExecutionTime::fromText(dir.file("absent.txt"), "net.orvo", "Task", "executionTime"), Exception);
}

}  // namespace
}  // namespace netsim::test
