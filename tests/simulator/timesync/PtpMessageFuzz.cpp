#include <cstddef>
#include <cstdint>
#include <span>

#include "simulator/timesync/PtpDecodeExercise.h"

// libFuzzer entry: every input is a payload as a capture file could hold it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    netsim::test::exercisePtpDecode(std::span<const uint8_t>(data, size));
    return 0;
}
