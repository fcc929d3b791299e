/*
 * Converts MAC addresses to and from colon-separated hexadecimal text; parse writes its result
 * only after six octets and the end of the text are matched.
 */
#include "simulator/ethernet/MacAddress.h"

#include <cctype>
#include <cstdio>

namespace netsim {

bool MacAddress::parse(const std::string& text, MacAddress& address) {
    std::array<uint8_t, 6> octets{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ':') return false;
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // At most two digits per octet: "a:b:c:d:e:f" parses, while "abc:…" stops after "ab" and
        // fails because 'c' is not ':'.
        while (pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])) && digits < 2) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
            ++pos;
            ++digits;
        }
        if (digits == 0) return false;
        octets[i] = static_cast<uint8_t>(value);
    }
    // Anything after the sixth octet, such as a seventh group, fails.
    if (pos != text.size()) return false;
    address = MacAddress(octets);
    return true;
}

std::string MacAddress::toString() const {
    const std::array<uint8_t, 6> o = octets();
    // Seventeen characters plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", o[0], o[1], o[2], o[3], o[4], o[5]);
    return text;
}

}  // namespace netsim
