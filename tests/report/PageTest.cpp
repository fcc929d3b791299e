// The page around the data: JSON that no name can break out of, the inlined script and
// library, and names in a reader's order.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "TempDir.h"
#include "gtest/gtest.h"
#include "report/HtmlReport.h"
#include "report/JsonWriter.h"
#include "report/NaturalOrder.h"
#include "report/ReportAssets.h"
#include "report/ReportError.h"

namespace netsim::report::test {
namespace {

TEST(JsonWriter, WritesNestedValuesWithCommasAndEscapes) {
    JsonWriter json;
    json.beginObject();
    json.key("name").value("a \"quoted\" \\ name\nwith\ttabs\x01");
    json.key("markup").value("</script><!-- & >");
    // The largest uint64_t, 18446744073709551615, is written digit for digit.
    json.key("numbers").beginArray().value(int64_t{-3}).value(uint64_t{18446744073709551615u}).value(0.1).endArray();
    json.key("empty").beginArray().endArray();
    json.key("object").beginObject().key("flag").value(true).key("none").null().endObject();
    json.endObject();

    EXPECT_EQ(json.text(),
              "{\"name\":\"a \\\"quoted\\\" \\\\ name\\nwith\\ttabs\\u0001\","
              "\"markup\":\"\\u003c/script\\u003e\\u003c!-- \\u0026 \\u003e\","
              "\"numbers\":[-3,18446744073709551615,0.1],\"empty\":[],\"object\":{\"flag\":true,\"none\":null}}");
}

TEST(JsonWriter, NumbersReadBackExactlyAndRoundedTimesLoseTheirNoise) {
    JsonWriter json;
    json.beginArray();
    // A plain value keeps the shortest text that reads back to the same double. Rounding to 3
    // decimals turns the product 4000.9999999999995 into 4001 and 12.763999999999831 into 12.764.
    json.value(4.0009999999999995e-06).rounded(4.0009999999999995e-06 * 1e9, 3).rounded(12.763999999999831, 3);
    // JSON has no infinity or NaN, so both come out as null.
    json.value(std::numeric_limits<double>::infinity()).value(std::numeric_limits<double>::quiet_NaN());
    // Rounding 1e300 still writes 1e+300, and 1e-300 keeps its exponent.
    json.rounded(1e300, 3).value(1e-300);
    json.endArray();
    EXPECT_EQ(json.text(), "[4.0009999999999995e-06,4001,12.764,null,null,1e+300,1e-300]");
}

TEST(NaturalOrder, NumbersInNamesCompareByValue) {
    std::vector<std::string> names = {"H10.CPU", "H2.P1", "SW1.P10", "H2.CPU", "SW1.P9", "H02.CPU", "SW1", "h1", "H1"};
    // Digits compare by value, so H2 comes before H10. SW1 precedes its longer names, and h1 sorts
    // after every upper-case name because 'h' follows 'H' as a byte.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    // Equal numbers: the one written with fewer leading zeros first, so the order is strict.
    EXPECT_EQ(names, (std::vector<std::string>{"H1", "H2.CPU", "H2.P1", "H02.CPU", "H10.CPU", "SW1", "SW1.P9",
                                               "SW1.P10", "h1"}));
    EXPECT_FALSE(naturalLess("A7", "A7"));
    // Digit runs beyond the range of 64-bit integers still compare by value, shorter run first.
    EXPECT_TRUE(naturalLess("A99999999999999999999999", "A100000000000000000000000"));
}

TEST(Page, CarriesItsScriptTheLibraryAndTheDataInline) {
    const std::string_view before = ReportAssets::pageBeforeData();
    const std::string_view after = ReportAssets::pageAfterData();

    EXPECT_TRUE(before.starts_with("<!DOCTYPE html>"));
    EXPECT_TRUE(before.ends_with("<script type=\"application/json\" id=\"report-data\">"));
    EXPECT_TRUE(after.starts_with("</script>"));
    EXPECT_NE(before.find("echarts"), std::string_view::npos);
    EXPECT_NE(after.find("netsimReport"), std::string_view::npos);
    // Nothing is fetched when the page opens.
    for (std::string_view part : {before, after}) {
        EXPECT_EQ(part.find("<script src"), std::string_view::npos);
        EXPECT_EQ(part.find("<link"), std::string_view::npos);
        // No '<!--netsim:' marker is left in either half.
        EXPECT_EQ(part.find("<!--netsim:"), std::string_view::npos);
    }
}

TEST(Page, NamesFromTheDatabaseCannotEndTheDataElement) {
    netsim::test::TempDir directory;
    ReportData data;
    data.topologyFile = "</script><script>alert(1)</script>";
    data.trace.resources = {"X</SCRIPT>"};
    const std::string file = directory.file("report.html");

    HtmlReport::write(data, file);

    std::ifstream in(file);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t data_start = page.find("id=\"report-data\">");
    ASSERT_NE(data_start, std::string::npos);
    const std::size_t data_end = page.find("</script>", data_start);
    const std::string json = page.substr(data_start, data_end - data_start);
    EXPECT_NE(json.find("\"topologyFile\":\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)"), std::string::npos);
    // The substring starts at 'id=', so a search from position 1 covers all of the JSON: no '<'
    // may appear anywhere in it.
    EXPECT_EQ(json.find('<', 1), std::string::npos);
    // The page is exactly the two halves and the data, with nothing added between them.
    EXPECT_EQ(page.size(), ReportAssets::pageBeforeData().size() + HtmlReport::dataJson(data).size() +
                               ReportAssets::pageAfterData().size());
}

TEST(Page, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
    netsim::test::TempDir directory;
    // The directory 'missing' is never created, so the file cannot be opened.
    const std::string file = directory.file("missing/report.html");
    try {
        HtmlReport::write(ReportData{}, file);
        FAIL() << "no error";
    } catch (const ReportError& error) {
        EXPECT_EQ(std::string(error.what()), "the report [" + file + "] could not be written");
    }
    // A failed write leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace netsim::report::test
