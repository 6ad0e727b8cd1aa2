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

}  // namespace

std::optional<int64_t> scan_long(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
    // Accumulate negatively so that the most negative value fits.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        int digit = text[i] - '0';
        if (!overflow) {
            if (value < (kMin + digit) / 10) overflow = true;
            else value = value * 10 - digit;
        }
    }
    if (overflow) return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    if (value == kMin) return std::numeric_limits<int64_t>::max();
    return -value;
}

std::optional<double> scan_double(std::string_view text) {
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
        const char* first = text.data() + start;
        if (*first == '+') ++first;
        double value = 0.0;
        auto [end, ec] = std::from_chars(first, text.data() + i, value);
        if (ec == std::errc() && end == text.data() + i) return value;
    } else if (digits == 0) {
        // Without a leading digit only ".5"-like, "inf", "infinity" and "nan" forms remain.
        char c = body < text.size() ? text[body] : '\0';
        if (!(c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N')) return std::nullopt;
    }
    double value = 0.0;
    if (std::sscanf(text.data(), "%lf", &value) == 1) return value;
    return std::nullopt;
}

}  // namespace tarnex
