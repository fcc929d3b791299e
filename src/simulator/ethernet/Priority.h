#pragma once

#include <cstdint>
#include <string>

#include "common/Exception.h"

namespace netsim {

// A priority of N bits: 8 levels for Ethernet, 64 for IPv4 DSCP, 2^29 for bus identifiers.
// A value at or above the number of levels is refused where it is set.
template <unsigned N>
class Priority {
public:
    static constexpr uint32_t kLevels = 1u << N;
    static constexpr uint32_t kUnset = static_cast<uint32_t>(-1);

    Priority() = default;
    explicit Priority(uint32_t value) { set(value); }

    static void validate(uint64_t value) {
        if (value >= kLevels) {
            static const std::string function = "Priority<" + std::to_string(N) + ">::validate";
            throw Exception::withText("simulator/Priority", function.c_str(), 0,
                                      "Priority out of bound: the priority " + std::to_string(value) +
                                          " is larger or equal to the number of available priority levels, "
                                          "which is " +
                                          std::to_string(kLevels));
        }
    }
    void set(uint64_t value) {
        validate(value);
        value_ = static_cast<uint32_t>(value);
    }
    bool isSet() const { return value_ != kUnset; }
    uint32_t value() const { return value_; }

    uint8_t getValueAsUInteger3() const
        requires(N == 3)
    {
        // An unset priority (all ones) lands here too: it has no 3-bit form.
        if (value_ >= 8)
            throw Exception("simulator/Priority", "Priority<3>::getValueAsUInteger3", 0,
                            "Unable to store the priority value %u in a 3 bit unsigned integer", value_);
        return static_cast<uint8_t>(value_);
    }

    friend bool operator==(const Priority&, const Priority&) = default;
    friend bool operator<(const Priority& a, const Priority& b) { return a.value_ < b.value_; }

private:
    uint32_t value_ = kUnset;
};

}  // namespace netsim
