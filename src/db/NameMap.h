#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace netsim {

// Hashes a name the same way whether it comes as a string or a view of one, so a map keyed by
// names is searched with a view and builds no string for a lookup.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// A hashed map from names, searched with any text that views as a string.
template <typename Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

}  // namespace netsim
