// The report program's command line: options, defaults, time windows and the faults.

#include "report/ReportCommandLine.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "report/ReportError.h"

namespace netsim::report::test {
namespace {

// A bare database path gets the default report name, with .db replaced by .html beside it. The
// window defaults to the first 10 ms, no run is selected, and at most 200000 jobs are embedded.
TEST(CommandLine, DefaultsAndEveryOption) {
    const ReportCommandLine defaults = ReportCommandLine::parse({"out/results.db"});
    EXPECT_EQ(defaults.database, "out/results.db");
    EXPECT_EQ(defaults.report, "out/results.html");
    EXPECT_FALSE(defaults.request.run);
    EXPECT_EQ(defaults.request.windowFrom, 0.0);
    EXPECT_EQ(defaults.request.windowTo, 0.01);
    EXPECT_EQ(defaults.request.maxJobs, 200000u);

    // Options may come before or after the database path. Window bounds in ms become seconds: 20ms
    // becomes 0.02. EXPECT_DOUBLE_EQ allows for rounding in that conversion.
    const ReportCommandLine all = ReportCommandLine::parse(
        {"--window", "20ms:30ms", "-o", "r.html", "results.db", "--run", "3", "--max-jobs", "5000"});
    EXPECT_EQ(all.database, "results.db");
    EXPECT_EQ(all.report, "r.html");
    EXPECT_EQ(all.request.run, 3);
    EXPECT_DOUBLE_EQ(all.request.windowFrom, 0.02);
    EXPECT_DOUBLE_EQ(all.request.windowTo, 0.03);
    EXPECT_EQ(all.request.maxJobs, 5000u);

    // --help is recognised even when a database is given as well.
    EXPECT_TRUE(ReportCommandLine::parse({"results.db", "--help"}).help);
}

// One window text and its expected pair of bounds in seconds, or nullopt where parsing must reject
// the text.
struct WindowText {
    const char* text;
    std::optional<std::pair<double, double>> window;
};

class WindowTexts : public ::testing::TestWithParam<WindowText> {};

// A mismatch in presence fails the test at once; the bounds are compared only when a window was
// expected.
TEST_P(WindowTexts, ReadAsSecondsOrWithTheirUnit) {
    const auto window = ReportCommandLine::parseWindow(GetParam().text);
    ASSERT_EQ(window.has_value(), GetParam().window.has_value());
    if (window) {
        EXPECT_DOUBLE_EQ(window->first, GetParam().window->first);
        EXPECT_DOUBLE_EQ(window->second, GetParam().window->second);
    }
}

// The accepted forms are bare seconds (with exponents) or a number followed directly by a unit.
// Rejected are an empty or a reversed bound, equal bounds, a negative start, non-finite values
// (1e400 overflows a double), a space before the unit, an unknown unit and a separator other than
// a colon.
INSTANTIATE_TEST_SUITE_P(Table, WindowTexts,
                         ::testing::Values(WindowText{"0:0.01", std::pair{0.0, 0.01}},
                                           WindowText{"1e-3:2e-3", std::pair{0.001, 0.002}},
                                           WindowText{"0:10ms", std::pair{0.0, 0.01}},
                                           WindowText{"2.5ms:3ms", std::pair{0.0025, 0.003}},
                                           WindowText{"100us:250\xC2\xB5s", std::pair{1e-4, 2.5e-4}},
                                           WindowText{"5ns:1s", std::pair{5e-9, 1.0}},
                                           WindowText{"0s:1s", std::pair{0.0, 1.0}}, WindowText{"1:1", std::nullopt},
                                           WindowText{"2:1", std::nullopt}, WindowText{"-1:1", std::nullopt},
                                           WindowText{"0:inf", std::nullopt}, WindowText{"0:nan", std::nullopt},
                                           WindowText{"0:1e400", std::nullopt}, WindowText{"0:10 ms", std::nullopt},
                                           WindowText{"0:10min", std::nullopt}, WindowText{"0-10ms", std::nullopt},
                                           WindowText{":10ms", std::nullopt}, WindowText{"0:", std::nullopt}));

// Arguments that must be refused, with the exact message of the ReportError expected for them.
struct Fault {
    std::vector<std::string> arguments;
    std::string message;
};

class Faults : public ::testing::TestWithParam<Fault> {};

// parse must throw ReportError. A normal return fails the test, and any other exception type
// escapes and fails it as well.
TEST_P(Faults, AreReportedWithWhatIsWrong) {
    try {
        ReportCommandLine::parse(GetParam().arguments);
        FAIL() << "no error";
    } catch (const ReportError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// Messages quote the offending token in brackets. With only a.html given, the report name derived
// from it is a.html itself, so it is refused just as an explicit -o equal to the database is.
INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        Fault{{"-o", "r.html"}, "no results database given"},
        Fault{{"a.db", "b.db"}, "more than one results database given [b.db]"},
        Fault{{"a.db", "--windows", "0:1"}, "unknown option [--windows]"},
        Fault{{"a.db", "-o"}, "option [-o] requires a value"},
        Fault{{"a.db", "-o", "x.html", "-o", "y.html"}, "option [-o] is given twice"},
        Fault{{"a.db", "--run", "1", "--run", "2"}, "option [--run] is given twice"},
        Fault{{"a.db", "--run", "0"}, "--run must be a run number >= 1, not [0]"},
        Fault{{"a.db", "--run", "two"}, "--run must be a run number >= 1, not [two]"},
        Fault{{"a.db", "--max-jobs", "0"}, "--max-jobs must be a number >= 1, not [0]"},
        Fault{{"a.db", "--window", "5ms"},
              "--window must be FROM:TO with 0 <= FROM < TO, in seconds or with a unit (s, ms, us, ns), not [5ms]"},
        Fault{{"a.html"}, "the report would overwrite the results database"},
        Fault{{"a.db", "-o", "a.db"}, "the report would overwrite the results database"}));

}  // namespace
}  // namespace netsim::report::test
