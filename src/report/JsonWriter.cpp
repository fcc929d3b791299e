/*
 * Builds JSON text by appending each token to one growing string in the order the caller issues
 * it. Before each value or opening bracket, separate() decides whether a comma is due. It does
 * this from a stack with one "still empty" flag per open object or array, plus a flag that key()
 * sets. Callers must pair every begin with its end and follow each key with exactly one value.
 */
#include "report/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace netsim::report {

// Example: beginArray, value(1), value(2) gives "[1,2]". The first value finds the array's flag
// still true, so it writes no comma and only clears the flag; the second finds it false and writes
// one. A value right after key() returns early, because key() already separated the name.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) text_ += ',';
        empty_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    text_ += '{';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    text_ += '}';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    text_ += '[';
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    text_ += ']';
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    value(name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    static constexpr char kHex[] = "0123456789abcdef";
    text_ += '"';
    for (char c : text) {
        // The switch tests c, but the control-character check uses byte. A UTF-8 byte above 0x7F
        // is negative as a signed char and would otherwise be escaped; such bytes are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            case '\t': text_ += "\\t"; break;
            case '<':
            case '>':
            case '&':
                text_ += "\\u00";
                text_ += kHex[byte >> 4];
                text_ += kHex[byte & 0xF];
                break;
            default:
                if (byte < 0x20) {
                    text_ += "\\u00";
                    text_ += kHex[byte >> 4];
                    text_ += kHex[byte & 0xF];
                } else {
                    text_ += c;
                }
        }
    }
    text_ += '"';
    return *this;
}

template <typename Integer>
JsonWriter& JsonWriter::integer(Integer number) {
    separate();
    // 24 chars hold any int64_t or uint64_t in decimal, which needs at most 20 chars with the
    // sign.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    text_.append(digits, end);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) { return integer(number); }

JsonWriter& JsonWriter::value(uint64_t number) { return integer(number); }

JsonWriter& JsonWriter::value(double number) {
    if (!std::isfinite(number)) return null();
    separate();
    char digits[32];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    text_.append(digits, end);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    text_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    text_ += "null";
    return *this;
}

JsonWriter& JsonWriter::rounded(double number, int decimals) {
    // Example: rounded(4.0009999999999995e-06, 9) scales to 4000.9999999999995, rounds to 4001 and
    // writes 4001 / 1e9 = 4.001e-06. If the product overflows, scaled is infinite and the number
    // is written unrounded.
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::round(number * scale);
    // Numbers too large to scale keep all their digits.
    return value(std::isfinite(scaled) && std::abs(scaled) < 9e15 ? scaled / scale : number);
}

JsonWriter& JsonWriter::roundedArray(const std::vector<double>& numbers, int decimals) {
    beginArray();
    for (double number : numbers) rounded(number, decimals);
    return endArray();
}

}  // namespace netsim::report
