#pragma once

#include <stdexcept>

namespace netsim::report {

// A results database that cannot be read, a report that cannot be written, or a request the
// report cannot carry out. The text is whole: it names the file and says what went wrong.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace netsim::report
