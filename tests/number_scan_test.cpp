// The word-at-a-time conversions of a record's text field against the C
// library: every text, whatever bytes follow it in the field, converts as
// "%lf" and "%ld" convert it, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dxf/group_reader.h"
#include "dxf/number_scan.h"

namespace tarnex {
namespace {

// A text field as a record holds it: the text, its NUL byte, then whatever
// bytes a longer earlier text or the input left there.
class Field {
public:
    explicit Field(uint32_t seed) : rng_(seed) {}

    const char* hold(const std::string& text) {
        static constexpr char kLeftovers[] = "0123456789.-+eE \t\r\n\x1a\xff\xfa/*,";
        for (char& c : bytes_) c = kLeftovers[rng_() % (sizeof kLeftovers - 1)];
        std::memcpy(bytes_, text.data(), text.size());
        bytes_[text.size()] = '\0';
        return bytes_;
    }

private:
    std::mt19937 rng_;
    char bytes_[dxf_group::kTextCapacity];
};

// A conversion of a field's text to a real.
using FieldConversion = bool (*)(const char* text, std::size_t length, double& value);

void expect_conversion_as_library(Field& field, const std::string& text, FieldConversion convert) {
    ASSERT_LT(text.size(), dxf_group::kTextCapacity);
    double lib = -9.5, own = -9.5;
    const bool lib_found = std::sscanf(text.c_str(), "%lf", &lib) == 1;
    const bool own_found = convert(field.hold(text), text.size(), own);
    EXPECT_EQ(own_found, lib_found) << "\"" << text << "\"";
    uint64_t lib_bits, own_bits;
    std::memcpy(&lib_bits, &lib, sizeof lib);
    std::memcpy(&own_bits, &own, sizeof own);
    EXPECT_EQ(own_bits, lib_bits) << "\"" << text << "\": " << own << " against " << lib;
}

void expect_double_as_library(Field& field, const std::string& text) {
    expect_conversion_as_library(field, text, scan_double_in_field);
}

// Both conversions a record's real takes: the general one and that of a text
// longer than the memo takes.
void expect_both_as_library(Field& field, const std::string& text) {
    expect_conversion_as_library(field, text, scan_double_in_field);
    expect_conversion_as_library(field, text, scan_long_text_in_field);
}

void expect_long_as_library(Field& field, const std::string& text) {
    ASSERT_LT(text.size(), dxf_group::kTextCapacity);
    long lib = -99;
    int64_t own = -99;
    const bool lib_found = std::sscanf(text.c_str(), "%ld", &lib) == 1;
    const bool own_found = scan_long_in_field(field.hold(text), text.size(), own);
    EXPECT_EQ(own_found, lib_found) << "\"" << text << "\"";
    EXPECT_EQ(own, static_cast<int64_t>(lib)) << "\"" << text << "\"";
}

// The record's integer: "%ld" saturated to the range of int32.
void expect_int32_as_library(Field& field, const std::string& text) {
    ASSERT_LT(text.size(), dxf_group::kTextCapacity);
    long lib = -99;
    int32_t own = -99;
    const bool lib_found = std::sscanf(text.c_str(), "%ld", &lib) == 1;
    const bool own_found = scan_int32_in_field(field.hold(text), text.size(), own);
    EXPECT_EQ(own_found, lib_found) << "\"" << text << "\"";
    const long saturated = lib < INT32_MIN ? INT32_MIN : lib > INT32_MAX ? INT32_MAX : lib;
    EXPECT_EQ(own, lib_found ? saturated : -99) << "\"" << text << "\"";
}

std::string digits(std::mt19937& rng, std::size_t n) {
    std::string s;
    for (; n > 0; --n) s += static_cast<char>('0' + rng() % 10);
    return s;
}

TEST(NumberScanInField, EdgesOfTheWordPathAsTheLibrary) {
    // clang-format off
    const std::vector<std::string> cases = {
        // signs, points and zeros
        "", "-", "+", ".", "-.", "+.", "..", "5.", ".5", "-.5", "-5.", "0", "-0", "0.0", "-0.0", "-.0", "00000.000",
        "+1.5", "1x.5", "..5", "1..", "x.5", "-1.5", "930.0", "1422.5", "-0.5", "9999999.9", "--1", "-+1", "1.2.3",
        "1..2", ".1.", "-00000000000001",
        // the lengths around one and two words, the point everywhere
        "1", "12", "1234567", "12345678", "123456789", "1234567.", ".1234567", "1234567.8", "12345678.",
        "12345678.9", "1234567.89", "123.4567890123", "1.23456789012345", "123456789012345.", ".123456789012345",
        "-1234567.89012345", "-.123456789012345", "1234567890123456", "12345678.9012345", "123456789.012345",
        "12345678901234567", "1.234567890123456", "0.1", "0.3", "0.7", "400540.284512605", "5600533.70942481",
        "54.0770870402335", "-5600533.70942481", "99999999.99999999",
        // 2^53 and around it
        "9007199254740992", "9007199254740993", "9007199254740991", "900719925474099.3", "9007199254740992.",
        "-9007199254740993", "9999999999999999", "0.9999999999999999", "0.000000000000001",
        // what follows the digits: the rarer forms and characters that are no point
        "1e5", "1.5e3", "1.5E-3", "1e", "12.5e", "0x1p3", "0x10", "1.5x", "1.5 ", " 1.5", "\t1.5", "1.5\t", "1 5",
        "12/5", "12*5", "12,5", "12-5", "12+5", "1\x1a" "5", "1\x1e" "5", "1\x1f" "5", "1\xfa" "5", "1\xff" "5",
        "\xff" "1", "1\xff", "1\x01", "inf", "-inf", "nan", "INF", "infinity", "1.5inf", "NORTH", "INSERT", "5a",
        "1;2", "1:2", "1>2", "1?2", "1@2", "1\x0f" "2", "9\x7f", "5\x80",
        // a last digit of zero; fifteen and sixteen digits in one vector
        "7.0", "-7.0", "1234567.0", "-123456.0", "12.x", "12.\xff", "1\xff.5", "123456789012345", "-123456789012345",
        "999999999999999", "999999999999999.", ".999999999999999", "-.999999999999999", "12345.6789012345",
        "1234567890.12345", "1.2345678901234.", "12345678901234.5", "123456789012345.6", "0000000000000000",
        "000000000000000.", "1.234567890123\xff" "4", "12345678901234\xff" "5", "1234567890123456.",
        // integers around four and eight digits and the range of int32
        "9999", "-9999", "10000", "0007", "12345", "99999999", "-99999999", "100000000", "2147483647", "2147483648",
        "-2147483648", "-2147483649", "99999999999999999999", "12a", "-7x",
        // more digits than one division takes, with what may follow them
        "123.4567890123456789", "-1234.567890123456789", "0.12345678901234567890123", "12345678901234567890123",
        "123.45678901234567890x", "-1234.5678901234567890 ", "9007199254740993.5", "0.0000000000000000000000001234",
        "123.45678901234567890e2", "123.45678901234567890\xff",
    };
    // clang-format on
    Field field(11);
    for (const std::string& c : cases) {
        expect_double_as_library(field, c);
        expect_long_as_library(field, c);
        expect_int32_as_library(field, c);
    }
}

// A million texts of the shapes drawings hold, and of shapes that are not
// numbers or not the usual ones.
TEST(NumberScanInField, RandomTextsOfEveryShapeAsTheLibrary) {
    std::mt19937 rng(20261224);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Field field(5);
    char buffer[64];
    for (int n = 0; n < 1000000 && !HasFailure(); ++n) {
        std::string text;
        const std::string sign = rng() % 3 == 0 ? "-" : "";
        switch (n % 8) {
            case 0:  // a short coordinate
                text = sign + digits(rng, rng() % 5) + (rng() % 5 != 0 ? "." : "") + digits(rng, rng() % 4);
                break;
            case 1:  // 15 significant digits, as drawings of survey precision hold them
                std::snprintf(buffer, sizeof buffer, "%.15g", (unit(rng) - 0.3) * std::pow(10.0, rng() % 9));
                text = buffer;
                break;
            case 2:  // 16 to 20 digits around the point
                text = sign + digits(rng, rng() % 12) + "." + digits(rng, 16 - rng() % 4);
                break;
            case 3:  // with an exponent
                std::snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(rng() % 17),
                              unit(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 20));
                text = sign + buffer;
                break;
            case 4:  // with blanks and tabs around
                text = std::string(rng() % 3, rng() % 2 ? ' ' : '\t') + sign + digits(rng, 1 + rng() % 6) + "." +
                       digits(rng, rng() % 6) + std::string(rng() % 2, ' ');
                break;
            case 5:  // an integer
                text = sign + digits(rng, 1 + rng() % 19);
                break;
            case 6:  // 17 significant digits, to the last bit
                std::snprintf(buffer, sizeof buffer, "%.17g", (unit(rng) - 0.5) * std::pow(10.0, rng() % 12));
                text = buffer;
                break;
            default: {  // any characters numbers are made of
                static constexpr char kAlphabet[] = "0123456789012345678901234567890123456789..--+eExXinfa \t/,*";
                for (std::size_t k = rng() % 18; k > 0; --k) text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
                break;
            }
        }
        expect_double_as_library(field, text);
        if (n % 4 == 0) expect_long_as_library(field, text);
        if (n % 4 == 1) expect_int32_as_library(field, text);
    }
}

// Plain decimals of every shape the quick paths and the path of long texts
// meet, through both conversions: mantissas of 1 to 19 digits with the point
// at every place or none, without and with a sign; texts of every length up
// to the field's reach, also with one character that is no digit; and
// coordinates of 15 digits next to a tie between two reals, where a
// conversion that does not round correctly shows.
TEST(NumberScanInField, DecimalsOfEveryLengthAndPointAsTheLibrary) {
    std::mt19937 rng(78);
    Field field(78);
    for (std::size_t n = 1; n <= 19 && !HasFailure(); ++n) {
        for (std::size_t point = 0; point <= n + 1; ++point) {  // n + 1: no point
            for (const char* sign : {"", "-", "+"}) {
                for (int k = 0; k < 100; ++k) {
                    std::string body = digits(rng, n);
                    if (k % 4 == 0) body[0] = '0';
                    if (k % 8 == 1) body = std::string(n, '9');
                    if (point <= n) body.insert(point, ".");
                    expect_both_as_library(field, sign + body);
                }
            }
        }
    }
    static constexpr char kOthers[] = ".-+eE x\t/\xff";
    for (std::size_t length = 1; length < kFieldReach && !HasFailure(); ++length) {
        for (int k = 0; k < 2000; ++k) {
            std::string text = digits(rng, length);
            if (k % 3 == 0) text[0] = '-';
            const std::size_t first = text[0] == '-' ? 1 : 0;
            if (length > first && k % 5 != 0) text[first + rng() % (length - first)] = '.';
            if (k % 4 == 1) text[rng() % length] = kOthers[rng() % (sizeof kOthers - 1)];
            expect_both_as_library(field, text);
        }
    }
    // The decimal of 15 digits nearest to the midpoint of two neighbouring
    // reals, and those one unit of its last digit away, at every place of
    // the point.
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    char buffer[48];
    for (int k = 0; k < 300000 && !HasFailure(); ++k) {
        const int whole_digits = 1 + k % 15;
        const double x = unit(rng) * std::pow(10.0, whole_digits - 1);
        const long double mid =
            (static_cast<long double>(x) + std::nextafter(x, std::numeric_limits<double>::infinity())) / 2;
        const auto mantissa = static_cast<long long>(std::llround(mid * std::pow(10.0L, 15 - whole_digits)));
        for (long long step = -1; step <= 1; ++step) {
            std::snprintf(buffer, sizeof buffer, "%lld", mantissa + step);
            std::string text = buffer;
            if (text.size() != 15) continue;
            text.insert(static_cast<std::size_t>(whole_digits), ".");
            expect_both_as_library(field, k % 2 == 0 ? text : "-" + text);
        }
    }
}

// Each quick path takes the usual shapes it is meant for, and what it
// converts it converts bit for bit as the C library (the word paths are
// those of builds without SSE2, so they are tested here on their own).
TEST(NumberScanInField, QuickPathsTakeTheUsualShapesAsTheLibrary) {
    std::mt19937 rng(7);
    Field field(3);
    using Path = bool (*)(const char*, std::size_t, bool, double&);
    struct Case {
        const char* name;
        Path path;
        std::size_t min_length, max_length;  // characters after the sign
        bool needs_last_point;               // "digits.digit" only, asked with its point there
        bool needs_point = false;            // decimals with a point only
    };
    const std::vector<Case> paths = {
        {"one_decimal", number_words::one_decimal, 3, 8, true},
        {"eight_characters", number_words::eight_characters, 1, 8, false},
        {"sixteen_characters", number_words::sixteen_characters, 9, 16, false},
#if defined(__SSE2__) && defined(__x86_64__)
        {"vector_decimal", number_words::vector_decimal, 1, 16, false},
        {"decimal_with_point", number_words::decimal_with_point, 2, 16, false, true},
#endif
    };
    for (const Case& c : paths) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 200000 && !HasFailure(); ++n) {
            const std::size_t m = c.min_length + rng() % (c.max_length - c.min_length + 1);
            const bool negative = rng() % 2 == 0;
            // A usual number of m characters (at most 15 digits), or one
            // character of it replaced by anything.
            std::string body = digits(rng, m);
            const std::size_t point = c.needs_last_point ? m - 2 : rng() % (c.needs_point ? m : m + 1);
            if (point < m && m > 1) body[point] = '.';
            if (body.find('.') == std::string::npos && m == 16) body[rng() % 16] = '.';
            const bool usual = n % 4 != 0;
            if (!usual) {
                // one_decimal is asked only with its point in place
                const std::size_t k = rng() % m;
                if (!c.needs_last_point || k != m - 2) body[k] = static_cast<char>(rng() % 256);
            }
            const std::string text = (negative ? "-" : "") + body;
            double lib = -9.5, own = -9.5;
            const bool lib_found = std::sscanf(text.c_str(), "%lf", &lib) == 1;
            const char* held = field.hold(text);
            const bool taken = c.path(held + (negative ? 1 : 0), m, negative, own);
            if (usual) {
                EXPECT_TRUE(taken) << "\"" << text << "\"";
            }
            if (!taken) continue;
            ASSERT_TRUE(lib_found) << "\"" << text << "\"";
            EXPECT_EQ(std::memcmp(&own, &lib, sizeof own), 0) << "\"" << text << "\": " << own << " against " << lib;
        }
    }
}

// The memo against the conversion itself: the same found flag and the same
// bits, a text without a number leaving the value as it was, whatever the
// memo held at the text's place before and whatever follows the text.
class MemoCheck {
public:
    explicit MemoCheck(uint32_t seed) : field_(seed), plain_field_(seed + 1) {}

    void expect_as_conversion(const std::string& text) {
        ASSERT_LT(text.size(), dxf_group::kTextCapacity);
        double plain = -9.5, memo = -9.5;
        const bool plain_found = scan_double_in_field(plain_field_.hold(text), text.size(), plain);
        const bool memo_found = memo_->convert(field_.hold(text), text.size(), memo);
        EXPECT_EQ(memo_found, plain_found) << "\"" << text << "\"";
        EXPECT_EQ(std::bit_cast<uint64_t>(memo), std::bit_cast<uint64_t>(plain))
            << "\"" << text << "\": " << memo << " against " << plain;
    }
    RealMemo& memo() { return *memo_; }

private:
    Field field_, plain_field_;
    std::unique_ptr<RealMemo> memo_ = std::make_unique<RealMemo>();
};

TEST(RealMemo, RepeatedTextsAsTheConversion) {
    // clang-format off
    const std::vector<std::string> edges = {
        "0", "-0", "0.0", "-0.0", "-.0", ".5", "-.5", "5.", "+1.5", "+0", "1e5", "-1e-5", "1.5E+2", "1e", "0x1p3",
        "0x10", " 1.5", "  -2", "\t7.25", "1.5 ", "inf", "-inf", "nan", "INF", "-", "+", ".", "..", "-.", "abc", "x.5",
        "12,5", "1\xff", "\xff" "1", "1234567", "-123456", "9999999", "12345678", "-1234567", "366.5", "930.0",
        "1.", "1..", "00000.0", "0000001",
        // a NUL byte ends a number: such a text meets the text before it at its place
        std::string("1\0" "5", 3), std::string("1", 1), std::string("\0", 1), std::string("-\0" "1", 3),
        std::string("12.5\0" "7", 6), std::string("12.5", 4), std::string(" \0" "1", 3), std::string("1e\0" "5", 4),
        std::string("\0\0", 2),
    };
    // clang-format on
    MemoCheck check(17);
    std::mt19937 rng(23);
    // Each text again and again, in turns and at random: held or not held.
    for (int round = 0; round < 3; ++round)
        for (const std::string& t : edges) check.expect_as_conversion(t);
    for (int n = 0; n < 20000 && !HasFailure(); ++n) check.expect_as_conversion(edges[rng() % edges.size()]);
}

TEST(RealMemo, RandomTextsWithRepeatsAsTheConversion) {
    std::mt19937 rng(31);
    MemoCheck check(41);
    // A pool of texts of every shape and length around the memo's limit,
    // drawn with many repeats (a few texts often, most rarely).
    static constexpr char kAlphabet[] = "0123456789012345678901234567890123456789..--+eEx \t";
    std::vector<std::string> pool;
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const std::size_t length = 1 + rng() % (RealMemo::kMaxText + 3);
        if (n % 3 == 0) {
            for (std::size_t k = 0; k < length; ++k) text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
        } else {
            text = digits(rng, 1 + rng() % 4);
            if (rng() % 3 == 0) text.insert(0, 1, '-');
            if (rng() % 4 != 0) text += "." + digits(rng, rng() % 3);
        }
        pool.push_back(text);
    }
    for (int n = 0; n < 400000 && !HasFailure(); ++n) {
        const std::size_t pick = rng() % 8 != 0 ? rng() % 40 : rng() % pool.size();
        check.expect_as_conversion(pool[pick]);
    }
}

TEST(RealMemo, TextsThatShareAPlaceAsTheConversion) {
    // Texts of every length up to the limit that meet at the place of "0.0",
    // converted in turns, so that each replaces the one before there.
    // (A key is read from a word of the text's field.)
    std::vector<std::string> meeting = {"0.0"};
    const char home_field[kFieldReach] = "0.0";
    const std::size_t home = RealMemo::place_of(home_field, 3);
    std::mt19937 rng(53);
    while (meeting.size() < 24) {
        const std::size_t length = 1 + rng() % RealMemo::kMaxText;
        std::string text = digits(rng, length);
        if (rng() % 2 == 0) text[0] = '-';
        if (length > 2 && rng() % 2 == 0) text[1 + rng() % (length - 2)] = '.';
        if (rng() % 5 == 0) text[rng() % length] = "ex- "[rng() % 4];
        char field[kFieldReach + 16] = {};
        std::memcpy(field, text.data(), text.size());
        if (RealMemo::place_of(field, text.size()) == home) meeting.push_back(text);
    }
    MemoCheck check(61);
    for (int n = 0; n < 5000 && !HasFailure(); ++n) check.expect_as_conversion(meeting[n % 3 == 0 ? 0 : rng() % 24]);
}

TEST(RealMemo, RestsWhereTextsDoNotRepeatAndTriesAgain) {
    MemoCheck check(71);
    // Texts that repeat keep it at work.
    for (uint32_t n = 0; n < 4 * RealMemo::kWindow; ++n) check.expect_as_conversion(std::to_string(n % 50) + ".5");
    EXPECT_FALSE(check.memo().resting());
    // Texts that never repeat: it rests after one window.
    uint32_t n = 0;
    for (; n < 2 * RealMemo::kWindow && !check.memo().resting(); ++n) check.expect_as_conversion(std::to_string(n));
    EXPECT_TRUE(check.memo().resting());
    EXPECT_LE(n, RealMemo::kWindow);
    // Resting it converts exactly as well, and after kRest texts it may take
    // it tries again; texts too long for it do not count.
    for (uint32_t k = 0; k < RealMemo::kRest / 2; ++k) check.expect_as_conversion("123456789.5");
    for (uint32_t k = 1; k < RealMemo::kRest && !HasFailure(); ++k) {
        check.expect_as_conversion(std::to_string(k % 100) + ".25");
        EXPECT_TRUE(check.memo().resting());
    }
    check.expect_as_conversion("1.25");
    EXPECT_FALSE(check.memo().resting());
    // Repeating texts then keep it at work again.
    for (uint32_t k = 0; k < 4 * RealMemo::kWindow; ++k) check.expect_as_conversion(std::to_string(k % 20));
    EXPECT_FALSE(check.memo().resting());
}

// Through the reader: a group's numbers are taken from its own field, also
// when a longer text stood there before.
TEST(NumberScanInField, GroupNumbersFromTheRecordsField) {
    const std::vector<std::string> values = {"400540.284512605",
                                             "930.0",
                                             "-5600533.70942481",
                                             "1",
                                             "-0",
                                             "12345678.5",
                                             "0.1234567890123456789",
                                             "7",
                                             ".",
                                             "1.5e3",
                                             "-42"};
    std::string drawing;
    for (const std::string& v : values) drawing += " 40\n" + v + "\n 70\n" + v + "\n";
    GroupReader reader(drawing);
    dxf_group g;
    for (const std::string& v : values) {
        for (int code : {40, 70}) {
            SCOPED_TRACE("value \"" + v + "\" of code " + std::to_string(code));
            ASSERT_EQ(reader.read_group(g), 1);
            double lib_real = g.real_value();  // a text without a number keeps the record's numbers
            long lib_int = g.int_value();
            std::sscanf(v.c_str(), "%lf", &lib_real);
            std::sscanf(v.c_str(), "%ld", &lib_int);
            EXPECT_EQ(std::signbit(g.real_value()), std::signbit(lib_real));
            EXPECT_EQ(g.real_value(), lib_real);
            EXPECT_EQ(g.int_value(), lib_int);
        }
    }
}

}  // namespace
}  // namespace tarnex
