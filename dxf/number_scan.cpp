#include "dxf/number_scan.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace tarnex {

namespace {

// White space as the C library's input conversions skip it.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Every form of "%lf": the careful way, for whatever the quick path leaves.
bool scan_double_in_full(std::string_view text, double& result) {
    // In one pass: a plain decimal number ("-12.5", "3", ".25",
    // "1.5E+02"). One of at most 19 significant digits that is an integer of
    // at most 53 bits times a power of ten up to 22 takes a single exact
    // multiplication or division: correctly rounded, as the C library rounds.
    // Other plain decimals go to from_chars, which rounds correctly too, and
    // every other form to the C library itself, which decides what a number is.
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && is_space(text[i])) ++i;
    const std::size_t start = i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const std::size_t body = i;
    uint64_t mantissa = 0;
    int significant = 0;  // digits in the mantissa, leading zeros not counted
    int exponent = 0;
    std::size_t digits = 0;
    for (; i < n && is_digit(text[i]); ++i, ++digits) {
        if (mantissa != 0 || text[i] != '0') {
            ++significant;
            mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
        }
    }
    if (i < n && text[i] == '.') {
        for (++i; i < n && is_digit(text[i]); ++i, ++digits) {
            if (mantissa != 0 || text[i] != '0') {
                ++significant;
                mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
            }
            --exponent;
        }
    }
    bool plain = digits > 0;
    if (plain && i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative_exponent = false;
        if (j < n && (text[j] == '-' || text[j] == '+')) negative_exponent = text[j++] == '-';
        if (j < n && is_digit(text[j])) {
            int e = 0;
            for (; j < n && is_digit(text[j]); ++j)
                if (e < 100000) e = e * 10 + (text[j] - '0');
            exponent += negative_exponent ? -e : e;
            i = j;
        } else {
            plain = false;  // an exponent without digits
        }
    }
    if (plain && i < n && (text[i] == 'x' || text[i] == 'X')) plain = false;  // hexadecimal
    if (plain) {
        if (significant <= 19 && mantissa <= (uint64_t{1} << 53)) {
            double value = static_cast<double>(mantissa);
            if (mantissa == 0 || (exponent >= -22 && exponent <= 22)) {
                if (mantissa != 0) value = exponent < 0 ? value / kPow10[-exponent] : value * kPow10[exponent];
                result = negative ? -value : value;
                return true;
            }
        }
        const char* first = text.data() + start;
        if (*first == '+') ++first;
        double value = 0.0;
        auto [end, ec] = std::from_chars(first, text.data() + i, value);
        if (ec == std::errc() && end == text.data() + i) {
            result = value;
            return true;
        }
    } else if (digits == 0) {
        // Without a leading digit only ".5"-like, "inf", "infinity" and "nan"
        // forms remain; a word such as "INSERT" or "NORTH" is none of them.
        const std::string_view rest = text.substr(body);
        const char c = rest.empty() ? '\0' : rest[0];
        if (c != '.' && !begins_with_letters(rest, "inf") && !begins_with_letters(rest, "nan")) return false;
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
    if (p > end || digits == 0 || digits > 19 || exponent_or_hex || mantissa > (uint64_t{1} << 53) || after_point > 22)
        return scan_double_in_full(text, result);
    const double value = static_cast<double>(mantissa) / kPow10[after_point];
    result = negative ? -value : value;
    return true;
}

}  // namespace tarnex
