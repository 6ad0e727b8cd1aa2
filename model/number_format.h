// Fast appends of the printf conversions the TX3 format uses, byte for byte
// the same as snprintf with that conversion.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace tarnex {

// "%20.6lE"
void append_e20_6(std::string& out, double value);

// The fields written at `p`, which must have room for kMaxField characters;
// they return the end of what they wrote. put_int is "%<width>ld"
// (right-aligned in at least `width` characters, `width` at most 24),
// put_e20_6 is "%20.6lE".
inline constexpr int kMaxField = 32;
char* put_int(char* p, int64_t value, int width);
char* put_e20_6(char* p, double value);
// The three fields of put_e20_6 for x, y and z, one after another.
char* put_three_e20_6(char* p, double x, double y, double z);
// Two decimal digits of every number below 100.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// " %3d" of 0 to 999, four characters each.
inline constexpr auto kSpaceAndThreeWide = [] {
    std::array<char, 4 * 1000> table{};
    for (int v = 0; v < 1000; ++v) {
        char* t = table.data() + 4 * v;
        t[0] = ' ';
        t[1] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
        t[2] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
        t[3] = static_cast<char>('0' + v % 10);
    }
    return table;
}();

// "%<width>d" of a 16-bit value, `width` at most 16: the same as put_int, and
// cheaper. It may write blanks up to 16 characters past `p`. Inline for the
// common fields, whose width the caller fixes; put_int16_by_digits for any.
char* put_int16_by_digits(char* p, int16_t value, int width);
inline char* put_int16(char* p, int16_t value, int width) {
    // A value of 0 to 32767 in a field of 6 to 16: blanks, then " %3d" of the
    // value, or of its hundreds followed by its last two digits.
    if (value >= 0 && width >= 6 && width <= 16) {
        const auto magnitude = static_cast<uint32_t>(value);
        if (width <= 8)
            std::memcpy(p, "        ", 8);
        else
            std::memcpy(p, "                ", 16);
        if (magnitude < 1000) {
            std::memcpy(p + width - 4, kSpaceAndThreeWide.data() + 4 * magnitude, 4);
        } else {
            const uint32_t hundreds = magnitude / 100;
            std::memcpy(p + width - 6, kSpaceAndThreeWide.data() + 4 * hundreds, 4);
            std::memcpy(p + width - 2, kDigitPairs + 2 * (magnitude - 100 * hundreds), 2);
        }
        return p + width;
    }
    return put_int16_by_digits(p, value, width);
}

// "%10.5lf"
void append_f10_5(std::string& out, double value);
// "%10.5lf" of a value below 2^33 in magnitude, at most 17 characters, at `p`
// with room for kMaxField; it may write blanks up to 16 characters past `p`.
// Nothing, and nullptr, for any other value.
char* put_f10_5(char* p, double value);

// put_e20_6 with the fields of the values formed lately kept by their bits:
// coordinates repeat (grid values, shared corners, one height), and copying a
// kept field costs a fraction of forming it. The bits of a value decide its
// field, so any value may be kept, -0.0, NaNs and infinities included. Each
// bit pattern has one place; a value put there replaces the one before.
class E20Memo {
public:
    // Makes the places, each holding 0.0, on the first call; put() needs them.
    void make_ready() {
        if (!entries_) make_entries();
    }
    // As put_e20_6; it may write up to 4 characters past the field.
    char* put(char* p, double value) {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        Entry& entry = entries_[(bits * 0x9e3779b97f4a7c15) >> (64 - kIndexBits)];
        if (entry.bits != bits) return put_and_keep(p, value, entry);
        std::memcpy(p, entry.field, 24);
        return p + 20;
    }
    // The values put that were not kept, since the last call.
    std::size_t take_misses() { return std::exchange(misses_, 0); }

private:
    static constexpr int kIndexBits = 10;
    struct Entry {
        char field[24];
        uint64_t bits;
    };
    void make_entries();
    char* put_and_keep(char* p, double value, Entry& entry);
    std::unique_ptr<Entry[]> entries_;
    std::size_t misses_ = 0;
};

}  // namespace tarnex
