#include "dxf/number_scan.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "driver/numerals.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnex {

namespace {

// True when `text` begins with `word` (small letters) in small or capital letters.
inline bool begins_with_letters(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((text[i] | 0x20) != word[i]) return false;
    return true;
}

}  // namespace

bool scan_long(std::string_view text, int64_t& value) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !is_digit(text[i])) return false;
    while (i < text.size() && text[i] == '0') ++i;  // leading zeros do not count towards overflow
    uint64_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++digits)
        if (digits < 20) magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    // Beyond the range of int64 the C library saturates.
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const bool overflow = digits > 19 || (digits == 19 && magnitude > kMaxPositive + (negative ? 1 : 0));
    if (overflow)
        value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else if (!negative)
        value = static_cast<int64_t>(magnitude);
    else
        value = magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return true;
}

namespace {

// A plain decimal number at the start of a text ("-12.5", "3", ".25",
// "1.5E+02") as one pass finds it.
struct DecimalScan {
    std::size_t start = 0;  // the sign or first digit, after white space
    std::size_t body = 0;   // after the sign
    std::size_t end = 0;    // after the number (its exponent included)
    bool negative = false;
    uint64_t mantissa = 0;   // the digits as an integer, exact while there are at most 19
    int significant = 0;     // digits in the mantissa, leading zeros not counted
    int exponent = 0;        // the value is mantissa * 10^exponent
    std::size_t digits = 0;  // digits before and after the point
    bool plain = false;      // digits, then no exponent without digits and no hexadecimal mark
};

void take_digit(DecimalScan& d, char c) {
    if (d.mantissa != 0 || c != '0') {
        ++d.significant;
        d.mantissa = d.mantissa * 10 + static_cast<uint64_t>(c - '0');
    }
}

DecimalScan scan_decimal(std::string_view text) {
    DecimalScan d;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && is_space(text[i])) ++i;
    d.start = i;
    if (i < n && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
    d.body = i;
    for (; i < n && is_digit(text[i]); ++i, ++d.digits) take_digit(d, text[i]);
    if (i < n && text[i] == '.') {
        for (++i; i < n && is_digit(text[i]); ++i, ++d.digits) {
            take_digit(d, text[i]);
            --d.exponent;
        }
    }
    d.plain = d.digits > 0;
    if (d.plain && i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative_exponent = false;
        if (j < n && (text[j] == '-' || text[j] == '+')) negative_exponent = text[j++] == '-';
        if (j < n && is_digit(text[j])) {
            int e = 0;
            for (; j < n && is_digit(text[j]); ++j)
                if (e < 100000) e = e * 10 + (text[j] - '0');
            d.exponent += negative_exponent ? -e : e;
            i = j;
        } else {
            d.plain = false;  // an exponent without digits
        }
    }
    if (d.plain && i < n && (text[i] == 'x' || text[i] == 'X')) d.plain = false;  // hexadecimal
    d.end = i;
    return d;
}

// At most 19 significant digits forming an integer of at most 53 bits, times
// a power of ten up to 22: one exact multiplication or division, correctly
// rounded as the C library rounds. False for any other plain decimal.
bool exact_decimal(const DecimalScan& d, double& result) {
    if (d.significant > 19 || d.mantissa > (uint64_t{1} << 53)) return false;
    if (d.mantissa != 0 && (d.exponent < -22 || d.exponent > 22)) return false;
    double value = static_cast<double>(d.mantissa);
    if (d.mantissa != 0) value = d.exponent < 0 ? value / kPow10[-d.exponent] : value * kPow10[d.exponent];
    result = d.negative ? -value : value;
    return true;
}

// Any plain decimal through from_chars, which rounds correctly too.
bool rounded_decimal(std::string_view text, const DecimalScan& d, double& result) {
    const char* first = text.data() + d.start;
    const char* last = text.data() + d.end;
    if (*first == '+') ++first;
    double value = 0.0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return false;
    result = value;
    return true;
}

// Without a leading digit only ".5"-like, "inf", "infinity" and "nan" forms
// can be numbers; a word such as "INSERT" or "NORTH" is none of them.
bool may_be_number_without_digits(std::string_view rest) {
    const char c = rest.empty() ? '\0' : rest[0];
    return c == '.' || begins_with_letters(rest, "inf") || begins_with_letters(rest, "nan");
}

// Every form of "%lf": the careful way, for whatever the quick path leaves.
// Plain decimals are converted here; every other form goes to the C library
// itself, which decides what a number is.
bool scan_double_in_full(std::string_view text, double& result) {
    const DecimalScan d = scan_decimal(text);
    if (d.plain) {
        if (exact_decimal(d, result) || rounded_decimal(text, d, result)) return true;
    } else if (d.digits == 0 && !may_be_number_without_digits(text.substr(d.body))) {
        return false;
    }
    double value = 0.0;
    if (std::sscanf(text.data(), "%lf", &value) != 1) return false;
    result = value;
    return true;
}

}  // namespace

bool scan_double(std::string_view text, double& result) {
    // The usual coordinate: "[-]digits[.digits]" of at most 19 digits in all
    // and no exponent, whose digits form an integer of at most 53 bits and
    // have at most 22 after the point: one exact division gives it, correctly
    // rounded. Anything else is converted in full.
    // The NUL byte after the text ends every run of digits.
    if (text.empty()) return scan_double_in_full(text, result);
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const digits_begin = p;
    uint64_t mantissa = 0;
    while (is_digit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    const char* const point = p;
    std::ptrdiff_t after_point = 0;
    if (*p == '.') {
        ++p;
        const char* const fraction = p;
        while (is_digit(*p)) mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
        after_point = p - fraction;
    }
    const std::ptrdiff_t digits = (point - digits_begin) + after_point;
    const bool exponent_or_hex = *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X';
    if (p > end || digits == 0 || exponent_or_hex) return scan_double_in_full(text, result);
    if (digits > 19 || mantissa > (uint64_t{1} << 53) || after_point > 22) {
        // A plain decimal of more digits (drawings often write 17 to 20):
        // from_chars rounds it correctly as the C library does, without a
        // second scan. Ahead of a digit there is no other form it could be.
        double value = 0.0;
        const auto [last, ec] = std::from_chars(text.data(), p, value);
        if (ec != std::errc() || last != p) return scan_double_in_full(text, result);
        result = value;
        return true;
    }
    const double value = static_cast<double>(mantissa) / kPow10[after_point];
    result = negative ? -value : value;
    return true;
}

#if defined(__SSE2__)
namespace {

// The bits of the 16 bytes at `p` that are no digit.
unsigned non_digit_bits(const char* p) {
    const __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
    const __m128i beyond_nine = _mm_subs_epu8(values, _mm_set1_epi8(9));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(beyond_nine, _mm_setzero_si128()))) & 0xFFFFU;
}

}  // namespace
#endif

namespace {

// A plain decimal of 18 to 32 characters `q` after the sign (`text` is the
// text with it) through from_chars, else scan_double.
[[gnu::noinline]] bool long_decimal(const char* text, std::size_t length, const char* q, std::size_t m, double& value) {
#if defined(__SSE2__)
    const uint64_t others = (non_digit_bits(q) | uint64_t{non_digit_bits(q + 16)} << 16) & ((uint64_t{1} << m) - 1);
    if (others != 0 && ((others & (others - 1)) != 0 || q[std::countr_zero(others)] != '.'))
        return scan_double(std::string_view(text, length), value);
    double v = 0.0;
    const auto [last, ec] = std::from_chars(text, q + m, v);
    if (ec == std::errc() && last == q + m) {
        value = v;
        return true;
    }
#else
    (void)q, (void)m;
#endif
    return scan_double(std::string_view(text, length), value);
}

}  // namespace

// A long plain decimal could go to scan_double, which hands it to from_chars
// too, and the field reach would then be 17 bytes. But scan_double tells its
// digits one by one: measured on 17-digit coordinates, that costs about 270
// instructions beside from_chars' own 280, where the two vectors of
// long_decimal cost about 95. Hence long_decimal, and a reach of 33 bytes.
bool scan_double_in_field_out_of_line(const char* text, std::size_t length, double& value) {
    return scan_double_in_field(text, length, value);
}

bool scan_double_in_field_slowly(const char* text, std::size_t length, double& value) {
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    if (length - sign - 18 < 15 && text[sign] != '0')
        return long_decimal(text, length, text + sign, length - sign, value);
    return scan_double(std::string_view(text, length), value);
}

}  // namespace tarnex
