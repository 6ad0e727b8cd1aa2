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

// The fast "%20.6E" works in integers on the bits of the value. A normal
// value is m * 2^(b - 1086) with m its 53-bit mantissa shifted to the top of
// 64 bits; within one binade b its decimal exponent e takes one value, or two
// with a power of ten between them, told apart by comparing m with that power
// in the same form. The high half of m * P, P = 10^-e * 2^(b - 1086 + 64 +
// kFraction) (2^55 to 2^63, rounded twice: at most 3/4 of a unit off), is the
// value over 10^e as a fixed-point number with kFraction bits after the
// point, from 1 to 10: its integer part is the leading
// digit, and each hundredfold of its fraction gives the next two in the high
// half of the product.
constexpr int kFraction = 56;
__extension__ using Wide = unsigned __int128;

// The binary exponents (biased) of the binades formed this way: values from
// 2^-50 (about 8.9e-16) to below 2^93 (about 9.9e27).
constexpr int kLowestBinade = 1023 - 50;
constexpr int kBinades = 50 + 93;

constexpr int bit_length(Wide n) {
    int length = 0;
    for (; n != 0; n >>= 1) ++length;
    return length;
}

constexpr Wide power_of_ten(int k) {
    Wide n = 1;
    for (int i = 0; i < k; ++i) n *= 10;
    return n;
}

// floor(2^shift / divisor), or the nearest integer, by long division; the
// remainder stays below divisor < 2^100.
constexpr Wide divide_power_of_two(int shift, Wide divisor, bool nearest) {
    Wide quotient = 0;
    Wide rest = 1;
    for (int i = 0; i < shift; ++i) {
        rest <<= 1;
        quotient <<= 1;
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= 1;
        }
    }
    if (nearest && 2 * rest >= divisor) ++quotient;
    return quotient;
}

struct Scale {
    uint64_t power;    // P
    char exponent[4];  // "E+dd"
};

struct Binade {
    // The least m of a value of 10^(e + 1) or more; all ones, which no m
    // reaches, in a binade without a power of ten.
    uint64_t next_power;
    Scale scale[2];  // for e and for e + 1
};

constexpr Scale make_scale(int b, int e) {
    Scale s{};
    int q = 0;
    if (e <= 0) {  // exact
        const Wide ten = power_of_ten(-e);
        const int length = bit_length(ten);
        s.power = static_cast<uint64_t>(ten << (64 - length));
        q = length - 64;
    } else {
        // 2^(63 + length) / 10^e lies from 2^63 to 2^64; the nearest.
        const Wide ten = power_of_ten(e);
        const int length = bit_length(ten);
        const Wide p = divide_power_of_two(63 + length, ten, true);
        if (p >> 64 != 0) throw "a power of ten rounds to 2^64";
        s.power = static_cast<uint64_t>(p);
        q = -63 - length;
    }
    // 10^-e = power * 2^q so far; the high half of m * power is the value
    // over 10^e times 2^(1022 - b - q), to be shifted right by the rest.
    const int shift = 1022 - b - q - kFraction;
    if (shift < 1 || shift > 8) throw "a shift out of range";
    s.power = (s.power >> shift) + ((s.power >> (shift - 1)) & 1);
    const int magnitude = e < 0 ? -e : e;
    s.exponent[0] = 'E';
    s.exponent[1] = e < 0 ? '-' : '+';
    s.exponent[2] = static_cast<char>('0' + magnitude / 10);
    s.exponent[3] = static_cast<char>('0' + magnitude % 10);
    return s;
}

constexpr auto kBinadeTable = [] {
    std::array<Binade, kBinades> table{};
    for (int i = 0; i < kBinades; ++i) {
        const int b = kLowestBinade + i;
        const int low = b - 1023;  // the binade is [2^low, 2^(low + 1))
        // e = floor(log10(2^low)): the greatest e with 10^e <= 2^low.
        int e = 0;
        auto at_most = [](int j, int two) {  // 10^j <= 2^two
            if (j >= 0 && two >= 0) return power_of_ten(j) <= (Wide{1} << two);
            if (j >= 0) return false;
            if (two >= 0) return true;
            return (Wide{1} << -two) <= power_of_ten(-j);
        };
        while (at_most(e + 1, low)) ++e;
        while (!at_most(e, low)) --e;
        // The least 53-bit mantissa n with n * 2^(b - 1075) >= 10^(e + 1),
        // if below 2^53.
        const int s = b - 1075;
        const int j = e + 1;
        Wide n = 0;
        if (j >= 0 && s >= 0) {
            const Wide ten = power_of_ten(j);
            n = (ten + (Wide{1} << s) - 1) >> s;
        } else if (j >= 0) {
            n = power_of_ten(j) << -s;
        } else {
            const Wide ten = power_of_ten(-j);
            n = ((Wide{1} << -s) + ten - 1) / ten;
        }
        table[static_cast<std::size_t>(i)].next_power =
            n < (Wide{1} << 53) ? static_cast<uint64_t>(n << 11) : ~uint64_t{0};
        table[static_cast<std::size_t>(i)].scale[0] = make_scale(b, e);
        Binade& entry = table[static_cast<std::size_t>(i)];
        entry.scale[1] = n < (Wide{1} << 53) ? make_scale(b, e + 1) : entry.scale[0];
    }
    return table;
}();

// The table split for the look-ups: the thresholds by binade, and the two
// scales of binade i at 2 * i and 2 * i + 1.
constexpr auto kNextPower = [] {
    std::array<uint64_t, kBinades> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = kBinadeTable[i].next_power;
    return table;
}();
constexpr auto kScales = [] {
    std::array<Scale, 2 * kBinades> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = kBinadeTable[i / 2].scale[i % 2];
    return table;
}();

// The first 8 characters of a field, by the sign bit, and the leading digit
// with the point after it.
constexpr char kLeads[] =
    "        "
    "       -";
constexpr char kLeadDigits[] = "0.1.2.3.4.5.6.7.8.9.";

// One half of the seventh digit, 5e-7 in kFraction bits.
constexpr uint64_t kHalfDigit = static_cast<uint64_t>(((Wide{1} << kFraction) + 1000000) / 2000000);

// "%20.6E" of a value from 2^-50 to below 2^93 in magnitude, unless it lies
// too near a tie. The fixed-point value is off from the exact one by less than
// 3e-16 (P by 2^-55 of itself at most, the high half truncates), which grows
// to below 3e-10 of the seventh digit; so unless what is left after that digit
// (of the value plus one half of it) lies within 2^-28 of an integer, these
// digits are the digits of the exact value rounded. Nothing for any other
// value; the checks only lead to branches, which the processor predicts, so
// that the digits do not wait for them.
[[gnu::always_inline]] inline char* put_rounded_e20_6(char* buffer, uint64_t bits) {
    const auto index = static_cast<uint32_t>((bits >> 52) & 0x7ff) - uint32_t{kLowestBinade};
    if (index >= uint32_t{kBinades}) return nullptr;
    const uint64_t m = (bits << 11) | (uint64_t{1} << 63);
    const Scale& scale = kScales[2 * index + (m >= kNextPower[index] ? 1 : 0)];
    char exponent[4];
    std::memcpy(exponent, scale.exponent, 4);
    const uint64_t x = static_cast<uint64_t>((static_cast<Wide>(m) * scale.power) >> 64) + kHalfDigit;
    if (x >= uint64_t{10} << kFraction) return nullptr;  // rounds up to the next power of ten
    std::memcpy(buffer, kLeads + 8 * (bits >> 63), 8);
    std::memcpy(buffer + 8, kLeadDigits + 2 * (x >> kFraction), 2);
    // The fraction in all 64 bits; times 100, the next two digits come out
    // in the high half and the fraction stays in the low one.
    Wide t = static_cast<Wide>(x << (64 - kFraction)) * 100;
    std::memcpy(buffer + 10, kDigitPairs + 2 * static_cast<uint64_t>(t >> 64), 2);
    t = static_cast<Wide>(static_cast<uint64_t>(t)) * 100;
    std::memcpy(buffer + 12, kDigitPairs + 2 * static_cast<uint64_t>(t >> 64), 2);
    t = static_cast<Wide>(static_cast<uint64_t>(t)) * 100;
    std::memcpy(buffer + 14, kDigitPairs + 2 * static_cast<uint64_t>(t >> 64), 2);
    std::memcpy(buffer + 16, exponent, 4);
    constexpr uint64_t kWindow = uint64_t{1} << (64 - 28);
    if (static_cast<uint64_t>(t) + kWindow < 2 * kWindow) return nullptr;
    return buffer + 20;
}

// "%20.6E" of a value from 1e-5 to below 1e15, any number of digits: the value
// is m * 2^-s exactly, and its 7 digits are m * 10^k / 2^s (or m / (10^-k *
// 2^s)) rounded in integers, a tie to the even digit as printf rounds it.
// Nothing for a value outside that range.
char* put_exact_e20_6(char* buffer, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return nullptr;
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

// put_e20_6, in the code of each caller.
[[gnu::always_inline]] inline char* put_e20_6_inline(char* p, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if (char* end = put_rounded_e20_6(p, bits)) return end;
    if ((bits << 1) == 0) {  // zero, of either sign
        std::memcpy(p, "        0.000000E+00", 20);
        if (bits != 0) p[7] = '-';
        return p + 20;
    }
    return put_other_e20_6(p, value);
}

}  // namespace

char* put_e20_6(char* p, double value) { return put_e20_6_inline(p, value); }

char* put_three_e20_6(char* p, double x, double y, double z) {
    p = put_e20_6_inline(p, x);
    p = put_e20_6_inline(p, y);
    return put_e20_6_inline(p, z);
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

// "%10.5f" of a value below 2^33 in magnitude, as m * 2^-s exactly: its
// digits are m * 10^5 / 2^s rounded in integers, a tie to the even digit as
// printf rounds it.
char* put_f10_5(char* p, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    // Below 2^-18 (about 3.8e-6) every value rounds to zero digits.
    if (biased < 1023 - 18) {
        std::memcpy(p, negative ? "  -0.00000" : "   0.00000", 10);
        return p + 10;
    }
    if (biased >= 1023 + 33) return nullptr;  // 2^33 and more: the library's conversion
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int s = 1075 - biased;  // 20 to 70
    const Wide n = static_cast<Wide>(m) * 100000;
    const Wide rest = n & ((Wide{1} << s) - 1);
    const Wide half = Wide{1} << (s - 1);
    uint64_t digits = static_cast<uint64_t>(n >> s);
    if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
    // Right to left between blanks: five decimals, the point, the integer
    // part, the sign; then the last max(length, 10) characters, copied as 16
    // bytes (blanks after the shorter ones) and the 17th of the longest.
    char text[48];
    std::memcpy(text, "                                                ", 48);
    char* const end = text + 32;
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
    const std::ptrdiff_t length = std::max<std::ptrdiff_t>(end - d, 10);
    std::memcpy(p, end - length, 16);
    if (length > 16) p[16] = end[-1];
    return p + length;
}

void append_f10_5(std::string& out, double value) {
    char field[kMaxField];
    if (char* end = put_f10_5(field, value)) {
        out.append(field, static_cast<std::size_t>(end - field));
        return;
    }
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
