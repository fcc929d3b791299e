/*
 * Checks the delay file reader through its two entry points: parse, which takes a name to use in
 * messages and the text itself, and read, which opens a path. Accepted input is checked through
 * timestamps(), delays() and the cycling next(). Refused input is checked by the exact Exception
 * message. A seeded random test then feeds damaged text and requires either a usable result or a
 * non-empty message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "common/Exception.h"
#include "simulator/nr/DelayMeasurement.h"

namespace netsim::test {
namespace {

// Returns the message of the engine's Exception, or an empty string when the text parses, so a
// case that expects a message fails visibly if the file is accepted; any other exception type
// escapes and fails the test.
std::string errorOf(const std::string& content) {
    try {
        DelayMeasurement::parse("delays.csv", content);
    } catch (const Exception& e) {
        return e.message();
    }
    return "";
}

// Two header lines, then integers (the last of them the time stamp) and a delay in ms; the
// delays come back in seconds, in order, and start again after the last.
TEST(DelayMeasurement, ReadsDelaysInSecondsAndRepeatsThem) {
    DelayMeasurement delays = DelayMeasurement::parse(
        "delays.csv", "time,delay\nus,ms\n7,1000,2.5\n8,2000,3.0\r\n\n  9 , 3000 , +0 \n");
    // Of "7,1000,2.5" only 1000 is kept, because the time stamp is the last integer before the
    // delay; the CRLF ending, the blank line and the spaces in " 9 , 3000 , +0 " are all accepted.
    EXPECT_EQ(delays.timestamps(), (std::vector<int64_t>{1000, 2000, 3000}));
    // Milliseconds are divided by 1000: 2.5 becomes 0.0025 and "+0" becomes 0.0.
    EXPECT_EQ(delays.delays(), (std::vector<double>{0.0025, 0.003, 0.0}));
    // Five calls on three delays: the fourth and fifth wrap round to the first two.
    for (double expected : {0.0025, 0.003, 0.0, 0.0025, 0.003}) EXPECT_EQ(delays.next(), expected);

    // A line may carry the delay alone; the header lines are never read.
    DelayMeasurement bare = DelayMeasurement::parse("delays.csv", "x,y,z\nnot numbers\n-5,0.25");
    // A negative time stamp passes, and the non-numeric second header line is skipped rather than
    // refused.
    EXPECT_EQ(bare.timestamps(), std::vector<int64_t>{-5});
    EXPECT_EQ(bare.delays(), std::vector<double>{0.00025});
}

TEST(DelayMeasurement, RefusesFilesItCannotUse) {
    const std::string unreadable = "The measurement file 'delays.csv' contains one or more unreadable lines";
    struct Case {
        const char* label;
        std::string content;
        std::string message;
    } const cases[] = {
        {"a time stamp that is not a number", "h\nh\n1,2.5\nx,3.0\n", unreadable},
        {"a delay that is not a number", "h\nh\n1,2.5\n2,slow\n", unreadable},
        {"an empty delay", "h\nh\n1,\n", unreadable},
        {"an empty field before the delay", "h\nh\n,1,2.5\n", unreadable},
        {"a fractional time stamp", "h\nh\n1.5,2.5\n", unreadable},
        {"a time stamp beyond 64 bits", "h\nh\n99999999999999999999,2.5\n", unreadable},
        {"trailing text after the delay", "h\nh\n1,2.5ms\n", unreadable},
        {"a negative delay", "h\nh\n1,2.5\n2,-0.5\n",
         "The measurement file 'delays.csv', line 4: the delay '-0.5' must be a finite number of milliseconds >= 0"},
        {"nan", "h\nh\n1,nan\n",
         "The measurement file 'delays.csv', line 3: the delay 'nan' must be a finite number of milliseconds >= 0"},
        {"infinity", "h\nh\n1,inf\n",
         "The measurement file 'delays.csv', line 3: the delay 'inf' must be a finite number of milliseconds >= 0"},
        {"beyond a double", "h\nh\n1,1e400\n",
         "The measurement file 'delays.csv', line 3: the delay '1e400' must be a finite number of milliseconds >= 0"},
        {"headers only", "time,delay\nus,ms\n",
         "The measurement file 'delays.csv' holds no delay: delays start on line 3, after two header lines"},
        {"blank lines only", "h\nh\n\n  \r\n",
         "The measurement file 'delays.csv' holds no delay: delays start on line 3, after two header lines"},
        {"an empty file", "",
         "The measurement file 'delays.csv' holds no delay: delays start on line 3, after two header lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(errorOf(c.content), c.message);
    }
}

// read quotes the path exactly as given in both of its messages, and a file it cannot open gets
// its own message rather than the unreadable-lines one.
TEST(DelayMeasurement, ReadsAFileAndNamesItsPathInMessages) {
    TempDir dir;
    std::string good = dir.write("good.csv", "a\nb\n1,4\n");
    EXPECT_EQ(DelayMeasurement::read(good).delays(), std::vector<double>{0.004});
    std::string bad = dir.write("bad.csv", "a\nb\n1,4;5\n");
    try {
        DelayMeasurement::read(bad);
        FAIL() << "read a damaged file";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "The measurement file '" + bad + "' contains one or more unreadable lines");
    }
    try {
        DelayMeasurement::read(dir.file("absent.csv"));
        FAIL() << "read a file that does not exist";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Could not open the measurement file '" + dir.file("absent.csv") + "'");
    }
}

// Damaged files of every kind end in a message, never in a crash or a hang: random bytes, and
// good files cut and changed at random places. The fuzz target does the same, guided.
TEST(DelayMeasurement, DamagedInputEndsInAMessage) {
    // A fixed seed makes the 2000 rounds the same on every run, so a failure can be replayed.
    std::mt19937 random(29);
    const std::string good = "time,delay\nus,ms\n1000,2.5\n2000,3.0\n3000,0.75\n";
    static const char kAlphabet[] = "0123456789,.-+e\n\r \tnaif\0\xff";
    // sizeof counts the terminating NUL, so subtracting 1 drops only that one; the embedded NUL
    // and the 0xff byte stay in the alphabet.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string content = good;
        // Even rounds use up to 63 arbitrary bytes; odd rounds replace one to four characters of
        // the good file from the alphabet, then cut it to any length from 0 to its full size.
        if (round % 2 == 0) {
            content.assign(random() % 64, ' ');
            for (char& c : content) c = static_cast<char>(random());
        } else {
            for (int edits = 1 + random() % 4; edits > 0; --edits)
                content[random() % content.size()] = alphabet[random() % alphabet.size()];
            content.resize(random() % (content.size() + 1));
        }
        try {
            DelayMeasurement delays = DelayMeasurement::parse("fuzz", content);
            // A successful parse must yield at least one delay, each finite and non-negative;
            // ASSERT ends the test at the first bad result.
            ASSERT_FALSE(delays.delays().empty());
            for (double delay : delays.delays()) ASSERT_TRUE(std::isfinite(delay) && delay >= 0.0);
        } catch (const Exception& e) {
            EXPECT_FALSE(e.message().empty());
        }
    }
}

}  // namespace
}  // namespace netsim::test
