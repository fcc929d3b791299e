#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/Exception.h"
#include "simulator/timesync/PtpMessage.h"

// What must hold for any payload, shared by the mutation test and the libFuzzer target: the
// decoder either refuses it with the engine's Exception or yields a message as long as the
// payload whose encoding gives back every field it read. The correctionField travels through
// seconds as a double, so it comes back exact only within the double's 53 bits.
namespace netsim::test {

inline void exercisePtpDecode(std::span<const uint8_t> octets) {
    PtpMessage message;
    try {
        message = PtpMessage::decode(octets);
    } catch (const Exception& e) {
        if (e.message().empty() || e.function().empty()) std::abort();
        return;
    }
    if (message.sizeInOctets() != octets.size()) std::abort();
    std::vector<uint8_t> encoded = message.octets();
    if (encoded.size() != octets.size()) std::abort();
    const std::size_t read = octets.size() - message.unreadOctets();
    for (std::size_t i = 0; i < read; ++i)
        if ((i < 8 || i >= 16) && encoded[i] != octets[i]) std::abort();
    for (std::size_t i = read; i < encoded.size(); ++i)
        if (encoded[i] != 0) std::abort();
    auto correction = [](std::span<const uint8_t> bytes) {
        uint64_t value = 0;
        for (std::size_t i = 8; i < 16; ++i) value = value << 8 | bytes[i];
        return static_cast<double>(static_cast<int64_t>(value));
    };
    const double sent = correction(octets);
    if (std::abs(correction(encoded) - sent) > std::abs(sent) * 0x1p-50 + 1.0) std::abort();
}

}  // namespace netsim::test
