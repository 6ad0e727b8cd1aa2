// Conversion of the leading number of a text, as the C library's formatted
// input converts it: leading white space skipped, anything after the number
// ignored, "no number" when the text does not begin with one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "driver/numerals.h"

namespace tarnex {

// Both are kept out of line: the conversions of a record's field below
// inline only their word path.

// "%ld": a decimal integer; a value beyond the range of int64 saturates as
// the C library saturates it. False, `value` untouched, when there is none.
[[gnu::noinline]] bool scan_long(std::string_view text, int64_t& value);

// "%lf": a real in every form the C library takes (decimal, exponent,
// hexadecimal, "inf", "infinity", "nan"). `text` must be followed by a NUL
// byte in memory (it is handed to the C library for the rarer forms).
// False, `value` untouched, when there is none.
[[gnu::noinline]] bool scan_double(std::string_view text, double& value);

inline std::optional<int64_t> scan_long(std::string_view text) {
    int64_t v;
    return scan_long(text, v) ? std::optional<int64_t>(v) : std::nullopt;
}
inline std::optional<double> scan_double(std::string_view text) {
    double v;
    return scan_double(text, v) ? std::optional<double>(v) : std::nullopt;
}

// The same two conversions for a text at the start of a field of at least
// kFieldReach readable bytes (a group record's text); no byte after the text
// counts. The usual numbers, "[-]digits[.digits]" of at most 16 characters
// after the sign, are converted here a word at a time: their digits form an
// integer of at most 53 bits with at most 15 after the point, so one
// correctly rounded division gives the value exactly as the C library rounds
// it ("-0" and "-0.0" included). An integer of at most 8 digits is converted
// the same way. Any other text goes through scan_double / scan_long.
inline constexpr std::size_t kFieldReach = 17;

namespace number_words {

// Eight characters as a word, the first in the lowest byte.
inline uint64_t load(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline constexpr uint64_t kZeros = 0x3030303030303030ULL;

// The bytes of a word of character values (each character XOR '0') that are
// no digit, each marked in its high nibble; a digit's value, 0 to 9, leaves
// its byte unmarked. A carry from one byte can mark only bytes above a byte
// that is marked itself, so the lowest mark is always exact.
inline uint64_t non_digits(uint64_t values) {
    return (values | (values + 0x0606060606060606ULL)) & 0xF0F0F0F0F0F0F0F0ULL;
}

// The value of eight digit values, the first the most significant: the
// pairs, then the fours, then the eight, each step one multiplication.
inline uint64_t eight_digits(uint64_t values) {
    values = (values * (10 * 256 + 1)) >> 8;
    values = ((values & 0x00FF00FF00FF00FFULL) * (100 * 65536 + 1)) >> 16;
    return ((values & 0x0000FFFF0000FFFFULL) * (10000 * (1ULL << 32) + 1)) >> 32;
}

// The point at byte b of a word of digit values, the digits before it in
// the bytes below: the moved bytes are bytes 1 to b, which take the bytes below
// them, the staying bytes those after b; byte 0 is left a leading zero digit.
inline constexpr uint64_t kMovedBytes[8] = {0,
                                            0xFFULL << 8,
                                            0xFFFFULL << 8,
                                            0xFFFFFFULL << 8,
                                            0xFFFFFFFFULL << 8,
                                            0xFFFFFFFFFFULL << 8,
                                            0xFFFFFFFFFFFFULL << 8,
                                            0xFFFFFFFFFFFFFFULL << 8};
inline constexpr uint64_t kStayingBytes[8] = {~0ULL << 8,  ~0ULL << 16, ~0ULL << 24, ~0ULL << 32,
                                              ~0ULL << 40, ~0ULL << 48, ~0ULL << 56, 0};

// Drops the point from `values` when `marks` (its non_digits) marks one byte
// alone and that byte is a point; `point` is then its byte. False otherwise.
inline bool drop_point(uint64_t& values, uint64_t marks, unsigned& point) {
    const auto bit = static_cast<unsigned>(std::countr_zero(marks)) & ~7U;
    constexpr uint64_t kPointValue = '.' ^ 0x30;
    if (marks != uint64_t{0x30} << bit || ((values >> bit) & 0xFF) != kPointValue) return false;
    point = bit / 8;
    values = ((values << 8) & kMovedBytes[point]) | (values & kStayingBytes[point]);
    return true;
}

// The value mantissa / 10^after_point with the sign.
inline double signed_quotient(uint64_t mantissa, unsigned after_point, bool negative) {
    const double v = static_cast<double>(mantissa) / kPow10[after_point];
    return negative ? -v : v;
}

// The numbers of 9 to 16 characters after the sign, as scan_double_in_field
// converts them (`negative` when the text begins with '-').
[[gnu::always_inline]] inline bool sixteen_characters(const char* text, std::size_t length, bool negative,
                                                      double& value) {
    const char* const q = text + (negative ? 1 : 0);
    const std::size_t m = length - (negative ? 1 : 0);
    if (m - 9 < 8) {
        // The characters as digit values aligned to the end of 16 bytes: z0
        // the first 8, z1 the last 8.
        uint64_t z0 = (load(q) ^ kZeros) << (8 * (16 - m));
        uint64_t z1 = load(q + m - 8) ^ kZeros;
        const uint64_t marks0 = non_digits(z0), marks1 = non_digits(z1);
        unsigned after_point = 0;
        if ((marks0 | marks1) != 0) {
            unsigned point;
            if (marks1 == 0 && drop_point(z0, marks0, point)) {
                after_point = 15 - point;
            } else if (marks0 == 0 && drop_point(z1, marks1, point)) {
                z1 |= z0 >> 56;
                z0 <<= 8;
                after_point = 7 - point;
            } else {
                return scan_double(std::string_view(text, length), value);
            }
        }
        const uint64_t mantissa = eight_digits(z0) * 100000000 + eight_digits(z1);
        if (mantissa <= (uint64_t{1} << 53)) {
            value = signed_quotient(mantissa, after_point, negative);
            return true;
        }
    }
    return scan_double(std::string_view(text, length), value);
}

}  // namespace number_words

[[gnu::always_inline]] inline bool scan_double_in_field(const char* text, std::size_t length, double& value) {
    using namespace number_words;
    // The words hold the first character in their lowest byte.
    if constexpr (std::endian::native != std::endian::little) return scan_double(std::string_view(text, length), value);
    const bool negative = text[0] == '-';
    const char* const q = text + (negative ? 1 : 0);
    const std::size_t m = length - (negative ? 1 : 0);  // characters after the sign
    if (m - 1 < 8) {
        const uint64_t values = load(q) ^ kZeros;
        if (m >= 3 && q[m - 2] == '.') {
            // "digits.digit", the commonest coordinate: the digits before the
            // point in the high bytes but one, the last digit in the highest.
            const uint64_t last = static_cast<unsigned char>(q[m - 1]) ^ 0x30U;
            const uint64_t z = ((values << (8 * (10 - m))) >> 8) | (last << 56);
            if (non_digits(z) != 0) return scan_double(std::string_view(text, length), value);
            value = signed_quotient(eight_digits(z), 1, negative);
            return true;
        }
        // The characters as digit values in the high bytes of a word, zero
        // digits below them.
        uint64_t z = values << (8 * (8 - m));
        const uint64_t marks = non_digits(z);
        unsigned after_point = 0;
        if (marks != 0) {
            unsigned point;
            if (m < 2 || !drop_point(z, marks, point)) return scan_double(std::string_view(text, length), value);
            after_point = 7 - point;
        }
        value = signed_quotient(eight_digits(z), after_point, negative);
        return true;
    }
    return sixteen_characters(text, length, negative, value);
}

[[gnu::always_inline]] inline bool scan_long_in_field(const char* text, std::size_t length, int64_t& value) {
    using namespace number_words;
    if constexpr (std::endian::native != std::endian::little) return scan_long(std::string_view(text, length), value);
    const bool negative = text[0] == '-';
    const char* const q = text + (negative ? 1 : 0);
    const std::size_t m = length - (negative ? 1 : 0);
    // "[-]digits" of at most 8 digits, then the end of the text or any
    // character that is no digit (which ends the number).
    const uint64_t values = load(q) ^ kZeros;
    const auto run = static_cast<std::size_t>(std::countr_zero(non_digits(values))) / 8;
    const std::size_t digits = run < m ? run : m;
    if (digits != 0 && (digits < 8 || m == 8)) {
        const auto v = static_cast<int64_t>(eight_digits(values << (8 * (8 - digits))));
        value = negative ? -v : v;
        return true;
    }
    return scan_long(std::string_view(text, length), value);
}

}  // namespace tarnex
