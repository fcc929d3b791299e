#pragma once

#include <string_view>

namespace netsim::report {

// The page of the report with its style, its script and the charting library inlined,
// generated at build time from the files in web/; the data goes between the two parts.
namespace ReportAssets {

std::string_view pageBeforeData();
std::string_view pageAfterData();

}  // namespace ReportAssets
}  // namespace netsim::report
