// Hash indexes from a name to the number of its first record, looked up
// without building a string for each query; and the word-wise comparison and
// hash of short names for the look-ups made once per entity.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Name to the number of its first record (never 0), by open addressing over
// a power of two of slots, at most half of them used. A slot holds the name's
// length and words, which tell a short name whole, or the hash of a long one,
// whose record then confirms it: a look-up reads one slot, seldom two, and no
// record of a short name. The records are the owner's: `name_of(number)` gives
// the name of a record number, for a long name's check and for growing.
class FirstNameIndex {
public:
    // What a look-up compares, computed once for a name.
    struct Key {
        NameWords words;  // a short name's words; for a long one, its hash
        uint64_t hash = 0;
        uint32_t length = 0;
    };
    static Key key_of(std::string_view name) {
        Key key;
        key.length = static_cast<uint32_t>(name.size());
        if (name.size() <= kShortName) {
            key.words = name_words(name);
            key.hash = short_name_hash(key.words, name.size());
        } else {
            key.hash = name_hash(name);
            key.words = NameWords{key.hash, 0};
        }
        return key;
    }

    // Starts loading the slot where the look-up of `key` begins, for a
    // caller that has other work to do before it looks the name up.
    void prefetch(const Key& key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[key.hash & (slots_.size() - 1)]);
    }

    // The number of the first record of `name` (of key `key`), 0 when none.
    template <typename NameOf>
    int32_t find(std::string_view name, const Key& key, NameOf name_of) const {
        if (slots_.empty()) return 0;
        return slot_for(name, key, name_of).number;
    }
    template <typename NameOf>
    int32_t find(std::string_view name, NameOf name_of) const {
        return find(name, key_of(name), name_of);
    }
    // find() for a short name, by its key alone: its slot tells it whole,
    // so no record's name is asked for.
    int32_t find_short(const Key& key) const {
        if (slots_.empty()) return 0;
        return slot_for({}, key, [](int32_t) { return std::string_view(); }).number;
    }

    // Enters `number` as the first record of `name` unless a record holds
    // that name already.
    template <typename NameOf>
    void enter_first(std::string_view name, int32_t number, NameOf name_of) {
        if (2 * (used_ + 1) > slots_.size()) grow(name_of);
        const Key key = key_of(name);
        Slot& slot = slot_for(name, key, name_of);
        if (slot.number != 0) return;
        slot = Slot{key.words, key.length, number};
        ++used_;
    }

private:
    struct Slot {
        NameWords words;
        uint32_t length = 0;
        int32_t number = 0;  // 0: an empty slot
    };

    // The slot that holds the name of key `key` (`name`, read only when it
    // is long), or the empty one where it would go.
    template <typename NameOf>
    const Slot& slot_for(std::string_view name, const Key& key, NameOf name_of) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.number == 0) return slot;
            if (slot.length == key.length && slot.words == key.words &&
                (key.length <= kShortName || name_of(slot.number) == name))
                return slot;
        }
    }
    template <typename NameOf>
    Slot& slot_for(std::string_view name, const Key& key, NameOf name_of) {
        return const_cast<Slot&>(std::as_const(*this).slot_for(name, key, name_of));
    }

    // Twice the slots (at least 16), every name entered again.
    template <typename NameOf>
    void grow(NameOf name_of) {
        std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& entered : old) {
            if (entered.number == 0) continue;
            std::size_t i = key_of(name_of(entered.number)).hash & mask;
            while (slots_[i].number != 0) i = (i + 1) & mask;
            slots_[i] = entered;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace tarnex
