// The fast number formatting must give the same bytes as snprintf.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/number_format.h"

namespace tarnex {
namespace {

// Checks the fast real and integer formatting functions against the C library, which serves as the
// reference for every comparison. One helper renders a double through snprintf, and another builds
// a long list of difficult doubles for the first test. The second real test draws its own million
// values, and the integer tests walk through fixed widths. Comparing text rather than numbers lets
// NaN, infinities and the sign of negative zero be checked like any other value.
std::string printf_of(const char* format, double v) {
    char buffer[512];
    // snprintf returns the length the full text needs, so that text must stay below 512 bytes. The
    // largest double under %10.5lf takes 309 digits, a point and five decimals, 316 bytes with a
    // minus sign.
    int n = std::snprintf(buffer, sizeof buffer, format, v);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// The random groups draw from one generator in turn, so adding or removing a draw changes the
// random values of the groups after it.
std::vector<double> values_to_try() {
    std::uniform_int_distribution<uint64_t> bits_of;
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.5,
                                  -2.0,
                                  0.1,
                                  1e-5,
                                  5e-6,
                                  4.9999949999e-6,
                                  0.000005,
                                  0.0000049999,
                                  123456.0,
                                  999999.5,
                                  9.9999995,
                                  9.99999949,
                                  1e100,
                                  -1e300,
                                  1.7976931348623157e308,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  6.123233995736766e-17,
                                  0.125,
                                  2.5,
                                  0.5e-5,
                                  1.0000005,
                                  1.0000015,
                                  1.0000025,
                                  std::nextafter(1.0000005, 0.0),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    // The fixed seed makes a failing value come back on the next run.
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(unit(rng), exponent(rng)));
    // Values that sit on a rounding boundary of the printed digits.
    for (int i = 0; i < 2000; ++i) {
        double v = std::round(unit(rng) * 1e7) / 1e7 + 0.000005;
        values.push_back(v);
        // The magnitudes here stay near 1 or below, so the far targets only give the direction:
        // one double up, then one double down.
        values.push_back(std::nextafter(v, 1e9));
        values.push_back(std::nextafter(v, -1e9));
    }
    // Short decimals, as drawings write coordinates, and their neighbours.
    std::uniform_int_distribution<int> digits(-9999999, 9999999);
    std::uniform_int_distribution<int> scale(-20, 25);
    for (int i = 0; i < 20000; ++i) {
        double v = digits(rng) * std::pow(10.0, scale(rng));
        values.push_back(v);
        values.push_back(std::nextafter(v, 1e300));
        values.push_back(std::stod(std::to_string(digits(rng) % 100000) + "." + std::to_string(digits(rng) % 1000)));
    }
    for (double v : {27.0,         38.5,        1.0,       0.1,       1e-16,      9.999999e-17, 1e28,
                     9.999999e28,  1e29,        5e-17,     1234567.0, 12345678.0, 1e-15,        9.999999e-16,
                     1.000001e-15, 9.999999e27, 9999999.0, 9999999.5, 99999995.0, 0.99999995})
        values.push_back(v), values.push_back(-v);
    // Coordinates of many digits, as survey drawings write them, from 1e-5 to
    // 1e15, and exact ties at the seventh digit (x.5 for 7-digit integers,
    // 8-digit integers ending in 5).
    std::uniform_real_distribution<double> span(-5.0, 15.0);
    for (int i = 0; i < 30000; ++i) {
        const double v = std::pow(10.0, span(rng)) * (unit(rng) < 0 ? -1 : 1);
        values.push_back(v);
        // Fifteen digits may land on a neighbouring double, while seventeen digits restore v
        // itself.
        values.push_back(std::stod(printf_of("%.15g", v)));
        values.push_back(std::stod(printf_of("%.17g", v)));
    }
    for (int i = 0; i < 3000; ++i) {
        // The remainder keeps this a seven-digit integer, 1000000 to 9999999. Adding 0.5 is exact
        // in a double, so %20.6lE, which prints seven significant digits, meets a true tie:
        // 1000000.5 goes to the even 1.000000E+06 and 1000001.5 to 1.000002E+06.
        const double seven = 1000000 + static_cast<double>(bits_of(rng) % 9000000);
        values.push_back(seven + 0.5);
        values.push_back(seven * 10 + 5);
        values.push_back((seven + 0.5) / 1024);
    }
    for (double v : {1e-5, 1e15, 999999999999999.9, 99999995.0, 1.5e-5, 0.1234565, 1048576.5, 9999999.5e7})
        values.push_back(v), values.push_back(std::nextafter(v, 0.0));
    // Every power of ten a field may lie next to, and values that round up to it.
    for (int n = -20; n <= 30; ++n) {
        const double ten = std::stod("1e" + std::to_string(n));
        // The factors straddle the point where seven digits carry into the next power. For ten =
        // 1000, 1 - 4e-8 gives 999.99996, printed as 1.000000E+03, while 1 - 6e-8 gives 999.99994,
        // printed as 9.999999E+02.
        for (double v : {ten, std::nextafter(ten, 0.0), std::nextafter(ten, 1e300), ten * (1 - 4e-8), ten * (1 - 5e-8),
                         ten * (1 - 6e-8), ten * (1 - 1e-12), ten * (1 + 1e-12)})
            values.push_back(v), values.push_back(-v);
    }
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 5000; ++i) {
        // Raw bit patterns also reach subnormals, and about one in 2048 has the exponent of an
        // infinity or NaN.
        uint64_t b = bits(rng);
        double v;
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
    }
    return values;
}

TEST(NumberFormat, RealsMatchPrintf) {
    for (double v : values_to_try()) {
        std::string e, f;
        append_e20_6(e, v);
        append_f10_5(f, v);
        // The assertion ends the test at the first mismatch, and hexfloat shows the exact value,
        // which a rounded decimal could hide.
        ASSERT_EQ(e, printf_of("%20.6lE", v)) << std::hexfloat << v;
        ASSERT_EQ(f, printf_of("%10.5lf", v)) << std::hexfloat << v;
    }
}

// Many random values of each kind a drawing gives: any bit pattern, short
// decimals, rotated coordinates and matrix entries, and exact ties of the
// last printed digit of either conversion.
TEST(NumberFormat, MillionRandomRealsMatchPrintf) {
    std::mt19937_64 rng(20261224);
    std::uniform_int_distribution<uint64_t> bits;
    std::uniform_int_distribution<int> digits(-9999999, 9999999);
    std::uniform_int_distribution<int> scale(-22, 22);
    std::uniform_int_distribution<int> power(0, 40);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::uniform_real_distribution<double> span(-8.0, 12.0);
    for (int i = 0; i < 1000000; ++i) {
        double v = 0.0;
        switch (i % 6) {
            case 0: v = std::bit_cast<double>(bits(rng)); break;
            case 1: {
                const int k = scale(rng);
                // Powers of ten up to 1e22 are exact doubles, so dividing by one rounds once and
                // yields the double nearest the short decimal. Multiplying by a negative power
                // would round twice, as that power is itself inexact.
                v = k >= 0 ? digits(rng) * std::pow(10.0, k) : digits(rng) / std::pow(10.0, -k);
                break;
            }
            case 2: v = std::cos(angle(rng)) * std::pow(10.0, span(rng)); break;
            case 3: v = std::sin(angle(rng)); break;
            // Setting the low bit makes the integer odd, so dividing by 2^p leaves exactly p
            // decimals, the last a 5. With p = 6 that is a tie for five decimals: 1/64 = 0.015625
            // prints as 0.01562 and 3/64 = 0.046875 as 0.04688.
            case 4: v = std::ldexp(static_cast<double>(digits(rng) | 1), -power(rng)); break;
            case 5:
                // The sum lies about halfway between two five-decimal results, and the step moves
                // it one double up or down. The magnitude stays near 1 at most, so 2.0 and -2.0
                // lie beyond it on either side.
                v = std::nextafter(std::round(std::cos(angle(rng)) * 1e5) / 1e5 + 5e-6, (i & 8) ? 2.0 : -2.0);
                break;
        }
        char field[kMaxField];
        // The length comes from the returned end pointer, so no terminating NUL is needed in the
        // field.
        const std::string e(field, static_cast<std::size_t>(put_e20_6(field, v) - field));
        std::string f;
        append_f10_5(f, v);
        ASSERT_EQ(e, printf_of("%20.6lE", v)) << std::hexfloat << v;
        ASSERT_EQ(f, printf_of("%10.5lf", v)) << std::hexfloat << v;
    }
}

// The three fields of a point in one call, as three of put_e20_6 and as
// printf forms them, for every triple of neighbouring values tried.
TEST(NumberFormat, ThreeFieldsMatchPrintf) {
    const std::vector<double> values = values_to_try();
    for (std::size_t i = 0; i + 2 < values.size(); ++i) {
        const double x = values[i], y = values[i + 1], z = values[i + 2];
        char field[3 * kMaxField];
        const std::string three(field, static_cast<std::size_t>(put_three_e20_6(field, x, y, z) - field));
        ASSERT_EQ(three, printf_of("%20.6lE", x) + printf_of("%20.6lE", y) + printf_of("%20.6lE", z))
            << std::hexfloat << x << " " << y << " " << z;
    }
}

// The quick "%10.5lf" in place: the field of every value below 2^33 in
// magnitude, nothing written at or past it (nor for infinities and NaN); the
// text before the field is never touched and the blanks it writes past the
// field (if any) stay within 16 characters of its start.
TEST(NumberFormat, F10FieldInPlaceMatchesPrintf) {
    std::vector<double> values = values_to_try();
    const double limit = 8589934592.0;  // 2^33
    for (double v : {limit, std::nextafter(limit, 0.0), 9999999999.999995, 99999.999995, 999.999995, 0.000005,
                     0.0000049999999, 1e10, 4294967296.0, 1234567.5, -1234567.5, 8589934591.999995})
        values.push_back(v), values.push_back(-v);
    std::mt19937_64 rng(20270102);
    std::uniform_real_distribution<double> span(-34.0, 34.0);
    for (int i = 0; i < 200000; ++i) values.push_back((i & 1 ? -1 : 1) * std::exp2(span(rng)));
    for (double v : values) {
        char buffer[8 + kMaxField + 8];
        std::memset(buffer, '#', sizeof buffer);
        char* const field = buffer + 8;
        char* const end = put_f10_5(field, v);
        ASSERT_EQ(std::string(buffer, 8), "########") << std::hexfloat << v;
        if (!(std::fabs(v) < limit)) {
            EXPECT_EQ(end, nullptr) << std::hexfloat << v;
            EXPECT_EQ(std::string(field, kMaxField), std::string(kMaxField, '#')) << std::hexfloat << v;
            continue;
        }
        ASSERT_NE(end, nullptr) << std::hexfloat << v;
        ASSERT_EQ(std::string(field, static_cast<std::size_t>(end - field)), printf_of("%10.5lf", v))
            << std::hexfloat << v;
        const auto length = static_cast<std::size_t>(end - field);
        const std::size_t written = std::max<std::size_t>(length, 16);
        for (const char* c = end; c != field + written; ++c) ASSERT_TRUE(*c == ' ' || *c == '#') << std::hexfloat << v;
        EXPECT_EQ(std::string(field + written, sizeof buffer - 8 - written),
                  std::string(sizeof buffer - 8 - written, '#'))
            << std::hexfloat << v;
    }
}

std::string e20_field(double v) {
    char field[kMaxField];
    return std::string(field, static_cast<std::size_t>(put_e20_6(field, v) - field));
}

// The values the table-driven conversion decides at its edges, each with its
// neighbours and of both signs: every power of two (where the table of
// binades changes) and of ten (where the decimal exponent changes), the
// values just below a power of ten that round up to it, and subnormals.
TEST(NumberFormat, RealsAtBinadeAndDecadeEdgesMatchPrintf) {
    std::vector<double> values;
    auto with_neighbours = [&values](double v) {
        double up = v, down = v;
        for (int i = 0; i < 4; ++i) {
            values.push_back(up), values.push_back(down);
            up = std::nextafter(up, 1e308);
            down = std::nextafter(down, 0.0);
        }
    };
    for (int k = -1074; k <= 1023; ++k) with_neighbours(std::ldexp(1.0, k));
    for (int n = -20; n <= 32; ++n) {
        const double ten = std::stod("1e" + std::to_string(n));
        with_neighbours(ten);
        // 9.9999995e(n-1) is where a value starts to round up to 10^n.
        with_neighbours(std::stod("9.9999995e" + std::to_string(n - 1)));
        for (double f : {1 - 4.9e-8, 1 - 5.1e-8, 1 - 1e-15}) with_neighbours(ten * f);
    }
    std::mt19937_64 rng(20270103);
    std::uniform_int_distribution<uint64_t> mantissa(1, (uint64_t{1} << 52) - 1);
    for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<double>(mantissa(rng)));  // subnormals
    for (double v : values) {
        ASSERT_EQ(e20_field(v), printf_of("%20.6lE", v)) << std::hexfloat << v;
        ASSERT_EQ(e20_field(-v), printf_of("%20.6lE", -v)) << std::hexfloat << -v;
    }
}

// Values on and next to a tie of the seventh digit. Exact ties are dyadic:
// (2D + 1) / 2 * 10^-j is o / 2^(j + 1) for 2D + 1 = 5^j * o, and for j <= 0
// an integer ending in 5. Near ties of every decimal exponent are written as
// "d.dddddd5" followed by zeros or nines and a last digit, so that they lie
// from far inside the window the fast conversion leaves to the exact one to
// well outside it.
TEST(NumberFormat, RealsAtRoundingTiesMatchPrintf) {
    std::mt19937_64 rng(20270104);
    std::vector<double> values;
    auto with_neighbours = [&values](double v) {
        values.push_back(v);
        values.push_back(std::nextafter(v, 1e308));
        values.push_back(std::nextafter(v, 0.0));
    };
    uint64_t five = 1;
    for (int j = 0; j <= 9; ++j, five *= 5) {
        // The odd o with 2 * 10^6 < 5^j * o < 2 * 10^7.
        const uint64_t low = 2000000 / five + 1, high = 20000000 / five;
        std::uniform_int_distribution<uint64_t> odd(low / 2, (high - 1) / 2);
        for (int i = 0; i < 300; ++i) {
            const uint64_t o = 2 * odd(rng) + 1;
            if (five * o <= 2000000 || five * o >= 20000000) continue;
            for (int k = 0; k < 4; ++k)  // ties of x.5, x.05 (with a factor 10), ...
                with_neighbours(std::ldexp(static_cast<double>(o), -(j + 1)) * std::pow(10.0, k));
        }
    }
    std::uniform_int_distribution<int> seven(1000000, 9999999);
    for (int j = 1; j <= 9; ++j)
        for (int i = 0; i < 300; ++i)
            with_neighbours(static_cast<double>(2 * seven(rng) + 1) * 5 * std::pow(10.0, j - 1));
    std::uniform_int_distribution<int> filler(0, 14), last(1, 9);
    for (int e = -17; e <= 29; ++e) {
        for (int i = 0; i < 400; ++i) {
            const std::string digits = std::to_string(seven(rng));
            std::string text = digits.substr(0, 1) + "." + digits.substr(1) + ((i & 1) ? "5" : "4");
            text += std::string(static_cast<std::size_t>(filler(rng)), (i & 1) ? '0' : '9');
            text += std::to_string(last(rng)) + "e" + std::to_string(e);
            with_neighbours(std::stod(text));
        }
    }
    for (double v : values) {
        ASSERT_EQ(e20_field(v), printf_of("%20.6lE", v)) << std::hexfloat << v;
        ASSERT_EQ(e20_field(-v), printf_of("%20.6lE", -v)) << std::hexfloat << -v;
    }
}

std::string memo_field(E20Memo& memo, double v) {
    char field[kMaxField];
    return std::string(field, static_cast<std::size_t>(memo.put(field, v) - field));
}

// The memo against printf on values that share bits only in part: both
// zeros, NaNs of other payloads and signs, infinities, neighbours and the
// values of the table above, each put many times in an order that makes
// them take one another's places (more values than the memo has places).
TEST(NumberFormat, MemoMatchesPrintfThroughCollisions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> pool = {0.0,
                                -0.0,
                                inf,
                                -inf,
                                nan,
                                -nan,
                                std::bit_cast<double>(uint64_t{0x7ff0000000000001}),  // signalling
                                std::bit_cast<double>(uint64_t{0xfff8000000000abc}),
                                std::bit_cast<double>(uint64_t{0x7ff80000deadbeef}),
                                5e-324,
                                -5e-324,
                                1.0,
                                std::nextafter(1.0, 2.0),
                                std::nextafter(1.0, 0.0)};
    const std::vector<double> table = values_to_try();
    pool.insert(pool.end(), table.begin(), table.begin() + 6000);
    std::vector<std::string> expected;
    for (double v : pool) expected.push_back(printf_of("%20.6lE", v));

    E20Memo memo;
    memo.make_ready();
    // A new memo holds nothing but 0.0, which it gives from the start.
    EXPECT_EQ(memo_field(memo, -0.0), expected[1]);
    EXPECT_EQ(memo_field(memo, 0.0), expected[0]);
    EXPECT_EQ(memo.take_misses(), 1u);
    EXPECT_EQ(memo.take_misses(), 0u);

    std::mt19937_64 rng(20270102);
    std::uniform_int_distribution<std::size_t> few(0, 40), any(0, pool.size() - 1);
    for (int i = 0; i < 200000; ++i) {
        const std::size_t k = (i & 1) ? few(rng) : any(rng);
        ASSERT_EQ(memo_field(memo, pool[k]), expected[k]) << std::hexfloat << pool[k] << " at " << i;
    }
    // A value put again at once is found; the specials one after another find their own fields.
    memo.take_misses();
    for (std::size_t k = 0; k < 14; ++k) {
        EXPECT_EQ(memo_field(memo, pool[k]), expected[k]) << k;
        EXPECT_EQ(memo_field(memo, pool[k]), expected[k]) << k;
    }
    EXPECT_LE(memo.take_misses(), 14u);
}

// Every 16-bit value in every width the part file uses, and on both sides of
// the table path's change from 8 to 16 blanks, by the table and by the digits.
TEST(NumberFormat, SixteenBitIntegersMatchPrintf) {
    for (int width : {1, 3, 6, 7, 8, 9, 10, 16}) {
        for (int v = -32768; v <= 32767; ++v) {
            char field[kMaxField];
            const char* end = put_int16(field, static_cast<int16_t>(v), width);
            char expected[32];
            std::snprintf(expected, sizeof expected, "%*d", width, v);
            ASSERT_EQ(std::string(field, static_cast<std::size_t>(end - field)), expected) << v << " width " << width;
            end = put_int16_by_digits(field, static_cast<int16_t>(v), width);
            ASSERT_EQ(std::string(field, static_cast<std::size_t>(end - field)), expected) << v << " width " << width;
        }
    }
}

TEST(NumberFormat, IntegersMatchPrintf) {
    const int64_t values[] = {0,
                              1,
                              -1,
                              7,
                              263,
                              -32767,
                              -32768,
                              32767,
                              196611,
                              6291459,
                              2147483647,
                              -2147483648LL,
                              INT64_MAX,
                              INT64_MIN,
                              999999999,
                              1000000000,
                              -1000000000000LL};
    // Width 24 pads even INT64_MIN, whose text has 20 characters.
    for (int width : {1, 3, 6, 7, 10, 24}) {
        for (int64_t v : values) {
            char field[64];
            const std::string s(field, put_int(field, v, width));
            char expected[64];
            // The cast keeps the extreme values only where long has 64 bits, as on 64-bit Linux.
            std::snprintf(expected, sizeof expected, "%*ld", width, static_cast<long>(v));
            EXPECT_EQ(s, expected) << v << " width " << width;
        }
    }
}

}  // namespace
}  // namespace tarnex
