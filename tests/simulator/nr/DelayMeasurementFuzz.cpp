#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Exception.h"
#include "simulator/nr/DelayMeasurement.h"

// libFuzzer entry: the input is read as a delay measurement file. Either it is refused with
// the engine's exception, or every delay it yields is one a transfer can take. Any other
// exception escapes and is reported as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        netsim::DelayMeasurement delays =
            netsim::DelayMeasurement::parse("fuzz", std::string_view(reinterpret_cast<const char*>(data), size));
        if (delays.delays().empty() || delays.timestamps().size() != delays.delays().size()) std::abort();
        for (double delay : delays.delays())
            if (!std::isfinite(delay) || delay < 0.0) std::abort();
    } catch (const netsim::Exception& e) {
        if (e.message().empty() || e.function().empty()) std::abort();
    }
    return 0;
}
