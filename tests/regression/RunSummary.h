#pragma once

#include <string>

namespace netsim::test {

// A compact text of what a run wrote into its results database, one line per item:
//   timer|<name>|<samples>|<min>|<mean>|<max>          latencies in ms
//   resource|<name>|<jobs>|<utilisation %>
//   port|<resource>|<flow>|<bits>|<frames>
//   drops|<resource>|<flow>|<reason>|<count>
//   buffer|<name>|<capacity bits>|<peak %>|<dropped>|<passed>
// Lines are sorted so that the text does not depend on the order rows were written.
std::string summarizeRun(const std::string& database);

// Compares two summaries line by line: texts exactly, numbers within the tolerance. Returns
// an empty text when they agree, else the first difference.
std::string compareSummaries(const std::string& expected, const std::string& actual, double tolerance);

}  // namespace netsim::test
