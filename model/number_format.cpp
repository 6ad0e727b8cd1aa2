#include "model/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "driver/numerals.h"

namespace tarnex {

namespace {

void pad_and_append(std::string& out, const char* text, std::size_t length, std::size_t width) {
    if (length < width) out.append(width - length, ' ');
    out.append(text, length);
}

// The 8 characters "d.dddddd" of the digits 1000000 to 9999999. The digits
// times 2^44 / 10^6, rounded up, hold the leading digit above bit 44 and the
// others as a binary fraction, each hundredfold of it giving the next two;
// the rounding error stays below 10^-6 of the last digit.
[[gnu::always_inline]] inline void put_seven_digits(char* p, uint32_t digits) {
    constexpr int kShift = 44;
    constexpr uint64_t kMask = (uint64_t{1} << kShift) - 1;
    uint64_t t = digits * ((uint64_t{1} << kShift) / 1000000 + 1);
    p[0] = static_cast<char>('0' + (t >> kShift));
    p[1] = '.';
    t = (t & kMask) * 100;
    std::memcpy(p + 2, kDigitPairs + 2 * (t >> kShift), 2);
    t = (t & kMask) * 100;
    std::memcpy(p + 4, kDigitPairs + 2 * (t >> kShift), 2);
    t = (t & kMask) * 100;
    std::memcpy(p + 6, kDigitPairs + 2 * (t >> kShift), 2);
}

// "E-15" to "E+28", the exponents of the fields formed from 7 digits.
constexpr int kLowestExponent = -15;
constexpr auto kExponents = [] {
    std::array<char, 4 * 44> table{};
    for (int e = kLowestExponent; e < kLowestExponent + 44; ++e) {
        char* t = table.data() + 4 * (e - kLowestExponent);
        const int magnitude = e < 0 ? -e : e;
        t[0] = 'E';
        t[1] = e < 0 ? '-' : '+';
        t[2] = static_cast<char>('0' + magnitude / 10);
        t[3] = static_cast<char>('0' + magnitude % 10);
    }
    return table;
}();

// The 20-character field of "%20.6E" for the digits d.dddddd (1000000 to
// 9999999) and a decimal exponent from -15 to 28.
[[gnu::always_inline]] inline char* put_digits_e20_6(char* buffer, bool negative, uint32_t digits, int e) {
    // Blanks first. "d.ddddddE+dd" is 12 characters.
    std::memcpy(buffer, "        ", 8);
    buffer[7] = negative ? '-' : ' ';
    char* p = buffer + 8;
    put_seven_digits(p, digits);
    std::memcpy(p + 8, kExponents.data() + 4 * (e - kLowestExponent), 4);
    return p + 12;
}

// 10^k for k from -21 to 22, each the double nearest to it.
constexpr double kScaleBy[] = {1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11,
                               1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,
                               1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,
                               1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22};
constexpr int kLowestScale = -21;

// "%20.6E" of a value from 1e-15 to below 1e28, unless it lies too near a
// tie. The value times the power of ten that puts 7 digits before the point
// is formed with two roundings (of the power and of the product), together
// off by at most 2.1e-9 from the exact product; so unless the part after the
// point lies within 1e-8 of one half, rounding the formed product gives the
// digits that rounding the exact one gives. Nothing for any other value.
// The checks only lead to branches, which the processor predicts, so that
// the digits do not wait for them.
[[gnu::always_inline]] inline char* put_rounded_e20_6(char* buffer, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-15 && magnitude < 1e28)) return nullptr;
    // The decimal exponent from the binary one, floor(b * log10(2)) in
    // integers: right, or one too low.
    const int binary_exponent = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    int e = (binary_exponent * 78913) >> 18;
    double scaled = magnitude * kScaleBy[6 - e - kLowestScale];
    if (scaled >= 1e7) scaled = magnitude * kScaleBy[6 - ++e - kLowestScale];
    // Outside this range only for a value within a rounding of a power of ten.
    if (!(scaled >= 1e6 && scaled < 1e7)) return nullptr;
    // The integer part and the rest of the product are exact; adding one half
    // rounds only within the window around a tie.
    const double rest = scaled - static_cast<double>(static_cast<uint32_t>(scaled));
    if (std::fabs(rest - 0.5) < 1e-8) return nullptr;
    uint32_t digits = static_cast<uint32_t>(scaled + 0.5);
    if (digits == 10000000) {
        digits = 1000000;
        ++e;
    }
    return put_digits_e20_6(buffer, value < 0, digits, e);
}

// "%20.6E" of a value from 1e-5 to below 1e15, any number of digits: the value
// is m * 2^-s exactly, and its 7 digits are m * 10^k / 2^s (or m / (10^-k *
// 2^s)) rounded in integers, a tie to the even digit as printf rounds it.
// Nothing for a value outside that range.
char* put_exact_e20_6(char* buffer, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return nullptr;
    __extension__ using Wide = unsigned __int128;
    static constexpr uint64_t kPow10Int[] = {1,           10,           100,          1000,      10000,
                                             100000,      1000000,      10000000,     100000000, 1000000000,
                                             10000000000, 100000000000, 1000000000000};
    const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int s = 1075 - biased;              // 3 to 70 in this range
    int e = ((biased - 1023) * 78913) >> 18;  // floor(log10), or one too low
    for (int attempt = 0; attempt < 2; ++attempt, ++e) {
        const int k = 6 - e;
        uint64_t digits;
        bool up;
        if (k >= 0) {
            const Wide n = static_cast<Wide>(m) * kPow10Int[k];
            const Wide rest = n & ((Wide{1} << s) - 1);
            const Wide half = Wide{1} << (s - 1);
            digits = static_cast<uint64_t>(n >> s);
            up = rest > half || (rest == half && (digits & 1) != 0);
        } else {
            const uint64_t d = kPow10Int[-k] << s;
            digits = m / d;
            const uint64_t rest = m % d;
            up = rest > d - rest || (rest == d - rest && (digits & 1) != 0);
        }
        digits += up ? 1 : 0;
        if (digits < 10000000) {
            if (digits < 1000000) return nullptr;
            return put_digits_e20_6(buffer, value < 0, static_cast<uint32_t>(digits), e);
        }
    }
    return nullptr;
}

}  // namespace

char* put_int(char* p, int64_t value, int width) {
    // Digits from the right, two at a time, into a buffer whose last eight
    // bytes are blanks; then blanks over the widest field (the caller gives
    // room for it) and the digits after as many of them as the width asks
    // for, copied in one block of 8, 16 or 24 bytes that stays inside both.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[32];
    std::memcpy(digits + 24, "        ", 8);
    char* const last = digits + 24;
    char* d = last;
    while (magnitude >= 100) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * magnitude, 2);
    } else {
        *--d = static_cast<char>('0' + magnitude);
    }
    if (value < 0) *--d = '-';
    const int length = static_cast<int>(last - d);
    std::memcpy(p, "                        ", 24);
    if (length < width) p += width - length;
    if (length <= 8)
        std::memcpy(p, d, 8);
    else if (length <= 16)
        std::memcpy(p, d, 16);
    else
        std::memcpy(p, d, 24);
    return p + length;
}

char* put_int16_by_digits(char* p, int16_t value, int width) {
    // The digits right-aligned at the end of 16 blanks, then as many of the
    // bytes before that end as the field is wide, copied in one block of 8 or
    // 16 bytes; what the block writes past the field is written over later.
    char field[24];
    std::memcpy(field, "                        ", 24);
    const uint32_t magnitude = value < 0 ? 0 - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* d = field + 16;
    if (magnitude < 100) {
        if (magnitude < 10) {
            *--d = static_cast<char>('0' + magnitude);
        } else {
            d -= 2;
            std::memcpy(d, kDigitPairs + 2 * magnitude, 2);
        }
    } else {
        const uint32_t high = magnitude / 100;  // at most 327
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * (magnitude - high * 100), 2);
        if (high < 10) {
            *--d = static_cast<char>('0' + high);
        } else if (high < 100) {
            d -= 2;
            std::memcpy(d, kDigitPairs + 2 * high, 2);
        } else {
            const uint32_t top = high / 100;
            d -= 2;
            std::memcpy(d, kDigitPairs + 2 * (high - top * 100), 2);
            *--d = static_cast<char>('0' + top);
        }
    }
    if (value < 0) *--d = '-';
    const int length = std::max(static_cast<int>(field + 16 - d), width);
    const char* from = field + 16 - length;
    if (length <= 8)
        std::memcpy(p, from, 8);
    else
        std::memcpy(p, from, 16);
    return p + length;
}

namespace {

// "%20.6E" of the values the rounded path leaves: the exact path, or the
// library's shortest-exact conversion outside its range, inf and nan.
[[gnu::noinline]] char* put_other_e20_6(char* p, double value) {
    if (char* end = put_exact_e20_6(p, value)) return end;
    char buffer[kMaxField];
    int length;
    if (!std::isfinite(value)) {
        length = std::snprintf(buffer, sizeof buffer, "%.6E", value);
    } else {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
        (void)ec;  // "-d.dddddde-ddd" always fits
        length = static_cast<int>(end - buffer);
        for (int i = 0; i < length; ++i)
            if (buffer[i] == 'e') buffer[i] = 'E';
    }
    for (int i = length; i < 20; ++i) *p++ = ' ';
    std::memcpy(p, buffer, static_cast<std::size_t>(length));
    return p + length;
}

}  // namespace

char* put_e20_6(char* p, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if ((bits << 1) == 0) {  // zero, of either sign
        std::memcpy(p, "        0.000000E+00", 20);
        if (bits != 0) p[7] = '-';
        return p + 20;
    }
    if (char* end = put_rounded_e20_6(p, value)) return end;
    return put_other_e20_6(p, value);
}

void E20Memo::make_entries() {
    entries_ = std::make_unique<Entry[]>(std::size_t{1} << kIndexBits);
    for (std::size_t i = 0; i < (std::size_t{1} << kIndexBits); ++i) put_e20_6(entries_[i].field, 0.0);
}

char* E20Memo::put_and_keep(char* p, double value, Entry& entry) {
    ++misses_;
    char* end = put_e20_6(p, value);
    std::memcpy(entry.field, p, 20);
    entry.bits = std::bit_cast<uint64_t>(value);
    return end;
}

void append_e20_6(std::string& out, double value) {
    char field[kMaxField];
    out.append(field, static_cast<std::size_t>(put_e20_6(field, value) - field));
}

namespace {

// "%10.5f" of a value below 1e10 in magnitude, as m * 2^-s exactly: its
// digits are m * 10^5 / 2^s rounded in integers, a tie to the even digit as
// printf rounds it. False for any other value, nothing appended.
bool append_exact_f10_5(std::string& out, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // Below 2^-18 (about 3.8e-6) every value rounds to zero digits.
    if (biased < 1023 - 18) {
        out.append(negative ? "  -0.00000" : "   0.00000", 10);
        return true;
    }
    if (biased >= 1023 + 33) return false;  // 2^33 and more: the library's conversion
    __extension__ using Wide = unsigned __int128;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int s = 1075 - biased;  // 20 to 70
    const Wide n = static_cast<Wide>(m) * 100000;
    const Wide rest = n & ((Wide{1} << s) - 1);
    const Wide half = Wide{1} << (s - 1);
    uint64_t digits = static_cast<uint64_t>(n >> s);
    if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
    // Right to left: five decimals, the point, the integer part, the sign.
    char text[24];
    char* const end = text + sizeof text;
    char* d = end;
    uint64_t integer = digits / 100000;
    uint32_t fraction = static_cast<uint32_t>(digits - integer * 100000);
    d -= 4;
    std::memcpy(d + 2, kDigitPairs + 2 * (fraction % 100), 2);
    fraction /= 100;
    std::memcpy(d, kDigitPairs + 2 * (fraction % 100), 2);
    *--d = static_cast<char>('0' + fraction / 100);
    *--d = '.';
    do {
        *--d = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer != 0);
    if (negative) *--d = '-';
    pad_and_append(out, d, static_cast<std::size_t>(end - d), 10);
    return true;
}

}  // namespace

void append_f10_5(std::string& out, double value) {
    if (append_exact_f10_5(out, value)) return;
    if (!std::isfinite(value)) {
        char buffer[32];
        int n = std::snprintf(buffer, sizeof buffer, "%10.5f", value);
        out.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    // The largest doubles print 309 digits before the point.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    (void)ec;
    pad_and_append(out, buffer, static_cast<std::size_t>(end - buffer), 10);
}

}  // namespace tarnex
