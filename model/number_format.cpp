#include "model/number_format.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace tarnex {

namespace {

void pad_and_append(std::string& out, const char* text, std::size_t length, std::size_t width) {
    if (length < width) out.append(width - length, ' ');
    out.append(text, length);
}

}  // namespace

char* put_int(char* p, int64_t value, int width) {
    // The length first, then blanks and digits straight into the field.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int length = value < 0 ? 2 : 1;
    for (uint64_t rest = magnitude; rest >= 10; rest /= 10) ++length;
    // Blanks over the widest field (the caller gives room for it), then the
    // digits after as many of them as the width asks for.
    std::memcpy(p, "                        ", 24);
    if (length < width) p += width - length;
    char* const end = p + length;
    char* d = end;
    do {
        *--d = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--d = '-';
    return end;
}

void append_int(std::string& out, int64_t value, int width) {
    char field[kMaxField];
    out.append(field, static_cast<std::size_t>(put_int(field, value, width) - field));
}

namespace {

// "%20.6E" of a value that is the nearest double to a decimal of at most 7
// significant digits, the usual kind of drawing coordinate: those digits are
// then exactly what rounding to 7 digits gives. Nothing for any other value.
char* put_short_decimal_e20_6(char* buffer, double value) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-16 && magnitude < 1e29)) return nullptr;
    // The decimal exponent from the binary one: right, or one too low.
    const int binary_exponent = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    int e = static_cast<int>(std::floor(binary_exponent * 0.30102999566398120));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int shift = 6 - e;  // digits = magnitude * 10^shift, 7 of them before the point
        if (shift < -22 || shift > 22) return nullptr;
        const double scaled = shift >= 0 ? magnitude * kPow10[shift] : magnitude / kPow10[-shift];
        const double digits = std::floor(scaled + 0.5);  // any near integer: the check below decides
        if (digits < 1e6) { --e; continue; }
        if (digits >= 1e7) { ++e; continue; }
        // The decimal digits * 10^-shift, converted back with one correctly
        // rounded operation, must give the value itself.
        const double back = shift >= 0 ? digits / kPow10[shift] : digits * kPow10[-shift];
        if (back != magnitude) return nullptr;
        // The whole 20-character field, blanks first. "d.ddddddE+dd" is 12
        // characters, the exponent here always two digits.
        std::memset(buffer, ' ', 8);
        if (value < 0) buffer[7] = '-';
        char* p = buffer + 8;
        auto d = static_cast<uint32_t>(digits);
        char mantissa[7];
        for (int i = 6; i >= 0; --i) {
            mantissa[i] = static_cast<char>('0' + d % 10);
            d /= 10;
        }
        *p++ = mantissa[0];
        *p++ = '.';
        for (int i = 1; i < 7; ++i) *p++ = mantissa[i];
        *p++ = 'E';
        *p++ = e < 0 ? '-' : '+';
        const int ae = e < 0 ? -e : e;
        *p++ = static_cast<char>('0' + ae / 10);
        *p++ = static_cast<char>('0' + ae % 10);
        return p;
    }
    return nullptr;
}

}  // namespace

char* put_e20_6(char* p, double value) {
    if (char* end = put_short_decimal_e20_6(p, value)) return end;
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
