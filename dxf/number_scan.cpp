#include "dxf/number_scan.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace tarnex {

namespace {

// White space as the C library's input conversions skip it.
inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal of at most 19 significant digits whose value is an exact
// integer of at most 53 bits times an exact power of ten: one rounding,
// as correctly rounded as the C library's conversion. False otherwise.
bool exact_decimal(std::string_view s, double& result) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        if (mantissa != 0 || s[i] != '0') {
            if (++digits > 19) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(s[i] - '0');
        }
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i) {
            if (mantissa != 0 || s[i] != '0') {
                if (++digits > 19) return false;
                mantissa = mantissa * 10 + static_cast<uint64_t>(s[i] - '0');
            }
            --exponent;
        }
    }
    if (i < s.size()) {  // exponent part, already checked to hold digits
        ++i;
        bool negative_exponent = false;
        if (s[i] == '-' || s[i] == '+') negative_exponent = s[i++] == '-';
        int e = 0;
        for (; i < s.size(); ++i) {
            e = e * 10 + (s[i] - '0');
            if (e > 1000) return false;
        }
        exponent += negative_exponent ? -e : e;
    }
    if (mantissa > (uint64_t{1} << 53)) return false;
    double value = static_cast<double>(mantissa);
    if (mantissa != 0) {
        if (exponent < -22 || exponent > 22) return false;
        value = exponent < 0 ? value / kPow10[-exponent] : value * kPow10[exponent];
    }
    result = negative ? -value : value;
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
    if (overflow) value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else if (!negative) value = static_cast<int64_t>(magnitude);
    else value = magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return true;
}

bool scan_double(std::string_view text, double& result) {
    // Fast path: a plain decimal number ("-12.5", "3", ".25", "1.5E+02"),
    // converted with the same correct rounding as the C library. Every other
    // form is left to the C library itself, which decides what is a number.
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t body = i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    bool plain = digits > 0;
    if (plain && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
        } else {
            plain = false;  // an exponent without digits
        }
    }
    if (plain && i < text.size() && (text[i] == 'x' || text[i] == 'X')) plain = false;  // hexadecimal
    if (plain) {
        if (exact_decimal(text.substr(start, i - start), result)) return true;
        const char* first = text.data() + start;
        if (*first == '+') ++first;
        double value = 0.0;
        auto [end, ec] = std::from_chars(first, text.data() + i, value);
        if (ec == std::errc() && end == text.data() + i) {
            result = value;
            return true;
        }
    } else if (digits == 0) {
        // Without a leading digit only ".5"-like, "inf", "infinity" and "nan" forms remain.
        char c = body < text.size() ? text[body] : '\0';
        if (!(c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N')) return false;
    }
    double value = 0.0;
    if (std::sscanf(text.data(), "%lf", &value) != 1) return false;
    result = value;
    return true;
}

}  // namespace tarnex
