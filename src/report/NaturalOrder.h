#pragma once

#include <string_view>

namespace netsim::report {

// Names in the order a reader expects: runs of digits compare as numbers, so H2 comes before
// H10 and SW1.P9 before SW1.P10; everything else compares byte by byte.
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace netsim::report
