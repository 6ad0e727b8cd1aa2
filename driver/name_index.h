// Hash index from a name to the number of its first record, looked up
// without building a string for each query.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnex {

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using NameIndex = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;

}  // namespace tarnex
