// Conversion of the leading number of a text, as the C library's formatted
// input converts it: leading white space skipped, anything after the number
// ignored, "no number" when the text does not begin with one.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "driver/numerals.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// What the quick paths of scan_double_in_field below leave, in a field of
// kFieldReach bytes: "digits[.digits]" of 18 to 32 characters after the sign
// whose first character is no "0" goes to from_chars directly, which rounds
// every decimal correctly as the C library does; any other text to
// scan_double.
[[gnu::noinline]] bool scan_double_in_field_slowly(const char* text, std::size_t length, double& value);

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
// after the sign and at most 15 digits, are converted here in one vector (a
// word at a time without SSE2): their digits form an integer below 10^15, so
// one correctly rounded division gives the value exactly as the C library
// rounds it ("-0" and "-0.0" included). Any other text goes through
// scan_double_in_field_slowly / scan_long.
inline constexpr std::size_t kFieldReach = 33;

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

// The value of four digit values, the first the most significant.
inline uint64_t four_digits(uint32_t values) {
    const uint64_t pairs = ((uint64_t{values} * (10 * 256 + 1)) >> 8) & 0x00FF00FFU;
    return ((pairs * (100 * 65536 + 1)) >> 16) & 0xFFFFU;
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

// The integer as a real with the sign ("-0" is -0.0).
inline double signed_value(uint64_t integer, bool negative) {
    const auto v = static_cast<double>(integer);
    return negative ? -v : v;
}

// The value mantissa / 10^after_point with the sign.
inline double signed_quotient(uint64_t mantissa, unsigned after_point, bool negative) {
    const double v = static_cast<double>(mantissa) / kPow10[after_point];
    return negative ? -v : v;
}

// "digits.digit" of 3 to 8 characters `q` after the sign, its point before
// the last character, the commonest coordinate: the digits before the point
// in the high bytes of a word, the last digit apart. With a last digit of
// zero the value is the integer itself, without a division. False for any
// other text of that shape.
[[gnu::always_inline]] inline bool one_decimal(const char* q, std::size_t m, bool negative, double& value) {
    const uint64_t whole = (load(q) ^ kZeros) << (8 * (10 - m));
    const uint64_t last = static_cast<unsigned char>(q[m - 1]) ^ 0x30U;
    if (non_digits(whole) != 0 || last > 9) return false;
    const uint64_t integer = eight_digits(whole);
    value = last == 0 ? signed_value(integer, negative) : signed_quotient(integer * 10 + last, 1, negative);
    return true;
}

// "digits[.digits]" of 1 to 8 characters `q` after the sign, in one word:
// the characters as digit values in its high bytes, zero digits below them.
// False for any other text.
[[gnu::always_inline]] inline bool eight_characters(const char* q, std::size_t m, bool negative, double& value) {
    uint64_t z = (load(q) ^ kZeros) << (8 * (8 - m));
    const uint64_t marks = non_digits(z);
    if (marks == 0) {
        value = signed_value(eight_digits(z), negative);
        return true;
    }
    unsigned point;
    if (m < 2 || !drop_point(z, marks, point)) return false;
    value = signed_quotient(eight_digits(z), 7 - point, negative);
    return true;
}

// "digits[.digits]" of 9 to 16 characters `q` after the sign, in two words
// whose digits form an integer of at most 53 bits. False for any other text.
[[gnu::always_inline]] inline bool sixteen_characters(const char* q, std::size_t m, bool negative, double& value) {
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
            return false;
        }
    }
    const uint64_t mantissa = eight_digits(z0) * 100000000 + eight_digits(z1);
    if (mantissa > (uint64_t{1} << 53)) return false;
    value = signed_quotient(mantissa, after_point, negative);
    return true;
}

#if defined(__SSE2__) && defined(__x86_64__)
// Byte masks of 16 bytes: kKeptBytes[n] the bytes below n, kShiftedBytes[p]
// the bytes up to p.
struct alignas(16) ByteMask {
    uint8_t bytes[16];
};
inline constexpr auto kKeptBytes = [] {
    std::array<ByteMask, 17> t{};
    for (std::size_t n = 0; n <= 16; ++n)
        for (std::size_t k = 0; k < n; ++k) t[n].bytes[k] = 0xFF;
    return t;
}();
inline constexpr auto kShiftedBytes = [] {
    std::array<ByteMask, 16> t{};
    for (std::size_t p = 0; p < 16; ++p)
        for (std::size_t k = 0; k <= p; ++k) t[p].bytes[k] = 0xFF;
    return t;
}();

inline __m128i load_mask(const ByteMask& mask) { return _mm_load_si128(reinterpret_cast<const __m128i*>(mask.bytes)); }

// 10^(15 - point) for a point at byte `point` of vector_value's 16 bytes.
inline constexpr auto kScaleOfPoint = [] {
    std::array<double, 16> t{};
    for (std::size_t p = 0; p < 16; ++p) t[p] = kPow10[15 - p];
    return t;
}();

// The digit values of 16 characters less '0' (bytes after the text zero),
// the point at byte `point` (`point` the length when there is none, below
// 16): the bytes before the point moved up one over it (an integer as if its
// point followed it). The 16 digit values, the first a zero, give the
// digits' integer below 10^15, exact in a double; divided by the power of
// ten of the bytes after the point it is the value, correctly rounded as the
// C library rounds it.
[[gnu::always_inline]] inline double vector_value(__m128i text, std::size_t point, bool negative) {
    const __m128i shifted = load_mask(kShiftedBytes[point]);
    const __m128i digits =
        _mm_or_si128(_mm_and_si128(_mm_slli_si128(text, 1), shifted), _mm_andnot_si128(shifted, text));
    // Pairs, fours, eights. A 16-bit lane of digits a (low byte) and b
    // times 10 * 256 + 1 is a + 256 * (10a + b) modulo 2^16: the pair in its
    // high byte, since a is below 256 and 10a + b below 100.
    __m128i pair_factors = _mm_set1_epi16(10 * 256 + 1);
    asm("" : "+x"(pair_factors));  // one multiplication, not the four shifts and adds the compiler makes of it
    const __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(digits, pair_factors), 8);
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | (1 << 16)));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(10000 | (1 << 16)));
    // The two eights, below 10^7 and 10^8, as reals: the first times 10^8
    // plus the second is below 10^15, so both steps are exact.
    const __m128d halves = _mm_cvtepi32_pd(eights);
    const double mantissa = _mm_cvtsd_f64(halves) * 1e8 + _mm_cvtsd_f64(_mm_unpackhi_pd(halves, halves));
    const double v = mantissa / kScaleOfPoint[point];
    return negative ? -v : v;
}

// The m (1 to 16) characters at `q` less '0', zeros after them, and the bits
// of those characters that are no digit.
[[gnu::always_inline]] inline __m128i digit_values(const char* q, std::size_t m, unsigned& others) {
    const __m128i values =
        _mm_and_si128(_mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), _mm_set1_epi8('0')),
                      load_mask(kKeptBytes[m]));
    const __m128i beyond_nine = _mm_subs_epu8(values, _mm_set1_epi8(9));
    others = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(beyond_nine, _mm_setzero_si128()))) ^ 0xFFFFU;
    return values;
}

// The value of the digit values of m characters at `q` (from digit_values)
// when the one character that is no digit is a point and a digit is beside
// it. False otherwise.
[[gnu::always_inline]] inline bool value_with_point(const char* q, std::size_t m, __m128i values, unsigned others,
                                                    bool negative, double& value) {
    const auto point = static_cast<std::size_t>(std::countr_zero(others));
    if (m < 2 || others == 0 || (others & (others - 1)) != 0 || q[point] != '.') return false;
    value = vector_value(values, point, negative);
    return true;
}

// "digits.digits" of 2 to 16 characters `q` after the sign with one point,
// such as the coordinates of survey precision, 15 digits and the point: a
// text without a point is left to vector_decimal. False for any other text.
[[gnu::always_inline]] inline bool decimal_with_point(const char* q, std::size_t m, bool negative, double& value) {
    unsigned others;
    const __m128i values = digit_values(q, m, others);
    return value_with_point(q, m, values, others, negative, value);
}

// "digits[.digits]" of 1 to 16 characters `q` after the sign with at most 15
// digits, in one vector (see vector_value). False for any other text.
[[gnu::always_inline]] inline bool vector_decimal(const char* q, std::size_t m, bool negative, double& value) {
    unsigned others;
    const __m128i values = digit_values(q, m, others);
    if (others != 0) return value_with_point(q, m, values, others, negative, value);
    if (m == 16) return false;                  // sixteen digits may pass 2^53
    value = vector_value(values, m, negative);  // as if a point followed the digits
    return true;
}
#endif

// The usual number of at most 16 characters after the sign, on the quickest
// path for its shape. False when no quick path takes it.
[[gnu::always_inline]] inline bool quick_decimal(const char* q, std::size_t m, bool negative, double& value) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (m - 9 < 8) return vector_decimal(q, m, negative, value);
    if (m - 3 < 6 && q[m - 2] == '.') return one_decimal(q, m, negative, value);
    return m - 1 < 16 && vector_decimal(q, m, negative, value);
#else
    if (m - 3 < 6 && q[m - 2] == '.') return one_decimal(q, m, negative, value);
    if (m - 1 < 8) return eight_characters(q, m, negative, value);
    return m - 9 < 8 && sixteen_characters(q, m, negative, value);
#endif
}

}  // namespace number_words

[[gnu::always_inline]] inline bool scan_double_in_field(const char* text, std::size_t length, double& value) {
    using namespace number_words;
    // The words hold the first character in their lowest byte.
    if constexpr (std::endian::native != std::endian::little) return scan_double(std::string_view(text, length), value);
    const bool negative = text[0] == '-';
    const std::size_t sign = negative ? 1 : 0;
    if (quick_decimal(text + sign, length - sign, negative, value)) return true;
    return scan_double_in_field_slowly(text, length, value);
}

// scan_double_in_field out of line.
[[gnu::noinline]] bool scan_double_in_field_out_of_line(const char* text, std::size_t length, double& value);

// scan_double_in_field for a text longer than the memo takes, most often a
// survey's coordinate of 15 digits and a point (or 14, 13 when the last
// digits were zeros): a decimal with a point of up to 16 characters after
// the sign on a path of its own, one for every length so that no branch
// tells them apart, and any other text out of line, so that the path keeps
// every value in registers the call leaves free.
[[gnu::always_inline]] inline bool scan_long_text_in_field(const char* text, std::size_t length, double& value) {
#if defined(__SSE2__) && defined(__x86_64__)
    if constexpr (std::endian::native == std::endian::little) {
        const bool negative = text[0] == '-';
        const std::size_t m = length - negative;
        if (m - 2 < 15 && number_words::decimal_with_point(text + negative, m, negative, value)) return true;
    }
#endif
    return scan_double_in_field_out_of_line(text, length, value);
}

namespace number_words {

// "[-]digits" of at most 8 digits at the start of a field's text, then the
// end of the text or any character that is no digit (which ends the
// number): its value, below 10^8 in magnitude. False for any other text.
[[gnu::always_inline]] inline bool short_integer(const char* text, std::size_t length, int32_t& value) {
    const bool negative = text[0] == '-';
    const char* const q = text + (negative ? 1 : 0);
    const std::size_t m = length - (negative ? 1 : 0);
    const uint64_t values = load(q) ^ kZeros;
    const auto run = static_cast<std::size_t>(std::countr_zero(non_digits(values))) / 8;
    const std::size_t digits = run < m ? run : m;
    uint64_t v;
    if (digits - 1 < 4)
        v = four_digits(static_cast<uint32_t>(values) << (8 * (4 - digits)));
    else if (digits != 0 && (digits < 8 || m == 8))
        v = eight_digits(values << (8 * (8 - digits)));
    else
        return false;
    const auto magnitude = static_cast<int32_t>(v);
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace number_words

[[gnu::always_inline]] inline bool scan_long_in_field(const char* text, std::size_t length, int64_t& value) {
    using namespace number_words;
    if constexpr (std::endian::native != std::endian::little) return scan_long(std::string_view(text, length), value);
    if (int32_t v; short_integer(text, length, v)) {
        value = v;
        return true;
    }
    return scan_long(std::string_view(text, length), value);
}

// scan_long_in_field saturated to the range of int32, as a record keeps its
// integer: a short integer is in range as it is.
[[gnu::always_inline]] inline bool scan_int32_in_field(const char* text, std::size_t length, int32_t& value) {
    if constexpr (std::endian::native == std::endian::little)
        if (number_words::short_integer(text, length, value)) return true;
    int64_t v;
    if (!scan_long(std::string_view(text, length), v)) return false;
    value = static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return true;
}

// scan_double_in_field with the reals of the texts converted lately kept by
// their texts: grid drawings write the same short numbers ("0.0", "366.5")
// all the time, and a look-up costs a fraction of a conversion. A text of 1
// to kMaxText characters is keyed by its bytes in one word, zeros after them
// (no byte after it counts), and has one place; a text that holds a number
// replaces the one before there, with exactly the real that the conversion
// gave it. A text without a number is never kept, and is converted anew each
// time, so that it leaves the value untouched as the conversion does. Where
// texts rarely repeat the memo costs more than it saves: when fewer than one
// in three look-ups of a window are held, the texts are converted directly
// for a while, then the memo is tried again. Longer texts, such as a survey's
// coordinates of 15 digits, which hardly ever repeat, are converted directly.
class RealMemo {
public:
    // A key is a word whose top byte is zero: ~0 marks an empty place.
    static constexpr std::size_t kMaxText = 7;
    static constexpr int kIndexBits = 10;
    static constexpr uint32_t kWindow = 256;  // look-ups between two reviews
    static constexpr uint32_t kRest = 16384;  // conversions of short texts without the memo after a poor window

    RealMemo() { entries_.fill(Entry{~uint64_t{0}, 0.0}); }
    // The records of a reader point to its memo.
    RealMemo(const RealMemo&) = delete;
    RealMemo& operator=(const RealMemo&) = delete;

    // As scan_double_in_field (a field of at least kFieldReach readable bytes).
    [[gnu::always_inline]] bool convert(const char* text, std::size_t length, double& value) {
        if (length - 1 >= kMaxText) return scan_double_in_field(text, length, value);
        return look_up(text, length, value);
    }
    // convert() for a text of 1 to kMaxText characters. The look-up makes no
    // call but tail calls, so that it saves no registers.
    [[gnu::always_inline]] bool look_up(const char* text, std::size_t length, double& value) {
        if constexpr (std::endian::native != std::endian::little) return scan_double_in_field(text, length, value);
        if (length - 1 >= limit_) return convert_resting(text, length, value);
        const uint64_t key = key_of(text, length);
        const std::size_t at = place(key);
        if (--window_ == 0) [[unlikely]]
            return review_and_convert(text, length, value, at);
        const Entry& entry = entries_[at];
        if (entry.key != key) return convert_and_keep(text, length, value, at);
        value = entry.value;
        return true;
    }

    // The place of the text of `length` (1 to kMaxText) characters at `text`,
    // for the tests, which make texts meet at one place.
    static std::size_t place_of(const char* text, std::size_t length) { return place(key_of(text, length)); }
    // True while the texts are converted directly, the memo resting.
    bool resting() const { return limit_ == 0; }

private:
    struct Entry {
        uint64_t key;  // the characters, zeros after them
        double value;
    };
    // The key need not hold the length: a text that holds a NUL byte
    // converts as its characters before it do (no number goes on over a NUL
    // byte), and its key is theirs.
    [[gnu::always_inline]] static uint64_t key_of(const char* text, std::size_t length) {
        static constexpr uint64_t kLowBytes[kMaxText + 1] = {
            0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF};
        return number_words::load(text) & kLowBytes[length];
    }
    static std::size_t place(uint64_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kIndexBits));
    }

    // A text the memo would take, while it rests.
    [[gnu::noinline]] bool convert_resting(const char* text, std::size_t length, double& value) {
        if (--rest_ == 0) limit_ = kMaxText;
        return scan_double_in_field(text, length, value);
    }
    // The text at its place `at`, which did not hold it.
    [[gnu::noinline]] bool convert_and_keep(const char* text, std::size_t length, double& value, std::size_t at) {
        ++misses_;
        double v;
        if (!scan_double_in_field(text, length, v)) return false;
        entries_[at] = Entry{key_of(text, length), v};
        value = v;
        return true;
    }
    // The last look-up of a window, then its review: the memo rests after a
    // poor window.
    [[gnu::noinline]] bool review_and_convert(const char* text, std::size_t length, double& value, std::size_t at) {
        bool found = true;
        if (entries_[at].key == key_of(text, length))
            value = entries_[at].value;
        else
            found = convert_and_keep(text, length, value, at);
        if (3 * (kWindow - misses_) < kWindow) {
            limit_ = 0;
            rest_ = kRest;
        }
        window_ = kWindow;
        misses_ = 0;
        return found;
    }

    std::size_t limit_ = kMaxText;  // texts of 1 to limit_ characters are looked up; 0 while resting
    uint32_t window_ = kWindow;     // look-ups left in this window
    uint32_t misses_ = 0;           // look-ups of this window that the memo did not hold
    uint32_t rest_ = 0;             // conversions of texts it would take left until the memo is tried again
    std::array<Entry, std::size_t{1} << kIndexBits> entries_;
};

}  // namespace tarnex
