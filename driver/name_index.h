// Hash index from a name to the number of its first record, looked up
// without building a string for each query; and the word-wise comparison and
// hash of short names for the look-ups made once per entity.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace tarnex {

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using NameIndex = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;

// Names of up to this many characters are compared and hashed by words.
constexpr std::size_t kShortName = 16;

// Every character of a name of 1 to kShortName characters, in two words: two
// overlapping loads of 8 or of 4 bytes from both ends, or single bytes for
// fewer than 4. Two names of the same length are equal when their words are.
// At compile time the same words are built byte by byte.
struct NameWords {
    uint64_t first = 0;
    uint64_t last = 0;
    bool operator==(const NameWords&) const = default;
};

template <typename Word>
constexpr Word load_word(const char* p) {
    if (std::is_constant_evaluated()) {
        std::array<char, sizeof(Word)> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = p[i];
        return std::bit_cast<Word>(bytes);
    }
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

constexpr NameWords name_words(std::string_view name) {
    const char* p = name.data();
    const std::size_t n = name.size();
    NameWords words;
    if (n >= 8) {
        words.first = load_word<uint64_t>(p);
        words.last = load_word<uint64_t>(p + n - 8);
    } else if (n >= 4) {
        words.first = load_word<uint32_t>(p);
        words.last = load_word<uint32_t>(p + n - 4);
    } else if (n > 0) {
        words.first = static_cast<unsigned char>(p[0]) | uint64_t{static_cast<unsigned char>(p[n / 2])} << 8;
        words.last = static_cast<unsigned char>(p[n - 1]);
    }
    return words;
}

// a == b, without a call for short names.
inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > kShortName) return a == b;
    return name_words(a) == name_words(b);
}

// A hash of a short name from its words and length: the words meet in the
// high bits of a product, which two folds and a product spread over all.
constexpr uint64_t short_name_hash(const NameWords& words, std::size_t length) {
    uint64_t x = (words.first * 0x9E3779B97F4A7C15ULL) ^ words.last ^ length;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    return x ^ (x >> 33);
}

inline uint64_t name_hash(std::string_view name) {
    if (name.size() > kShortName) return std::hash<std::string_view>{}(name);
    return short_name_hash(name_words(name), name.size());
}

}  // namespace tarnex
