#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netsim::report {

// Writes JSON text as it goes, for data too large to build as a tree first. The text is
// meant to sit inside an HTML script element: '<', '>' and '&' in strings are written as
// escapes, so that no text from the database can end the element or start markup.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    JsonWriter& value(uint64_t number);
    JsonWriter& value(int number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(uint32_t number) { return value(static_cast<uint64_t>(number)); }
    // The shortest text that reads back as the same double; null when not finite, which
    // JSON cannot carry.
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // The number rounded to the given decimals first, which keeps simulated times free of
    // their binary noise (4.0009999999999995e-06 becomes 4.001e-06).
    JsonWriter& rounded(double number, int decimals);

    template <typename Number>
    JsonWriter& array(const std::vector<Number>& numbers) {
        beginArray();
        for (const Number& number : numbers) value(number);
        return endArray();
    }
    JsonWriter& roundedArray(const std::vector<double>& numbers, int decimals);

    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    void separate();
    template <typename Integer>
    JsonWriter& integer(Integer number);

    std::string text_;
    // One entry per open object or array: whether it holds nothing yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

}  // namespace netsim::report
