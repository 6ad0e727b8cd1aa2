#include "model/number_format.h"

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

// Two decimal digits of every number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The 20-character field of "%20.6E" for the digits d.dddddd (1000000 to
// 9999999) and a decimal exponent of at most two digits.
[[gnu::always_inline]] inline char* put_digits_e20_6(char* buffer, bool negative, uint32_t digits, int e) {
    // Blanks first. "d.ddddddE+dd" is 12 characters.
    std::memcpy(buffer, "        ", 8);
    if (negative) buffer[7] = '-';
    char* p = buffer + 8;
    const uint32_t lead = digits / 1000000;
    const uint32_t rest = digits - lead * 1000000;
    p[0] = static_cast<char>('0' + lead);
    p[1] = '.';
    std::memcpy(p + 2, kDigitPairs + 2 * (rest / 10000), 2);
    std::memcpy(p + 4, kDigitPairs + 2 * (rest / 100 % 100), 2);
    std::memcpy(p + 6, kDigitPairs + 2 * (rest % 100), 2);
    p[8] = 'E';
    p[9] = e < 0 ? '-' : '+';
    std::memcpy(p + 10, kDigitPairs + 2 * (e < 0 ? -e : e), 2);
    return p + 12;
}

// "%20.6E" of a value that is the nearest double to a decimal of at most 7
// significant digits, the usual kind of drawing coordinate: those digits are
// then exactly what rounding to 7 digits gives. Nothing for any other value.
char* put_short_decimal_e20_6(char* buffer, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-15 && magnitude < 1e28)) return nullptr;
    // The decimal exponent from the binary one, floor(b * log10(2)) in
    // integers: right, or one too low.
    const int binary_exponent = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    int e = (binary_exponent * 78913) >> 18;
    // digits = magnitude * 10^shift, 7 of them before the point.
    auto scale = [magnitude](int shift) { return shift >= 0 ? magnitude * kPow10[shift] : magnitude / kPow10[-shift]; };
    double scaled = scale(6 - e);
    if (scaled >= 1e7) scaled = scale(6 - ++e);
    if (!(scaled < 1e7)) return nullptr;
    // Any near integer will do: the check below decides.
    const auto digits = static_cast<uint32_t>(scaled + 0.5);
    if (digits < 1000000 || digits >= 10000000) return nullptr;
    // The decimal digits * 10^-shift, converted back with one correctly
    // rounded operation, must give the value itself.
    const int shift = 6 - e;
    const double back = shift >= 0 ? digits / kPow10[shift] : digits * kPow10[-shift];
    if (back != magnitude) return nullptr;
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
    constexpr uint64_t kPow10Int[] = {1,        10,        100,        1000,        10000,        100000,       1000000,
                                      10000000, 100000000, 1000000000, 10000000000, 100000000000, 1000000000000};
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

void append_int(std::string& out, int64_t value, int width) {
    char field[kMaxField];
    out.append(field, static_cast<std::size_t>(put_int(field, value, width) - field));
}

char* put_e20_6(char* p, double value) {
    if (char* end = put_short_decimal_e20_6(p, value)) return end;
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

void append_e20_6(std::string& out, double value) {
    char field[kMaxField];
    out.append(field, static_cast<std::size_t>(put_e20_6(field, value) - field));
}

void append_f10_5(std::string& out, double value) {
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
