// The group reader: lines and groups as the text-mode input gives them, kinds
// by code, the two number conversions, push-back, and finding sections and
// tables from the start of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "dxf/group_reader.h"
#include "dxf/number_scan.h"

namespace tarnex {

// Where a code-0 skim from `pos` stops before the careful reading takes over.
struct SkimProbe {
    static std::size_t stop(GroupReader& reader, std::size_t pos, std::span<const std::string_view> texts) {
        return reader.pass_over(pos, 0, texts);
    }
};

namespace {

// Reads every group of the current pass as "code|text".
std::vector<std::string> rest_of_pass(GroupReader& reader) {
    std::vector<std::string> groups;
    dxf_group g;
    while (reader.read_group(g) == 1) groups.push_back(std::to_string(g.code) + "|" + g.text);
    return groups;
}

dxf_group next_group(GroupReader& reader) {
    dxf_group g;
    EXPECT_EQ(reader.read_group(g), 1);
    return g;
}

bool same_group(const dxf_group& a, const dxf_group& b) {
    const double ar = a.real_value(), br = b.real_value();
    return a.kind == b.kind && a.code == b.code && a.int_value() == b.int_value() &&
           std::memcmp(&ar, &br, sizeof(double)) == 0 && std::strcmp(a.text, b.text) == 0;
}

using Strings = std::vector<std::string>;

TEST(GroupReaderLines, RightAlignedCodesWithCrLfFindTheSection) {
    GroupReader reader(
        "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n"
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1.5\r\n"
        "  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
    ASSERT_EQ(reader.position_file("ENTITIES"), 0);
    dxf_group g = next_group(reader);
    EXPECT_EQ(g.code, 0);
    EXPECT_EQ(g.kind, ValueKind::text);
    EXPECT_STREQ(g.text, "LINE");
    EXPECT_EQ(rest_of_pass(reader), (Strings{"8|0", "10|1.5", "0|ENDSEC", "0|EOF"}));
}

TEST(GroupReaderLines, ValueTextKeepsTabsAndLosesOnlySpaces) {
    GroupReader reader("0\n   LINE   \n0\nENDSEC\t\n0\n\tARC \n9\n     \n1\n a  b \n");
    dxf_group g = next_group(reader);
    EXPECT_STREQ(g.text, "LINE");
    EXPECT_TRUE(g.is(0, "LINE"));
    g = next_group(reader);
    EXPECT_STREQ(g.text, "ENDSEC\t");
    EXPECT_FALSE(g.is(0, "ENDSEC"));
    EXPECT_STREQ(next_group(reader).text, "\tARC");
    EXPECT_STREQ(next_group(reader).text, "");
    EXPECT_STREQ(next_group(reader).text, "a  b");
}

TEST(GroupReaderLines, StripRemovesLeadingAndTrailingSpacesOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : std::vector<Case>{
             {"", ""}, {"   ", ""}, {"  a b  ", "a b"}, {"\ta\t", "\ta\t"}, {" \t x \t ", "\t x \t"}, {"x", "x"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(strip(c.in), c.out);
    }
}

TEST(GroupReaderLines, KindIsDecidedByTheCodeAlone) {
    struct Case {
        int code;
        ValueKind kind;
    };
    constexpr ValueKind T = ValueKind::text, R = ValueKind::real, I = ValueKind::integer;
    const std::vector<Case> cases = {
        {0, T},   {9, T},   {10, R},    {48, R},     {49, I},     {50, R},  {58, R},  {59, I},  {62, I},  {209, I},
        {210, R}, {211, I}, {219, I},   {220, R},    {221, I},    {229, I}, {230, R}, {231, I}, {999, I}, {1000, I},
        {-1, I},  {-5, I},  {32767, I}, {-32768, I}, {-32767, I}, {8, T},   {11, R},  {30, R},  {51, R},  {100, I}};
    std::string file;
    for (const Case& c : cases) file += std::to_string(c.code) + "\n7\n";
    GroupReader reader(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        dxf_group g = next_group(reader);
        EXPECT_EQ(g.code, c.code);
        EXPECT_EQ(g.kind, c.kind);
        EXPECT_EQ(kind_of_code(static_cast<int16_t>(c.code)), c.kind);
        // Every value is converted both ways and kept as text, whatever the kind.
        EXPECT_EQ(g.int_value(), 7);
        EXPECT_EQ(g.real_value(), 7.0);
        EXPECT_STREQ(g.text, "7");
    }

    GroupReader comment("999\n  a comment, kept  \n");
    dxf_group g = next_group(comment);
    EXPECT_EQ(g.kind, ValueKind::integer);
    EXPECT_STREQ(g.text, "a comment, kept");
}

TEST(GroupReaderLines, ValueLineIsConvertedAsIntegerAndReal) {
    struct Case {
        const char* value;
        bool has_int;
        int32_t int_value;
        bool has_real;
        double real_value;
    };
    // A field without a number keeps what the caller's record held (-99 / -9.5 here).
    const std::vector<Case> cases = {
        {"7", true, 7, true, 7.0},
        {"1.5", true, 1, true, 1.5},
        {"-2.75", true, -2, true, -2.75},
        {"  +3  ", true, 3, true, 3.0},
        {"1e", true, 1, true, 1.0},
        {"2.5xyz", true, 2, true, 2.5},
        {"1.5E+02", true, 1, true, 150.0},
        {".5", false, 0, true, 0.5},
        {"0x", true, 0, false, 0},
        {"infi", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"\t12", true, 12, true, 12.0},
        {"99999999999", true, INT32_MAX, true, 99999999999.0},
        {"-99999999999", true, INT32_MIN, true, -99999999999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        GroupReader reader(std::string("40\n") + c.value + "\n");
        dxf_group g;
        g.set_int_value(-99);
        g.set_real_value(-9.5);
        ASSERT_EQ(reader.read_group(g), 1);
        EXPECT_EQ(g.int_value(), c.has_int ? c.int_value : -99);
        EXPECT_EQ(g.real_value(), c.has_real ? c.real_value : -9.5);
        // The copy kept for push-back is the record as delivered.
        EXPECT_TRUE(same_group(reader.last_group(), g));
    }
}

TEST(GroupReaderLines, FieldsWithoutNumberKeepTheValuesOfTheRecordPassed) {
    GroupReader reader("10\n4.25\n1\nTEXT\n");
    dxf_group first = next_group(reader);
    EXPECT_EQ(first.real_value(), 4.25);
    // Another record, with its own earlier values, receives the text group.
    dxf_group other;
    other.set_int_value(12);
    other.set_real_value(0.5);
    ASSERT_EQ(reader.read_group(other), 1);
    EXPECT_EQ(other.code, 1);
    EXPECT_STREQ(other.text, "TEXT");
    EXPECT_EQ(other.int_value(), 12);
    EXPECT_EQ(other.real_value(), 0.5);
}

// Numbers are converted only when asked for; a record read again and again
// without being asked must still hold, for a text without a number, the
// number of the last text that had one.
TEST(GroupReaderLines, NumbersNotAskedForCarryOverAsIfConvertedAtOnce) {
    GroupReader reader("10\n5\n1\nabc\n10\n0x\n10\n7\n10\n.5\n1\ninfinity\n10\n-\n");
    dxf_group g;
    struct Step {
        int32_t int_value;
        double real_value;
    };
    // Expected numbers after each read, had every value been converted on reading.
    const Step steps[] = {{5, 5.0}, {5, 5.0}, {0, 5.0}, {7, 7.0}, {7, 0.5}, {7, INFINITY}, {7, INFINITY}};
    for (std::size_t asked = 0; asked <= std::size(steps); ++asked) {
        SCOPED_TRACE("asked after read " + std::to_string(asked));
        GroupReader r("10\n5\n1\nabc\n10\n0x\n10\n7\n10\n.5\n1\ninfinity\n10\n-\n");
        dxf_group rec;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            ASSERT_EQ(r.read_group(rec), 1);
            if (i == asked || i + 1 == std::size(steps)) {
                EXPECT_EQ(rec.int_value(), steps[i].int_value) << "read " << i;
                EXPECT_EQ(rec.real_value(), steps[i].real_value) << "read " << i;
            }
        }
    }
    // A copy handed back by push-back converts the same way as the original.
    ASSERT_EQ(reader.read_group(g), 1);
    reader.push_back();
    dxf_group copy;
    ASSERT_EQ(reader.read_group(copy), 1);
    EXPECT_EQ(copy.real_value(), 5.0);
    EXPECT_EQ(g.real_value(), 5.0);
}

// Name groups after a number group leave its numbers in the record however
// and whenever they are asked for: at once, after the group was handed back
// into the same or another record, through last_group(), or in a copy of the
// record while names go on into the original; for short and long numbers,
// LF and CR LF lines, and the groups read the long way (a CR byte inside a
// name, a NUL byte in the input). The numbers expected are those "%ld" and
// "%lf" read from the number's text, else those of the group before it.
TEST(GroupReaderLines, NamesAfterANumberKeepItsNumbersHoweverAsked) {
    // The last two numbers are 31 and 32 characters long: the longest set
    // aside as text and the shortest converted before the name replaces it.
    const char* const numbers[] = {"7",
                                   "-12.5",
                                   "400075.912640077",
                                   " 3.25 ",
                                   "0x1A",
                                   "1e5",
                                   "12345678901234567890",
                                   "-1234567890123456.78901234567890123",
                                   "1234567890.12345678901234567890",
                                   "-1234567890.12345678901234567890"};
    struct Ending {
        const char* name;
        std::string eol, name_tail;
    };
    const Ending endings[] = {{"LF", "\n", ""},
                              {"CR LF", "\r\n", ""},
                              {"CR inside a name", "\n", "\rX"},
                              {"NUL", "\n", std::string("\0Z", 2)}};
    enum class Ask { at_once, handed_back, handed_back_into_another, last_group, copy };
    for (const char* number : numbers) {
        long expected_int = -4;
        double expected_real = -4.0;
        const std::string stripped(strip(number));
        if (long v; std::sscanf(stripped.c_str(), "%ld", &v) == 1)
            expected_int = std::clamp<long>(v, INT32_MIN, INT32_MAX);
        if (double d; std::sscanf(stripped.c_str(), "%lf", &d) == 1) expected_real = d;
        for (const Ending& e : endings) {
            for (int names : {1, 3}) {
                // Code lines met before are read the usual way.
                std::string raw = "0" + e.eol + "LINE" + e.eol + "10" + e.eol + "1" + e.eol + "70" + e.eol + "-4" +
                                  e.eol + "10" + e.eol + number + e.eol;
                for (int n = 0; n < names; ++n) raw += "0" + e.eol + "LINE" + e.name_tail + e.eol;
                for (int n = 0; n < 12; ++n) raw += "999" + e.eol + "pad" + e.eol;  // the usual groups' lookahead
                for (int read = 0; read <= names; ++read) {
                    for (Ask ask :
                         {Ask::at_once, Ask::handed_back, Ask::handed_back_into_another, Ask::last_group, Ask::copy}) {
                        SCOPED_TRACE(std::string(number) + ", " + e.name + ", " + std::to_string(names) + " names, " +
                                     std::to_string(read) + " read, way " + std::to_string(static_cast<int>(ask)));
                        GroupReader reader(raw);
                        dxf_group g;
                        for (int i = 0; i < 4 + read; ++i) ASSERT_EQ(reader.read_group(g), 1);
                        ASSERT_EQ(g.code, read == 0 ? 10 : 0);
                        const auto expect_numbers = [&](const dxf_group& r) {
                            EXPECT_EQ(r.int_value(), expected_int);
                            EXPECT_EQ(std::bit_cast<uint64_t>(r.real_value()), std::bit_cast<uint64_t>(expected_real));
                        };
                        switch (ask) {
                            case Ask::at_once: expect_numbers(g); break;
                            case Ask::handed_back:
                                reader.push_back();
                                ASSERT_EQ(reader.read_group(g), 1);
                                ASSERT_EQ(reader.read_group(g), 1);  // the next name, or the first pad
                                expect_numbers(g);
                                break;
                            case Ask::handed_back_into_another: {
                                reader.push_back();
                                dxf_group other;
                                other.set_int_value(55);
                                other.set_real_value(5.5);
                                ASSERT_EQ(reader.read_group(other), 1);
                                EXPECT_EQ(other.code, g.code);
                                expect_numbers(other);
                                break;
                            }
                            case Ask::last_group: expect_numbers(reader.last_group()); break;
                            case Ask::copy: {
                                const dxf_group copy = g;
                                ASSERT_EQ(reader.read_group(g), 1);
                                ASSERT_EQ(reader.read_group(g), 1);
                                expect_numbers(copy);
                                expect_numbers(g);
                                break;
                            }
                        }
                    }
                }
            }
        }
    }
}

// Two records, each with the numbers of its own number group kept through
// names: a name read into one of them is handed back with that record's
// numbers, not with those of the record read before.
TEST(GroupReaderLines, NamesHandedBackCarryTheNumbersOfTheirOwnRecord) {
    std::string raw = "0\nLINE\n10\n1\n10\n2.5\n0\nLINE\n10\n-7.75\n0\nLINE\n0\nLINE\n";
    for (int n = 0; n < 12; ++n) raw += "999\npad\n";  // the usual groups' lookahead
    GroupReader reader(raw);
    dxf_group first, second;
    ASSERT_EQ(reader.read_group(first), 1);
    ASSERT_EQ(reader.read_group(first), 1);
    ASSERT_EQ(reader.read_group(first), 1);   // 2.5
    ASSERT_EQ(reader.read_group(first), 1);   // a name
    ASSERT_EQ(reader.read_group(second), 1);  // -7.75
    ASSERT_EQ(reader.read_group(second), 1);  // a name
    ASSERT_EQ(reader.read_group(first), 1);   // a name again, into the first record
    reader.push_back();
    dxf_group other;
    ASSERT_EQ(reader.read_group(other), 1);
    EXPECT_TRUE(other.is(0, "LINE"));
    EXPECT_EQ(other.int_value(), 2);
    EXPECT_EQ(other.real_value(), 2.5);
    EXPECT_EQ(second.int_value(), -7);
    EXPECT_EQ(second.real_value(), -7.75);
    EXPECT_EQ(first.real_value(), 2.5);
}

TEST(GroupReaderLines, AFailedReadKeepsTheNumbersOfTheLastGroup) {
    // The numbers not yet asked for are those of "5", whatever text the failed read leaves.
    for (const char* tail : {"abc\n0\n", "", "70\n", "\n1\n"}) {
        SCOPED_TRACE(std::string("after \"5\": ") + tail);
        GroupReader reader(std::string("70\n9\n70\n5\n") + tail);
        dxf_group g;
        ASSERT_EQ(reader.read_group(g), 1);
        EXPECT_EQ(g.int_value(), 9);
        ASSERT_EQ(reader.read_group(g), 1);
        EXPECT_EQ(reader.read_group(g), 0);
        EXPECT_EQ(g.int_value(), 5);
        EXPECT_EQ(g.real_value(), 5.0);
        EXPECT_EQ(g.text_view(), std::string_view(g.text)) << "the text and its length agree";
    }
}

TEST(GroupReaderLines, CodeLineIsReadAsALeadingInteger) {
    GroupReader reader("10abc\n1.5\n 20 x\n2.5\n+30\n3.5\n");
    EXPECT_EQ(next_group(reader).code, 10);
    EXPECT_EQ(next_group(reader).code, 20);
    EXPECT_EQ(next_group(reader).code, 30);
}

TEST(GroupReaderLines, EverySpellingOfACodeGivesItsOwnNumberOnEveryRead) {
    // The same digits with other blanks, zeros or lengths, met again and again.
    const std::string spellings =
        "10\na\n 10\nb\n010\nc\n1\nd\n01\ne\n100\nf\n10 \ng\n  7\nh\n7\ni\n"
        "99999999999\nj\n-3\nk\n10\nl\n";
    const Strings expected = {"10|a", "10|b", "10|c", "1|d",     "1|e",  "100|f",
                              "10|g", "7|h",  "7|i",  "32767|j", "-3|k", "10|l"};
    GroupReader twice(spellings + spellings);
    Strings both = expected;
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(rest_of_pass(twice), both);
    // A line that only looks like a code met before is still no number.
    GroupReader ended(spellings + "x10\nm\n10\nn\n");
    EXPECT_EQ(rest_of_pass(ended), expected);
}

// Code lines of 1 to 8 characters, each met again and again, give their code
// with LF and with CR LF line ends, also where a group of a CR LF input lacks
// the CR byte of its code or its value line, and however its value begins.
TEST(GroupReaderLines, CodeLinesOfEveryLengthGiveTheirCodeWithEitherLineEnd) {
    struct Spelling {
        std::string line;
        std::string expected;
    };
    std::vector<Spelling> spellings;
    for (int width = 1; width <= 8; ++width) {
        const std::string digits = std::to_string(3 * width);
        const std::string line = std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
        for (const char* value : {"7", "0.5", "-2", "name", " x ", ""})
            spellings.push_back({line + "|" + value, digits + "|" + std::string(strip(value))});
    }
    // How each group's two lines end: both the same, or one of them without its CR byte.
    const std::vector<std::pair<std::string, std::string>> endings = {
        {"\n", "\n"}, {"\r\n", "\r\n"}, {"\n", "\r\n"}, {"\r\n", "\n"}};
    for (std::size_t kind = 0; kind < endings.size(); ++kind) {
        std::string text;
        Strings expected;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < spellings.size(); ++i) {
                const std::string& one = spellings[i].line;
                const std::size_t bar = one.find('|');
                // Mixed line ends only in every other group of a CR LF input.
                const auto& ends = kind >= 2 && i % 2 == 1 ? endings[1] : endings[kind];
                text += one.substr(0, bar) + ends.first + one.substr(bar + 1) + ends.second;
                expected.push_back(spellings[i].expected);
            }
        }
        GroupReader reader(text);
        EXPECT_EQ(rest_of_pass(reader), expected) << "line ends " << kind;
    }
}

TEST(GroupReaderLines, CodeLineWithoutNumberEndsThePassUntilTheNextRewind) {
    const std::string file = "0\nSECTION\n2\nENTITIES\n0\nLINE\nabc\n0\n0\nCIRCLE\n0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n";
    GroupReader reader(file);
    ASSERT_EQ(reader.position_file("ENTITIES"), 0);
    dxf_group g = next_group(reader);
    EXPECT_TRUE(g.is(0, "LINE"));
    g.kind = ValueKind::real;
    EXPECT_EQ(reader.read_group(g), 0);
    EXPECT_EQ(g.kind, ValueKind::none) << "no code was converted";
    // Nothing after the letters is read in this pass, although groups follow.
    EXPECT_EQ(reader.read_group(g), 0);
    EXPECT_EQ(reader.read_group(g), 0);

    // The next pass meets the same line again.
    ASSERT_EQ(reader.position_file("ENTITIES"), 0);
    EXPECT_EQ(rest_of_pass(reader), (Strings{"0|LINE"}));
    // A section behind it is never found.
    EXPECT_EQ(reader.position_file("BLOCKS"), 1);
    EXPECT_EQ(reader.read_group(g), 0);
}

TEST(GroupReaderLines, EmptyCodeLineEndsThePass) {
    GroupReader reader("0\nLINE\n\n0\n0\nARC\n");
    EXPECT_EQ(rest_of_pass(reader), (Strings{"0|LINE"}));
}

TEST(GroupReaderLines, EndOfInputInsideOrAfterAGroup) {
    struct Case {
        const char* file;
        Strings groups;
        ValueKind kind_after;  // kind left by the failing read
    };
    const std::vector<Case> cases = {
        {"0\nLINE\n0\nEOF", {"0|LINE", "0|EOF"}, ValueKind::none},  // last line without LF is still a line
        {"0\nLINE\n8", {"0|LINE"}, ValueKind::text},                // code without its value line
        {"0\nLINE\n10\n", {"0|LINE"}, ValueKind::real},
        {"0\nLINE\n", {"0|LINE"}, ValueKind::none},
        {"", {}, ValueKind::none},
        {"0\n\n", {"0|"}, ValueKind::none},  // an empty value line is a value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GroupReader reader(c.file);
        Strings got;
        dxf_group g;
        while (reader.read_group(g) == 1) got.push_back(std::to_string(g.code) + "|" + g.text);
        EXPECT_EQ(got, c.groups);
        EXPECT_EQ(g.kind, c.kind_after);
        EXPECT_EQ(reader.read_group(g), 0);
    }
}

TEST(GroupReaderLines, CtrlZEndsEveryPassAndCarriageReturnsVanish) {
    const std::string file =
        "0\r\nSECTION\r\n2\r\nENTI\rTIES\r\n0\r\nLINE\r\n\x1a"
        "0\nCIRCLE\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n";
    GroupReader reader(file);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(reader.position_file("ENTITIES"), 0);
        EXPECT_EQ(rest_of_pass(reader), (Strings{"0|LINE"}));
        EXPECT_EQ(reader.position_file("BLOCKS"), 1);
        EXPECT_EQ(rest_of_pass(reader), Strings{});
    }

    GroupReader inside("0\nLI\x1aNE\n0\nARC\n");
    EXPECT_EQ(rest_of_pass(inside), (Strings{"0|LI"}));
}

// The input is searched for its end and its CR and NUL bytes in blocks of 64
// bytes: the first 0x1A ends it wherever it falls, with CR and NUL bytes
// before it, after it or in the same block, and the groups before it read
// as they do without the bytes after it.
TEST(GroupReaderLines, CtrlZEndsTheInputWhereverItFallsInABlock) {
    std::string groups;
    while (groups.size() < 340) groups += " 10\n1.5\n  0\nLINE\n";
    for (std::size_t at = 0; at < 260; ++at) {
        for (const std::string& extra : {std::string(), std::string("\r"), std::string(1, '\0')}) {
            for (bool before : {false, true}) {
                std::string raw = groups;
                raw.insert(at, 1, '\x1a');
                const std::size_t where = before ? at / 2 : at + 1 + at % 70;
                raw.insert(where, extra);
                const std::size_t end = before ? at + extra.size() : at;
                SCOPED_TRACE(testing::PrintToString(raw.substr(0, end + 1)));
                GroupReader reader(raw), cut(raw.substr(0, end));
                EXPECT_EQ(reader.data(), std::string_view(raw).substr(0, end));
                EXPECT_EQ(rest_of_pass(reader), rest_of_pass(cut));
            }
        }
    }
}

TEST(GroupReaderLines, GroupsOfEveryLengthReadAlikeAnywhereInTheInput) {
    // Short and long code and value lines, groups that straddle word
    // boundaries and the end of the input, with and without a last line feed:
    // every group as a plain split of the lines gives it.
    std::mt19937 rng(1991);
    const char* const spellings[] = {"0", "  0", " 10", "8", "62", "  999", "1000", "       20", "0000000010"};
    for (int file = 0; file < 300 && !HasFailure(); ++file) {
        std::string text;
        Strings expected, blocks;
        const int groups = 1 + static_cast<int>(rng() % 40);
        for (int g = 0; g < groups; ++g) {
            const std::string code = spellings[rng() % std::size(spellings)];
            std::string value(rng() % 3 == 0 ? rng() % 30 : rng() % 8, 'x');
            for (char& c : value) c = "ab 1.5-E"[rng() % 8];
            text += code + "\n" + value + "\n";
            const std::string stripped(strip(value));
            expected.push_back(std::to_string(std::stoi(code)) + "|" + stripped);
            if (std::stoi(code) == 0) blocks.push_back(stripped);
        }
        // No line feed after the last value (an empty one would then be no line at all).
        if (rng() % 2 == 0 && text[text.size() - 2] != '\n') text.pop_back();
        GroupReader reader(text);
        EXPECT_EQ(rest_of_pass(reader), expected) << text;
        GroupReader skimmed(text);
        Strings seen;
        std::string_view name;
        while (skimmed.skim_until(0, name) == 1) seen.emplace_back(name);
        EXPECT_EQ(seen, blocks) << text;
        // Given texts, only the code-0 groups of those texts.
        static constexpr std::string_view kTexts[] = {"ab", "x"};
        Strings chosen, wanted_only;
        for (const std::string& b : blocks)
            if (b == kTexts[0] || b == kTexts[1]) wanted_only.push_back(b);
        GroupReader filtered(text);
        while (filtered.skim_until(0, name, kTexts) == 1) chosen.emplace_back(name);
        EXPECT_EQ(chosen, wanted_only) << text;
    }
}

// Runs of groups of one length from 4 to 33 bytes after a lead of 0 to 63
// bytes: groups of every length start at every place within a 64-byte block,
// so at every distance from where the line feeds of an earlier start were
// taken; the longest are no usual groups. Every group as a plain split gives it.
TEST(GroupReaderLines, GroupsOfOneLengthReadAlikeAfterEveryLead) {
    for (const char* line_end : {"\n", "\r\n"}) {
        for (std::size_t lead = 0; lead < 64; ++lead) {
            for (std::size_t length = 4; length <= 33; ++length) {
                // The lead is one group of a long name.
                std::string text = "999\n" + std::string(lead, 'n') + line_end;
                Strings expected = {"999|" + std::string(lead, 'n')};
                const std::size_t ends = 2 * std::strlen(line_end);
                for (int g = 0; g < 12; ++g) {
                    const std::string code = g % 2 == 0 ? " 10" : "8";
                    const std::size_t value_length = length > code.size() + ends ? length - code.size() - ends : 0;
                    std::string value(value_length, 'x');
                    if (!value.empty()) value[0] = g % 3 == 0 ? '7' : 'a';
                    text += code + line_end + value + line_end;
                    expected.push_back(std::to_string(std::stoi(code)) + "|" + value);
                }
                GroupReader reader(text);
                ASSERT_EQ(rest_of_pass(reader), expected) << "lead " << lead << ", length " << length;
            }
        }
    }
}

TEST(GroupReaderLines, CarriageReturnsAndCtrlZReadAsIfRemovedFirst) {
    // CR bytes before line feeds, inside lines, on lines of their own and in
    // long lines, NUL bytes, and a 0x1A with bytes after it: every group, every
    // skimmed name and every section position as in the input with the CR
    // bytes removed and cut at the 0x1A.
    std::mt19937 rng(1713);
    const char* const spellings[] = {"0", "  0", " 10", "8", "62", "1000", "       20", "\r", ""};
    const char* const values[] = {"SECTION", "ENTITIES", "BLOCKS", "BLOCK", "LINE",
                                  " 1.25 ",  "-3e2",     "7",      "",      "ENDSEC"};
    auto groups_of = [](GroupReader& reader) {
        std::vector<std::string> all;
        dxf_group g;
        while (reader.read_group(g) == 1)
            all.push_back(std::to_string(g.code) + "|" + g.text + "|" + std::to_string(g.int_value()) + "|" +
                          std::to_string(g.real_value()));
        return all;
    };
    for (int file = 0; file < 2000 && !HasFailure(); ++file) {
        std::string text;
        const int groups = 1 + static_cast<int>(rng() % 30);
        for (int g = 0; g < groups; ++g) {
            std::string value = values[rng() % std::size(values)];
            if (rng() % 8 == 0) value += std::string(rng() % 120, "ab\r 5"[rng() % 5]);
            text += std::string(spellings[rng() % std::size(spellings)]) + "\n" + value + "\n";
        }
        std::string raw;
        for (char c : text) {
            const unsigned pick = static_cast<unsigned>(rng() % 100);
            if (c == '\n' && pick < 60) raw += '\r';  // CR LF, mostly
            if (pick == 60) raw += '\r';              // a CR anywhere
            if (pick == 61 && rng() % 20 == 0) raw += '\0';
            raw += c;
        }
        if (rng() % 4 == 0)
            raw.insert(rng() % (raw.size() + 1),
                       "\x1a"
                       "0\nLINE\n");
        if (rng() % 2 == 0 && !raw.empty()) raw.pop_back();
        std::string clean = raw.substr(0, raw.find('\x1a'));
        clean.erase(std::remove(clean.begin(), clean.end(), '\r'), clean.end());

        GroupReader reader(raw), expected(clean);
        ASSERT_EQ(groups_of(reader), groups_of(expected)) << testing::PrintToString(raw);
        for (const char* name : {"ENTITIES", "BLOCKS"}) {
            ASSERT_EQ(reader.position_file(name), expected.position_file(name)) << name;
            ASSERT_EQ(groups_of(reader), groups_of(expected)) << name << testing::PrintToString(raw);
        }
        GroupReader skimmed(raw), skimmed_clean(clean);
        std::string_view a, b;
        for (;;) {
            const int16_t got = skimmed.skim_until(0, a);
            ASSERT_EQ(got, skimmed_clean.skim_until(0, b));
            if (got == 0) break;
            ASSERT_EQ(a, b);
        }
        // The block-name skim: code-0 groups of two texts only, then the next
        // code-2 group; the sections found on the way as a search finds them.
        static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
        GroupReader names(raw), names_clean(clean);
        for (int step = 0;; ++step) {
            const int16_t wanted = step % 2 == 0 ? 0 : 2;
            std::span<const std::string_view> texts;
            if (wanted == 0) texts = kBlockOrEnd;
            const int16_t got = names.skim_until(wanted, a, texts);
            ASSERT_EQ(got, names_clean.skim_until(wanted, b, texts)) << testing::PrintToString(raw);
            if (got == 0) break;
            ASSERT_EQ(a, b);
        }
        for (const char* name : {"ENTITIES", "BLOCKS"}) {
            GroupReader fresh(clean);
            ASSERT_EQ(names.position_file(name), fresh.position_file(name)) << name << testing::PrintToString(raw);
            ASSERT_EQ(groups_of(names), groups_of(fresh)) << name;
        }
    }
}

// Every group, text, kind and number (asked for at random moments) as a
// plain reading gives it: the input cut at its 0x1A, CR bytes removed, split
// into lines at the line feeds, each cut at a NUL byte and at 99 characters;
// the code line read by "%ld" and clamped to 16 bits, the stripped text by
// "%ld" and "%lf" into the numbers it holds, else the numbers kept. Groups of
// every length at every alignment, with push-back at random moments.
TEST(GroupReaderLines, EveryGroupAsAPlainReadingGivesIt) {
    std::mt19937 rng(2412);
    const char* const spellings[] = {"0",    "  0",        " 10", "8",  "62",  "  999", "1000",        "       20",
                                     "1071", "0000000010", "",    "x7", " 7a", "\t5",   "99999999999", "-1"};
    const char* const values[] = {
        "1.5",      "-3",  "0",       "0x1A",     " 12 ", "LINE", "",     "   ",   "inf",
        "nan",      "-.5", "+",       "1e5",      "-",    ".",    "0X",   "\tab",  "123456.789012345678",
        "SECTION",  "2",   "  -7.25", "ENTITIES", "a b ", "+0x7", "-0.0", "9e999", "400075.912640077",
        "-56.00695"};
    struct Expected {
        int16_t got;
        int16_t code;
        ValueKind kind;
        std::string text;
        int32_t int_value;
        double real_value;
    };
    for (int file = 0; file < 1500 && !HasFailure(); ++file) {
        const bool crlf = rng() % 2 == 0;
        std::string raw;
        const int groups = 1 + static_cast<int>(rng() % 40);
        for (int g = 0; g < groups; ++g) {
            std::string code = spellings[rng() % std::size(spellings)];
            if (rng() % 6 != 0) code = spellings[rng() % 6];  // mostly the usual codes
            std::string value = values[rng() % std::size(values)];
            if (rng() % 10 == 0) value = std::string(rng() % 130, "ab 5."[rng() % 5]);
            for (std::string* line : {&code, &value}) {
                raw += *line;
                if (crlf || rng() % 20 == 0) raw += '\r';
                raw += '\n';
            }
        }
        // Now and then a lone CR, a NUL or a 0x1A, and no last line feed.
        const unsigned oddity = static_cast<unsigned>(rng() % 8);
        if (oddity < 3) raw.insert(rng() % raw.size(), 1, "\r\0\x1a"[oddity]);
        if (rng() % 4 == 0) raw.pop_back();

        // The plain reading.
        std::string clean = raw.substr(0, raw.find('\x1a'));
        clean.erase(std::remove(clean.begin(), clean.end(), '\r'), clean.end());
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < clean.size();) {
            std::size_t end = clean.find('\n', at);
            if (end == std::string::npos) end = clean.size();
            std::string line = clean.substr(at, end - at);
            lines.push_back(line.substr(0, std::min(line.find('\0'), std::size_t{99})));
            at = end + 1;
        }
        std::vector<Expected> expected;
        int16_t last_code = 0;  // a read that fails before a code leaves the code read before
        int32_t int_value = 0;
        double real_value = 0.0;
        for (std::size_t i = 0;; i += 2) {
            Expected e{0, last_code, ValueKind::none, "", int_value, real_value};
            if (i >= lines.size()) {
                expected.push_back(e);
                break;
            }
            long code = 0;
            if (std::sscanf(lines[i].c_str(), "%ld", &code) != 1) {
                e.text = lines[i];
                expected.push_back(e);
                break;
            }
            e.code = static_cast<int16_t>(std::clamp<long>(code, INT16_MIN, INT16_MAX));
            e.kind = kind_of_code(e.code);
            last_code = e.code;
            if (i + 1 >= lines.size()) {
                expected.push_back(e);
                break;
            }
            e.got = 1;
            e.text = std::string(strip(lines[i + 1]));
            long v = 0;
            if (std::sscanf(e.text.c_str(), "%ld", &v) == 1)
                int_value = static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
            double d = 0.0;
            if (std::sscanf(e.text.c_str(), "%lf", &d) == 1) real_value = d;
            e.int_value = int_value;
            e.real_value = real_value;
            expected.push_back(e);
        }

        GroupReader reader(raw);
        dxf_group g;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Expected& e = expected[i];
            const int16_t got = reader.read_group(g);
            ASSERT_EQ(got, e.got) << "group " << i << " of " << testing::PrintToString(raw);
            EXPECT_EQ(g.code, e.code) << "group " << i;
            EXPECT_EQ(g.kind, e.kind) << "group " << i;
            ASSERT_EQ(g.text_view(), e.text) << "group " << i << " of " << testing::PrintToString(raw);
            EXPECT_EQ(std::strlen(g.text), e.text.size()) << "group " << i;
            if (got == 1 && rng() % 4 == 0) {
                // Handed back and read again, into the same or another record.
                reader.push_back();
                dxf_group other;
                other.set_int_value(-5);
                dxf_group& again = rng() % 2 == 0 ? g : other;
                ASSERT_EQ(reader.read_group(again), 1);
                EXPECT_EQ(again.code, e.code);
                EXPECT_EQ(again.text_view(), e.text);
                if (&again == &other) {
                    EXPECT_EQ(other.int_value(), e.int_value) << "group " << i;
                    EXPECT_EQ(std::bit_cast<uint64_t>(other.real_value()), std::bit_cast<uint64_t>(e.real_value));
                }
            }
            if (rng() % 3 == 0 || i + 1 == expected.size()) {
                EXPECT_EQ(g.int_value(), e.int_value) << "group " << i << " of " << testing::PrintToString(raw);
                EXPECT_EQ(std::bit_cast<uint64_t>(g.real_value()), std::bit_cast<uint64_t>(e.real_value))
                    << "group " << i << " of " << testing::PrintToString(raw);
            }
        }
    }
}

// Groups of 3 to 12 bytes, sections a few of them apart: after 0 to all of
// the groups read, a positioning to every section (back or on, mostly within
// the 64 bytes whose line feeds the reader took last), a skim to the next
// name group or a pass to the next code-0 group; the groups read after it
// are those that follow in the drawing.
TEST(GroupReaderLines, TinyGroupsReadAlikeAfterAMoveWithinABlock) {
    std::string text;
    Strings groups;                       // every group as "code|text"
    Strings sections;                     // the section names, in order
    std::vector<std::size_t> after_name;  // the index of the group after each section's name group
    const char* const fillers[][2] = {{"8", ""}, {"9", "1"}, {"70", ""}, {"8", "ab"}, {"62", "7"}};
    for (std::size_t s = 0; s < 12; ++s) {
        const std::string name = "S" + std::to_string(s);
        text += "0\nSECTION\n2\n" + name + "\n";
        groups.push_back("0|SECTION");
        groups.push_back("2|" + name);
        sections.push_back(name);
        after_name.push_back(groups.size());
        for (std::size_t f = 0; f < s % 4; ++f) {
            const auto& [code, value] = fillers[(s + f) % std::size(fillers)];
            text += std::string(code) + "\n" + value + "\n";
            groups.push_back(std::string(code) + "|" + value);
        }
    }
    text += "0\nEOF\n";
    groups.push_back("0|EOF");
    auto from = [&groups](std::size_t index) {
        return Strings(groups.begin() + static_cast<std::ptrdiff_t>(index), groups.end());
    };
    for (std::size_t read = 0; read <= groups.size(); ++read) {
        for (std::size_t s = 0; s < sections.size(); ++s) {
            GroupReader reader(text);
            dxf_group g;
            for (std::size_t i = 0; i < read; ++i) ASSERT_EQ(reader.read_group(g), 1);
            ASSERT_EQ(reader.position_file(sections[s]), 0);
            EXPECT_EQ(rest_of_pass(reader), from(after_name[s])) << read << " read, then at " << sections[s];
        }
        std::size_t next_name = read;  // the next group of code 2, and the next of code 0
        while (next_name < groups.size() && groups[next_name].rfind("2|", 0) != 0) ++next_name;
        std::size_t next_zero = read;
        while (next_zero < groups.size() && groups[next_zero].rfind("0|", 0) != 0) ++next_zero;
        GroupReader skimmed(text), passed(text);
        dxf_group g;
        for (std::size_t i = 0; i < read; ++i) {
            ASSERT_EQ(skimmed.read_group(g), 1);
            ASSERT_EQ(passed.read_group(g), 1);
        }
        std::string_view name;
        if (next_name < groups.size()) {
            ASSERT_EQ(skimmed.skim_until(2, name), 1) << read;
            EXPECT_EQ("2|" + std::string(name), groups[next_name]);
            EXPECT_EQ(rest_of_pass(skimmed), from(next_name + 1)) << read << " read, then skimmed";
        } else {
            EXPECT_EQ(skimmed.skim_until(2, name), 0) << read;
        }
        passed.pass_before(0);
        EXPECT_EQ(rest_of_pass(passed), from(next_zero)) << read << " read, then passed";
    }
}

// Reads mixed with skims, passes, positioning and push-back move the reader
// in every way; after each step the reader gives what one that moved only by
// reading group by group gives (made anew at every positioning). Drawings
// long enough to span many 64-byte blocks, with LF and CR LF line ends.
TEST(GroupReaderLines, GroupsAfterEveryWayOfMovingReadAsAfterReadingOneByOne) {
    std::mt19937 rng(7606);
    const char* const codes[] = {"  0", "  8", " 10", " 20", " 62", "  2", "1071", "0"};
    const char* const values[] = {"LINE", "1.5", "-3", "0", "WALLS", "", "123456.789012", "ENDSEC", "x y ", "-.25"};
    static constexpr std::string_view kLineOrEnd[] = {"LINE", "ENDSEC"};
    struct Outcome {
        int16_t got = 0;
        int16_t code = 0;
        std::string text;
        bool operator==(const Outcome&) const = default;
    };
    for (int file = 0; file < 400 && !HasFailure(); ++file) {
        const std::string eol = file % 2 == 1 ? "\r\n" : "\n";
        std::string raw;
        auto add = [&raw, &eol](std::string_view code, std::string_view value) {
            raw.append(code).append(eol).append(value).append(eol);
        };
        for (const char* name : {"HEADER", "TABLES", "ENTITIES"}) {
            add("  0", "SECTION");
            add("  2", name);
            if (std::string_view(name) == "TABLES") {
                add("  0", "TABLE");
                add("  2", "LAYER");
            }
            const int groups = 5 + static_cast<int>(rng() % 120);
            for (int g = 0; g < groups; ++g) {
                std::string value = values[rng() % std::size(values)];
                if (rng() % 12 == 0) value = std::string(rng() % 45, "ab 5."[rng() % 5]);
                add(codes[rng() % std::size(codes)], value);
            }
            add("  0", "ENDSEC");
        }
        add("  0", "EOF");
        // Now and then a lone CR byte, which the usual read leaves to the slow one.
        if (rng() % 6 == 0) raw.insert(rng() % raw.size(), 1, '\r');

        GroupReader reader(raw);
        auto plain = std::make_unique<GroupReader>(raw);
        dxf_group g, p;
        bool may_push_back = false;  // right after a group delivered by read_group, in both
        bool pushed_back = false;    // a group handed back is read again before any other move
        std::string trail;
        for (int step = 0; step < 400 && !HasFailure(); ++step) {
            const unsigned way = pushed_back ? 0 : static_cast<unsigned>(rng() % 20);
            pushed_back = false;
            trail += std::to_string(way) + " ";
            Outcome got, want;
            if (way < 12) {
                got.got = reader.read_group(g);
                want.got = plain->read_group(p);
                if (got.got == 1) got = {1, g.code, g.text};
                if (want.got == 1) want = {1, p.code, p.text};
                may_push_back = got.got == 1 && want.got == 1;
            } else if (way < 14) {
                if (!may_push_back) continue;
                reader.push_back();
                plain->push_back();
                may_push_back = false;
                pushed_back = true;
            } else if (way < 16) {
                const int16_t wanted = std::array<int16_t, 3>{0, 2, 8}[rng() % 3];
                const bool with_texts = wanted == 0 && rng() % 2 == 0;
                std::string_view text;
                got.got = with_texts ? reader.skim_until(wanted, text, kLineOrEnd) : reader.skim_until(wanted, text);
                if (got.got == 1) got = {1, wanted, std::string(text)};
                // The same by reading: the group of the code wanted, of one of the texts given any.
                while ((want.got = plain->read_group(p)) == 1) {
                    if (p.code != wanted) continue;
                    if (!with_texts ||
                        std::find(std::begin(kLineOrEnd), std::end(kLineOrEnd), p.text_view()) != std::end(kLineOrEnd))
                        break;
                }
                if (want.got == 1) want = {1, p.code, p.text};
                may_push_back = false;
            } else if (way < 18) {
                const int16_t wanted = rng() % 2 == 0 ? 0 : 10;
                reader.pass_before(wanted);
                // The same by reading: up to that group, handed back; or up to the end of the pass.
                while ((want.got = plain->read_group(p)) == 1 && p.code != wanted) {}
                if (want.got == 1) plain->push_back();
                want.got = 0;
                may_push_back = false;
            } else {
                const bool table = way == 19;
                const char* const names[] = {"HEADER", "ENTITIES", "TABLES", "LAYER", "NONE"};
                const std::string_view name = names[rng() % std::size(names)];
                got.got = table ? reader.position_table(name) : reader.position_file(name);
                plain = std::make_unique<GroupReader>(raw);
                want.got = table ? plain->position_table(name) : plain->position_file(name);
                may_push_back = false;
            }
            ASSERT_EQ(got, want) << trail << "step " << step << " (way " << way << ") of "
                                 << testing::PrintToString(raw);
        }
    }
}

TEST(GroupReaderLines, LongLinesAreCutTo99CharactersAndTheRestDropped) {
    const std::string v99(99, 'v');
    const std::string w150(150, 'w');
    GroupReader reader("1\n" + v99 + "\n1\n" + v99 + "X\n1\n" + w150 + "\n10" + std::string(200, 'x') + "\n2.5\n0\n" +
                       std::string(50, ' ') + "LINE" + std::string(60, ' ') + "\n0\n" + std::string(98, ' ') +
                       "ARC\n0\nEOF\n");
    EXPECT_EQ(std::string(next_group(reader).text), v99);
    EXPECT_EQ(std::string(next_group(reader).text), v99);
    EXPECT_EQ(std::string(next_group(reader).text), std::string(99, 'w'));
    dxf_group g = next_group(reader);
    EXPECT_EQ(g.code, 10);
    EXPECT_EQ(g.real_value(), 2.5);
    EXPECT_STREQ(next_group(reader).text, "LINE");
    EXPECT_STREQ(next_group(reader).text, "A") << "cut to 99 before the blanks are removed";
    EXPECT_STREQ(next_group(reader).text, "EOF");
}

TEST(GroupReaderLines, NulByteEndsTheTextOfItsLine) {
    GroupReader reader(std::string("0\nLI\0NE\n1\0 9\nabc\n0\nEOF\n", 24));
    EXPECT_STREQ(next_group(reader).text, "LI");
    dxf_group g = next_group(reader);
    EXPECT_EQ(g.code, 1);
    EXPECT_STREQ(g.text, "abc");
    EXPECT_STREQ(next_group(reader).text, "EOF");
}

// The whole value line of the last group: as long as it is, blanks kept, CR
// bytes dropped wherever they stand, up to a NUL byte; the text of the group
// stays as every reader gets it.
TEST(GroupReaderLines, LastValueLineIsTheWholeLine) {
    const std::string long_line = std::string(250, 'A') + "  ";
    struct Case {
        const char* name;
        std::string input;
        std::string text, whole;  // of the first group
    };
    const std::vector<Case> cases = {
        {"long, blanks at its end", "3\n" + long_line + "\n0\nEOF\n", std::string(99, 'A'), long_line},
        {"blanks at both ends, CR LF", "1\r\n  AB  \r\n0\r\nEOF\r\n", "AB", "  AB  "},
        {"CR bytes inside", "  3\r\nA\rB\r\r\n0\nEOF\n", "AB", "AB"},
        {"empty", "1\n\n0\nEOF\n", "", ""},
        {"the last line, without a line feed", "1\n AB ", "AB", " AB "},
        {"a NUL byte", std::string("1\nA \0B\n0\nEOF\n", 13), "A", "A "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupReader reader(c.input);
        EXPECT_EQ(reader.last_value_line(), "");
        dxf_group g = next_group(reader);
        EXPECT_EQ(std::string(g.text), c.text);
        EXPECT_EQ(reader.last_value_line(), c.whole);
    }
    // A group handed back, skimmed groups and a failed read leave the last group's line.
    GroupReader reader("1\n" + long_line + "\n2\nB\n3\nC \n9");
    dxf_group g = next_group(reader);
    reader.push_back();
    g = next_group(reader);
    EXPECT_EQ(reader.last_value_line(), long_line);
    std::string_view skimmed;
    EXPECT_EQ(reader.skim_until(3, skimmed), 1);
    EXPECT_EQ(reader.last_value_line(), long_line);
    EXPECT_EQ(reader.read_group(g), 0);
    EXPECT_EQ(reader.last_value_line(), long_line);
}

TEST(GroupReaderPushBack, AnotherRecordReceivesAllFiveFields) {
    GroupReader reader("10\n 2.5 \n0\nLINE\n");
    dxf_group first = next_group(reader);
    ASSERT_EQ(first.kind, ValueKind::real);
    reader.push_back();
    EXPECT_EQ(reader.re_use_last(), 1);

    dxf_group second;
    second.kind = ValueKind::integer;
    second.code = 77;
    second.set_int_value(777);
    second.set_real_value(7.77);
    std::strcpy(second.text, "stale");
    ASSERT_EQ(reader.read_group(second), 1);
    EXPECT_EQ(reader.re_use_last(), 0);
    EXPECT_TRUE(same_group(second, first));
    EXPECT_EQ(second.int_value(), 2);
    EXPECT_STREQ(second.text, "2.5");

    // Pushed back again without reading the file: the same group once more.
    reader.push_back();
    dxf_group third;
    ASSERT_EQ(reader.read_group(third), 1);
    EXPECT_TRUE(same_group(third, first));
    EXPECT_TRUE(next_group(reader).is(0, "LINE"));
}

// A skim right after a push-back looks at the group handed back first: its
// text is the one delivered (numbers and names, read the usual way from LF
// or CR LF lines, or the long way), whether it matches or is passed over.
TEST(GroupReaderPushBack, ASkimTakesTheGroupHandedBackWithItsText) {
    struct Case {
        const char* value;
        std::vector<std::string_view> texts;
        const char* expected;  // the text the skim gives
    };
    const std::vector<Case> cases = {
        {"LINE", {}, "LINE"},      {"LINE", {"ARC", "LINE"}, "LINE"},
        {"LINE", {"ARC"}, "ARC"},  {"1.5", {}, "1.5"},
        {"  SOLID ", {}, "SOLID"}, {"A NAME OF THIRTY-FOUR CHARACTERS..", {}, "A NAME OF THIRTY-FOUR CHARACTERS.."}};
    for (const char* eol : {"\n", "\r\n"}) {
        for (const Case& c : cases) {
            for (bool asked : {false, true}) {
                SCOPED_TRACE(std::string(c.value) + (asked ? ", last group asked for" : "") +
                             (eol[0] == '\r' ? ", CR LF" : ""));
                // Code lines met before are read the usual way.
                std::string raw = std::string("0") + eol + "X" + eol + "10" + eol + "1" + eol;
                raw += std::string("10") + eol + "2.5" + eol + "0" + eol + c.value + eol;
                raw += std::string("0") + eol + "ARC" + eol;
                for (int n = 0; n < 12; ++n)
                    raw += std::string("999") + eol + "pad" + eol;  // the usual groups' lookahead
                GroupReader reader(raw);
                dxf_group g;
                for (int i = 0; i < 4; ++i) ASSERT_EQ(reader.read_group(g), 1);
                const std::string delivered = g.text;
                if (asked) {
                    EXPECT_EQ(reader.last_group().text_view(), delivered);
                }
                reader.push_back();
                std::string_view text;
                ASSERT_EQ(reader.skim_until(0, text, c.texts), 1);
                EXPECT_EQ(text, c.expected);
                EXPECT_EQ(reader.last_group().text_view(), delivered);
            }
        }
    }
}

TEST(GroupReaderPushBack, OnlyOneGroupIsHeldBack) {
    GroupReader reader("1\nA\n1\nB\n1\nC\n");
    next_group(reader);
    next_group(reader);
    reader.push_back();
    reader.push_back();
    EXPECT_STREQ(next_group(reader).text, "B");
    EXPECT_STREQ(next_group(reader).text, "C");
    dxf_group g;
    EXPECT_EQ(reader.read_group(g), 0);
}

// Long drawings, whose groups are read the usual way from the input: a group
// handed back after the reader skimmed or passed over the groups after it,
// or after its copy was asked for, is the group as it was delivered, with
// its whole value line; and the groups after it follow as before.
TEST(GroupReaderPushBack, AGroupHandedBackAfterSkimsIsTheGroupDelivered) {
    const char* const values[] = {"1.5", "-3", "LINE", "  0.25 ", "", "AB  ", "ENDSEC", "17", "x", "-.5", "1e5"};
    const char* const codes[] = {"0", " 10", "8", "20", "  70", "1", "62"};
    std::mt19937 rng(5400);
    for (int file = 0; file < 200 && !HasFailure(); ++file) {
        const bool crlf = file % 2 == 1;
        const std::string eol = crlf ? "\r\n" : "\n";
        std::string raw;
        std::vector<std::pair<std::string, std::string>> lines;  // code line, value line
        for (int g = 0; g < 60; ++g) {
            lines.emplace_back(codes[rng() % std::size(codes)], values[rng() % std::size(values)]);
            raw += lines.back().first + eol + lines.back().second + eol;
        }
        raw += "0" + eol + "EOF" + eol;
        GroupReader reader(raw);
        GroupReader plain(raw);  // read group by group, never handed back
        dxf_group g, p;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(reader.read_group(g), 1);
            ASSERT_EQ(plain.read_group(p), 1);
            ASSERT_TRUE(same_group(g, p)) << "group " << i;
            const dxf_group delivered = g;
            const unsigned way = static_cast<unsigned>(rng() % 5);
            if (way == 4) continue;  // read on
            std::size_t passed = 0;  // groups the reader went past before the hand-back
            if (way == 1) {
                std::string_view text;
                if (reader.skim_until(0, text) == 1) passed = 1;
            } else if (way == 2) {
                reader.pass_before(0);
            } else if (way == 3) {
                EXPECT_TRUE(same_group(reader.last_group(), delivered)) << "group " << i;
            }
            EXPECT_EQ(reader.last_value_line(), lines[i].second) << "group " << i;
            reader.push_back();
            dxf_group again;
            again.set_int_value(-1);
            again.set_real_value(-1.5);
            ASSERT_EQ(reader.read_group(again), 1);
            ASSERT_TRUE(same_group(again, delivered)) << "group " << i << " handed back the way " << way;
            EXPECT_TRUE(same_group(reader.last_group(), delivered)) << "group " << i;
            if (passed != 0) break;  // the skim moved the reader on: the plain reading is behind
            // The reader goes on from the group after it, as the plain reading does.
            if (way == 2) {
                // pass_before stops before the next code-0 group, which the plain reading reaches group by group.
                // Into a record of their own, as the reader's record never received them.
                std::size_t k = i + 1;
                for (dxf_group passed_over; k < lines.size() && strip(lines[k].first) != "0"; ++k)
                    ASSERT_EQ(plain.read_group(passed_over), 1);
                i = k - 1;
            }
        }
    }
}

TEST(GroupReaderPushBack, GroupPendingAtARewindIsTheFirstGroupTheSearchMeets) {
    // Not pending in a run, but the search reads it first all the same.
    {
        GroupReader reader("0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nENDSEC\n");
        ASSERT_EQ(reader.position_file("ENTITIES"), 0);
        next_group(reader);
        reader.push_back();
        ASSERT_EQ(reader.position_file("ENTITIES"), 0);
        EXPECT_EQ(reader.re_use_last(), 0);
        EXPECT_EQ(rest_of_pass(reader), (Strings{"0|LINE", "0|ENDSEC"}));
    }
    {
        // The pending keyword takes the first group of the file as its name group.
        GroupReader reader("2\nENTITIES\n0\nPOINT\n0\nSECTION\n");
        EXPECT_EQ(rest_of_pass(reader), (Strings{"2|ENTITIES", "0|POINT", "0|SECTION"}));
        reader.push_back();
        ASSERT_EQ(reader.position_file("ENTITIES"), 0);
        EXPECT_EQ(rest_of_pass(reader), (Strings{"0|POINT", "0|SECTION"}));
        // Without anything pending, the same file holds no such section.
        EXPECT_EQ(reader.position_file("ENTITIES"), 1);
    }
}

// Positions found after reading on from the end of the section scan are the
// positions a search from the start finds, whatever was read before.
// Every section and table is found where a reader of `text` that has read
// nothing finds it, and the groups after it are the same.
void expect_positions_as_from_the_start(GroupReader& reader, const std::string& text) {
    for (const char* name : {"ENTITIES", "BLOCKS", "LAYER"}) {
        GroupReader fresh(text);
        const bool table = std::string_view(name) == "LAYER";
        EXPECT_EQ(table ? reader.position_table(name) : reader.position_file(name),
                  table ? fresh.position_table(name) : fresh.position_file(name))
            << name;
        EXPECT_EQ(rest_of_pass(reader), rest_of_pass(fresh)) << name;
    }
}

TEST(GroupReaderPositioning, ReadingAheadGivesTheSamePositionsAsASearchFromTheStart) {
    const std::string texts[] = {
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n0\nENDTAB\n0\nENDSEC\n"
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nSECTION\n0\nENDBLK\n0\nENDSEC\n"
        "0\nSECTION\n0\nSECTION\n2\nENTITIES\n0\nARC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nENDSEC\n",
        "0\nTABLE\n0\nSECTION\n2\nBLOCKS\n0\nSECTION\n2\nENTITIES\n0\nPOINT\nx\n0\nSECTION\n2\nLAYER\n",
        "0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n0\nTABLE\n2\nLAYER\n0\nSECTION\n2\nENTITIES\n0\nLINE\n10",
    };
    for (const std::string& text : texts) {
        for (int ahead = 0; ahead < 40; ++ahead) {
            for (const char* first : {"LAYER", "BLOCKS"}) {
                SCOPED_TRACE(std::string(first) + " then " + std::to_string(ahead) + " groups");
                GroupReader reader(text);
                if (std::string_view(first) == "LAYER")
                    reader.position_table(first);
                else
                    reader.position_file(first);
                dxf_group g;
                for (int i = 0; i < ahead && reader.read_group(g) == 1; ++i) {}
                expect_positions_as_from_the_start(reader, text);
            }
        }
    }
}

// The block-name skim passes over most groups by their code line alone; the
// keywords on its way still count, with LF and with CR LF line ends.
TEST(GroupReaderPositioning, SkimmingAheadGivesTheSamePositionsAsASearchFromTheStart) {
    const std::string texts[] = {
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB1\n0\nLINE\n0\nSECTION\n2\nENTITIES\n0\nPOINT\n0\nENDSEC\n"
        "0\nEOF\n",
        "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB1\n  0\n  TABLE \n  2\nLAYER\n  0\nBLOCKS\n  2\nENTITIES\n"
        "  0\nSECTION\n  0\nSECTION\n  2\nENTITIES\n  0\nARC\n  0\nENDSEC\n",
    };
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    for (const std::string& lf : texts) {
        for (bool crlf : {false, true}) {
            std::string text;
            for (char c : lf) text += c == '\n' && crlf ? std::string("\r\n") : std::string(1, c);
            for (int ahead = 0; ahead < 6; ++ahead) {
                SCOPED_TRACE(std::to_string(ahead) + " skims" + (crlf ? ", CR LF" : ""));
                GroupReader reader(text);
                reader.position_file("BLOCKS");
                std::string_view name;
                for (int i = 0; i < ahead; ++i) {
                    std::span<const std::string_view> only;
                    if (i % 2 == 0) only = kBlockOrEnd;
                    if (reader.skim_until(i % 2 == 0 ? 0 : 2, name, only) == 0) break;
                }
                expect_positions_as_from_the_start(reader, text);
            }
        }
    }
}

// The block names as a group-by-group read finds them: after a code-0 group
// "BLOCK" the next code-2 group, up to a code-0 group "ENDSEC".
Strings block_names_by_reading(GroupReader& reader) {
    Strings names;
    dxf_group g;
    for (;;) {
        if (reader.read_group(g) == 0) return names;
        if (g.is(0, "BLOCK")) {
            do {
                if (reader.read_group(g) == 0) return names;
            } while (g.code != 2);
            names.emplace_back(g.text);
        } else if (g.is(0, "ENDSEC")) {
            names.emplace_back("(ENDSEC)");
            return names;
        }
    }
}

Strings block_names_by_skimming(GroupReader& reader) {
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    Strings names;
    std::string_view text;
    for (;;) {
        if (reader.skim_until(0, text, kBlockOrEnd) == 0) return names;
        if (text == "ENDSEC") {
            names.emplace_back("(ENDSEC)");
            return names;
        }
        if (reader.skim_until(2, text) == 0) return names;
        names.emplace_back(text);
    }
}

// Long drawings, so that the skim walks many windows of line feeds: code
// lines of every spelling (padded, signed, with letters after the number,
// longer than a word, not a number), keywords and block names in other codes
// and with blanks or a tab, long values, CR LF and lone CR bytes, NUL bytes,
// a 0x1A, no last line feed. The skim finds the names a read of every group
// finds, and the sections and tables after it stand where a search from the
// start finds them.
TEST(GroupReaderPositioning, BlockSkimOfLongDrawingsFindsWhatReadingEveryGroupFinds) {
    std::mt19937 rng(4711);
    const char* const codes[] = {"0",    "  0",   " 0",        "000",   "-0",   "+0",   "0x1", "\t0",
                                 "8",    "  8",   "10",        " 10",   "62",   "2",    "  2", "002",
                                 "1000", "  999", "       10", "10abc", "2\r0", "0\r1", ""};
    const char* const values[] = {"BLOCK", "  BLOCK  ", "BLOCK\t", "ENDSEC", "SECTION", "TABLE",  "BLOCKS", "ENTITIES",
                                  "LAYER", "LINE",      "3DFACE",  "1.5",    "",        "ENDBLK", "B1",     "B2"};
    auto pick = [&](auto& table) { return std::string(table[rng() % std::size(table)]); };
    for (int file = 0; file < 400 && !HasFailure(); ++file) {
        std::string text;
        const int pieces = 20 + static_cast<int>(rng() % 200);
        for (int i = 0; i < pieces; ++i) {
            switch (rng() % 9) {
                case 0: text += "  0\nBLOCK\n  8\n0\n  2\nB" + std::to_string(i) + "\n"; break;
                case 7:
                    text += "  0\nBLOCK\n" + pick(codes) + "\n" + pick(values) + "\n  2\nC" + std::to_string(i) + "\n";
                    break;
                case 1: text += "0\nSECTION\n2\n" + pick(values) + "\n"; break;
                case 2: text += pick(codes) + "\n" + pick(values) + "\n"; break;
                case 3: text += "  0\n" + pick(values) + "\n"; break;
                case 4: text += " 10\n" + std::string(rng() % 130, 'v') + "\n"; break;
                default:
                    text += "  0\nLINE\n  8\nWALLS\n 10\n1.25\n 20\n-3.5\n 30\n0.0\n 11\n4.0\n 21\n2.0\n 31\n0.0\n";
            }
        }
        if (rng() % 3 == 0) text += "ENDSEC_missing_code\n";  // a code line that is not a number
        std::string raw;
        const bool crlf = rng() % 2 == 0;
        const auto strays = static_cast<unsigned>(rng() % 3);  // lone CR, NUL, 0x1A bytes: none, a few, more
        for (char c : text) {
            if (c == '\n' && crlf) raw += '\r';
            const unsigned r = static_cast<unsigned>(rng() % 4000);
            if (r < strays) raw += '\r';
            if (r == 10 && strays > 0) raw += '\0';
            if (r == 11 && strays > 1) raw += '\x1a';
            raw += c;
        }
        if (rng() % 2 == 0) raw.pop_back();
        SCOPED_TRACE(testing::PrintToString(raw.substr(0, 400)));
        for (bool at_blocks : {false, true}) {
            GroupReader skimmed(raw), read(raw);
            if (at_blocks) skimmed.use_plain_skim();  // the plain way too
            if (at_blocks) {
                ASSERT_EQ(skimmed.position_file("BLOCKS"), read.position_file("BLOCKS"));
            }
            ASSERT_EQ(block_names_by_skimming(skimmed), block_names_by_reading(read));
            expect_positions_as_from_the_start(skimmed, raw);
        }
        // A skim for other codes: the texts of all groups of that code.
        for (const int16_t wanted : {int16_t{10}, int16_t{20}}) {
            GroupReader skimmed(raw), read(raw);
            Strings got, expected;
            std::string_view t;
            while (skimmed.skim_until(wanted, t) == 1) got.emplace_back(t);
            dxf_group g;
            while (read.read_group(g) == 1)
                if (g.code == wanted) expected.emplace_back(g.text);
            ASSERT_EQ(got, expected) << wanted;
        }
        // Passing over what follows a code-0 group, as the entity loop does
        // for entities it skips: the same code-0 groups come next, whole, and
        // the sections after them stand where a search from the start finds them.
        {
            GroupReader passed(raw), read(raw);
            Strings got, expected;
            dxf_group g;
            for (int k = 0; passed.read_group(g) == 1; ++k) {
                if (g.code != 0) continue;
                got.emplace_back(g.text);
                if (k % 3 == 2) {
                    passed.push_back();  // a pushed-back group is not passed over
                    passed.pass_before(0);
                    ASSERT_EQ(passed.read_group(g), 1);
                    ASSERT_EQ(g.text_view(), got.back());
                }
                passed.pass_before(0);
            }
            got.emplace_back(std::string("end: ") + g.text);
            while (read.read_group(g) == 1)
                if (g.code == 0) expected.emplace_back(g.text);
            expected.emplace_back(std::string("end: ") + g.text);
            ASSERT_EQ(got, expected);
            expect_positions_as_from_the_start(passed, raw);
        }
    }
}

// Where a code-0 skim stops, the wide way and the plain way: before a group
// of code 0 (unless its text is passed over), before a code line that is
// empty, too long, not a number or holds a CR byte other than one before its
// line feed, before a group cut by the end; the plain way also before a group
// longer than 64 bytes, which the wide way passes over like any other.
TEST(GroupReaderSkim, StopsBeforeTheGroupsTheReaderMustSee) {
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    const std::string long_value(59, 'v');  // " 10\n" and its line: a group of 64 bytes
    static constexpr std::size_t kAsPlain = std::string::npos;
    struct Case {
        std::string text;
        bool block_texts;  // passing over code-0 groups outside BLOCK, ENDSEC and the keywords
        std::size_t stop;
        std::size_t wide_stop = kAsPlain;  // where the wide way stops, when not where the plain way does
    };
    const Case cases[] = {
        {"  8\n0\n  0\nLINE\n", false, 6},
        {"0\nLINE\n", false, 0},
        {" 10\n1.0\n  0\nEOF\n", false, 8},
        {" 10\n1.0\n000\nEOF\n", false, 8},
        {" 10\n1.0\n 00\nEOF\n", false, 8},
        {"1234567\nA\n  0\nX\n", false, 10},
        {"12345678\nA\n  0\nX\n", false, 0},
        {"  8 \nA\n  0\nX\n", false, 7},    // a blank after the number
        {"+5\nA\n  0\nX\n", false, 5},      // a sign
        {"05\nA\n  0\nX\n", false, 5},      // a leading zero
        {"\t5\nA\n  0\nX\n", false, 5},     // a tab
        {"5x\nA\n  0\nX\n", false, 5},      // letters after the number
        {"  \nA\n", false, 0},              // blanks only
        {" 10\n1.0\n\n\n  0\n", false, 8},  // an empty code line
        {"x\nA\n", false, 0},
        {" 10\r\n1.0\r\n  0\r\nEOF\r\n", false, 10},
        {" 10\n1.0\r\n  0\r\nEOF\r\n", false, 9},  // a code line without its CR byte
        {"1\r0\nA\n", false, 0},
        {" 10\r\r\n1.0\r\n", false, 0},
        {"1234567\r\nA\r\n  0\r\n", false, 12},
        {"12345678\r\nA\r\n  0\r\n", false, 0},
        {" 10\n" + long_value + "\n  0\nX\n", false, 64},
        {" 10\n" + long_value + "v\n  0\nX\n", false, 0, 65},
        {"  8\nA\n 10\n" + long_value + "v\n", false, 6, 71},
        {"  8\nA\n 10\n" + long_value + long_value + "\n  0\n", false, 6, 129},
        {"  8\nA\n 10\n" + long_value + long_value, false, 6},  // cut by the end
        {"  8\nA\n  0\nV" + long_value + "\n  0\nBLOCK\n", true, 6, 71},
        {"  8\nA\n  0\nB" + long_value + "\n  0\nBLOCK\n", true, 6, 71},
        {"  8\nA\n  0\n" + std::string(100, 'V') + "\n  0\nBLOCK\n", true, 6},  // longer than a text holds
        {" 10\n1.0", false, 0},
        {" 10\n1.0\n 20", false, 8},
        {"  8\nA\n\x1a  0\nX\n", false, 6},
        {"  0\nLINE\n  0\nBLOCK\n", true, 9},
        {"  0\nLINE\n  0\n  BLOCK \n", true, 9},
        {"  0\nLINE\n  0\nSECTION\n", true, 9},
        {"  0\nLINE\r\n  0\nBLOCK\n", true, 10},
        {"  0\nLIN\rE\n  0\nBLOCK\n", true, 0},  // a value line with a CR byte inside is left to the reader
        {"  0\nLINE\n  0\nENDSEC", true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        GroupReader wide(c.text), plain(c.text);
        plain.use_plain_skim();
        const std::span<const std::string_view> texts =
            c.block_texts ? std::span<const std::string_view>(kBlockOrEnd) : std::span<const std::string_view>();
        EXPECT_EQ(SkimProbe::stop(plain, 0, texts), c.stop);
        EXPECT_EQ(SkimProbe::stop(wide, 0, texts), wide.wide_skim() && c.wide_stop != kAsPlain ? c.wide_stop : c.stop)
            << (wide.wide_skim() ? "wide" : "plain");
    }
}

// Checks that the wide skim from `pos` stops where the plain one does, but
// for the groups longer than 64 bytes, which only the wide one passes over:
// each of them must end in the input and be one that the careful reading
// passes over too (its code is a number, and it is not of code 0 or its text
// is none of `texts` and the keywords); the plain skim then goes on after it.
void expect_wide_stop_as_plain(GroupReader& wide, GroupReader& plain, std::size_t pos,
                               std::span<const std::string_view> texts) {
    const std::size_t wide_stop = SkimProbe::stop(wide, pos, texts);
    std::size_t stop = SkimProbe::stop(plain, pos, texts);
    const std::string_view data = plain.data();
    while (stop < wide_stop) {
        SCOPED_TRACE(stop);
        const std::size_t code_end = data.find('\n', stop);
        ASSERT_NE(code_end, std::string_view::npos);
        const std::size_t value_end = data.find('\n', code_end + 1);
        ASSERT_NE(value_end, std::string_view::npos);
        ASSERT_GT(value_end + 1 - stop, 64u) << "a group of 64 bytes or fewer that the plain skim stops at";
        GroupReader one(std::string(data.substr(stop, value_end + 1 - stop)));
        dxf_group g;
        ASSERT_EQ(one.read_group(g), 1);
        if (g.code == 0) {
            ASSERT_FALSE(texts.empty());
            for (const std::string_view t : texts) ASSERT_NE(g.text_view(), t);
            ASSERT_NE(g.text_view(), "SECTION");
            ASSERT_NE(g.text_view(), "TABLE");
        }
        stop = SkimProbe::stop(plain, value_end + 1, texts);
    }
    ASSERT_EQ(wide_stop, stop) << pos;
}

// Random drawings of groups of every length, code lines of every spelling,
// CR LF and lone CR bytes, a 0x1A, no last line feed: a skim from every byte
// stops at the same byte the wide way and the plain way.
TEST(GroupReaderSkim, WideSkimStopsWhereThePlainSkimStops) {
    GroupReader probe(std::string("0\nEOF\n"));
    if (!probe.wide_skim()) GTEST_SKIP() << "the processor lacks the wide skim's instructions";
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    static constexpr std::string_view kOthers[] = {"LINE", "SECTION", ""};
    const std::span<const std::string_view> text_sets[] = {{}, kBlockOrEnd, kOthers};
    const char* const codes[] = {"  0",  "0",     " 10", "  8", "330",   "1234567", "12345678",
                                 " 00",  "05",    "+5",  "5 ",  "  \t8", "",        "x",
                                 "1\r0", "  1\r", "62",  "9",   " 20",   "      9", "999999999"};
    const char* const values[] = {"BLOCK", "LINE", "  BLOCK ", "ENDSEC", "SECTION", "TABLE", "", "1.5", "0", " "};
    std::mt19937 rng(5309);
    for (int file = 0; file < 300 && !HasFailure(); ++file) {
        std::string text;
        const int groups = 5 + static_cast<int>(rng() % 60);
        // Mostly usual groups, so that whole windows are passed over at once.
        const unsigned odd_ones = rng() % 4;
        for (int i = 0; i < groups; ++i) {
            const bool usual = rng() % 8 >= odd_ones;
            text += usual ? std::string(rng() % 2 == 0 ? " 10" : "  8") : std::string(codes[rng() % std::size(codes)]);
            text += '\n';
            if (rng() % 3 == 0)
                text += std::string(rng() % 70, static_cast<char>('a' + rng() % 26));
            else
                text += values[rng() % std::size(values)];
            text += '\n';
        }
        std::string raw;
        const bool crlf = rng() % 2 == 0;
        for (char c : text) {
            if (c == '\n' && crlf && rng() % 50 != 0) raw += '\r';
            if (rng() % 500 == 0) raw += '\r';
            if (rng() % 3000 == 0) raw += '\x1a';
            raw += c;
        }
        if (rng() % 2 == 0) raw.pop_back();
        SCOPED_TRACE(testing::PrintToString(raw));
        GroupReader wide(raw), plain(raw);
        plain.use_plain_skim();
        for (const std::span<const std::string_view> texts : text_sets)
            for (std::size_t pos = 0; pos <= wide.data().size(); ++pos)
                ASSERT_NO_FATAL_FAILURE(expect_wide_stop_as_plain(wide, plain, pos, texts)) << pos;
    }
}

// The wide skim takes the input in blocks of 64 bytes from where it starts:
// groups of every kind straddle a block's end at every offset, after a first
// group of every length, and the input ends at every byte after it; with LF
// and CR LF line ends.
TEST(GroupReaderSkim, GroupsAcrossTheBlocksStopTheWideSkimWhereThePlainSkimStops) {
    GroupReader probe(std::string("0\nEOF\n"));
    if (!probe.wide_skim()) GTEST_SKIP() << "the processor lacks the wide skim's instructions";
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    const std::span<const std::string_view> text_sets[] = {{}, kBlockOrEnd};
    const std::string shapes[] = {
        "  0\nVERTEX\n",                         // passed over given texts
        "0\nVERTEX\n",                           // the same without blanks
        "  0\nBLOCK\n",                          // a stop
        "  0\nSEQEND\n",                         // a first character of a stop: looked at, passed over
        "  0\n  VERTEX\n",                       // blanks before the text
        "  0\n\n",                               // an empty text
        "  0\nVER\rTEX\n",                       // a lone CR byte in the text
        "  0\n" + std::string(70, 'V') + "\n",   // a long text, passed over
        "  0\n" + std::string(120, 'V') + "\n",  // longer than a text holds
        " 10\n" + std::string(70, 'x') + "\n",   // a long value line
        " 10\n" + std::string(150, 'x') + "\n",  // one of more than two blocks
        "1234567\nA\n",                          // the longest usual code line
        "12345678\nA\n",                         // one longer
        "       10\nA\n",                        // blanks that make it longer
        "000\nLINE\n",                           // code 0 spelled otherwise
        "000\nBLOCK\n",                          // and a stop
        " 00\nBLOCK\n",
        "-0\nLINE\n",
        "05\nA\n",
        "x\nA\n",     // not a number
        "1\r0\nA\n",  // a CR byte inside the code line
    };
    const std::string tail = "  8\nWALLS\n  0\nBLOCK\n  2\nB1\n";
    for (const std::string& shape : shapes) {
        SCOPED_TRACE(testing::PrintToString(shape));
        for (const bool crlf : {false, true}) {
            for (std::size_t filler = 0; filler <= 70; ++filler) {
                // A first group of 5 + filler bytes, or none.
                std::string text = filler == 0 ? std::string() : " 10\n" + std::string(filler - 1, 'f') + "\n";
                const std::size_t shape_at = text.size();
                text += shape + shape + tail;
                std::string raw;
                for (char c : text) {
                    if (c == '\n' && crlf) raw += '\r';
                    raw += c;
                }
                const std::size_t first_cut = crlf ? shape_at + shape_at / (filler + 4) : shape_at;
                for (std::size_t size = first_cut; size <= raw.size(); ++size) {
                    SCOPED_TRACE(testing::PrintToString(raw.substr(0, size)));
                    GroupReader wide(raw.substr(0, size)), plain(raw.substr(0, size));
                    plain.use_plain_skim();
                    for (const std::span<const std::string_view> texts : text_sets)
                        ASSERT_NO_FATAL_FAILURE(expect_wide_stop_as_plain(wide, plain, 0, texts));
                }
            }
        }
    }
}

TEST(GroupReaderPositioning, SecondSectionKeywordIsTakenAsTheNameGroup) {
    GroupReader reader("0\nSECTION\n0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(reader.position_file("ENTITIES"), 1);
    dxf_group g;
    EXPECT_EQ(reader.read_group(g), 0) << "the input stands at its end";

    GroupReader later(
        "0\nSECTION\n0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nARC\n0\nENDSEC\n");
    ASSERT_EQ(later.position_file("ENTITIES"), 0);
    EXPECT_EQ(rest_of_pass(later), (Strings{"0|ARC", "0|ENDSEC"}));
}

TEST(GroupReaderPositioning, SectionsAndTablesAreSoughtByTheirOwnKeyword) {
    const std::string file =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nWALLS\n0\nENDTAB\n0\nENDSEC\n"
        "0\nTABLE\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nDOOR\n0\nENDBLK\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nPOINT\n0\nEOF\n";
    GroupReader reader(file);
    // Asked in an order unlike the order of the file, and more than once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(reader.position_file("ENTITIES"), 0);
        EXPECT_TRUE(next_group(reader).is(0, "LINE")) << "the first such section counts";
        ASSERT_EQ(reader.position_file("BLOCKS"), 0) << "after a TABLE keyword, a SECTION still counts";
        EXPECT_TRUE(next_group(reader).is(0, "BLOCK"));
        ASSERT_EQ(reader.position_table("LAYER"), 0);
        dxf_group g = next_group(reader);
        EXPECT_TRUE(g.is(0, "LAYER"));
        EXPECT_EQ(reader.position_file("LAYER"), 1);
        EXPECT_EQ(reader.position_table("BLOCKS"), 1) << "the SECTION group was that table's name group";
        EXPECT_EQ(reader.position_file("TABLES"), 0);
        EXPECT_TRUE(next_group(reader).is(0, "TABLE"));
    }
}

TEST(GroupReaderPositioning, KeywordsAndNamesMatchExactly) {
    struct Case {
        const char* file;
        int16_t found;
    };
    const std::vector<Case> cases = {
        {"0\nSECTION\n2\nENTITIES\n", 0},
        {"  0\n  SECTION  \n  2\n  ENTITIES  \n", 0},
        {"0\nsection\n2\nENTITIES\n", 1},
        {"0\nSECTION\t\n2\nENTITIES\n", 1},
        {"0\nSECTION\n2\nentities\n", 1},
        {"0\nSECTION\n2\nENTITIES\t\n", 1},
        {"0\nSECTION\n3\nENTITIES\n", 1},
        {"0\nSECTION\n2\nENTITIES2\n", 1},
        {"5\nSECTION\n2\nENTITIES\n", 1},
        {"0\nSECTION\n2\nENTITIES", 0},
        {"0\nSECTION\n2\n", 1},
        {"0\nSECTION\n2\nENTITIES                                                                    "
         "                             \n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GroupReader reader(c.file);
        EXPECT_EQ(reader.position_file("ENTITIES"), c.found);
    }
    // A NUL byte ends the name line's text.
    GroupReader nul(std::string("0\nSECTION\n2\nENTITIES\0junk\n0\nLINE\n", 32));
    ASSERT_EQ(nul.position_file("ENTITIES"), 0);
    EXPECT_TRUE(next_group(nul).is(0, "LINE"));
    // Cut to 99 characters before the blanks go: this name line no longer reads ENTITIES.
    GroupReader cut("0\nSECTION\n2\n" + std::string(95, ' ') + "ENTITIES\n0\nLINE\n");
    EXPECT_EQ(cut.position_file("ENTITIES"), 1);
}

// ---- the two number conversions against the C library ----

struct Scanned {
    bool found = false;
    uint64_t bits = 0;
};

Scanned library_double(const std::string& text) {
    double v = 0.0;
    Scanned s;
    s.found = std::sscanf(text.c_str(), "%lf", &v) == 1;
    if (s.found) std::memcpy(&s.bits, &v, sizeof v);
    return s;
}

Scanned own_double(const std::string& text) {
    Scanned s;
    if (auto v = scan_double(text)) {
        s.found = true;
        std::memcpy(&s.bits, &*v, sizeof(double));
    }
    return s;
}

void expect_same_double(const std::string& text) {
    Scanned lib = library_double(text);
    Scanned own = own_double(text);
    EXPECT_EQ(own.found, lib.found) << "\"" << text << "\"";
    if (own.found && lib.found) {
        EXPECT_EQ(own.bits, lib.bits) << "\"" << text << "\"";
    }
}

void expect_same_long(const std::string& text) {
    long v = 0;
    bool lib_found = std::sscanf(text.c_str(), "%ld", &v) == 1;
    auto own = scan_long(text);
    EXPECT_EQ(own.has_value(), lib_found) << "\"" << text << "\"";
    if (own && lib_found) {
        EXPECT_EQ(*own, static_cast<int64_t>(v)) << "\"" << text << "\"";
    }
}

TEST(NumberScan, RealsAsTheLibraryReadsThem) {
    const std::vector<std::string> tricky = {
        "",
        " ",
        "\t",
        "1e",
        "1e+",
        "1E-",
        "1ex",
        "2.5xyz",
        "0x",
        "0X",
        "0x1",
        "0x1p3",
        "0x.8",
        "0x1.8p-1",
        "0xp",
        "0x1p",
        "0x1p+",
        "infi",
        "inf",
        "INF",
        "infinity",
        "INFINITY",
        "infinit",
        "-inf",
        "+Infinity",
        "nan",
        "NaN",
        "-nan",
        "nan(123)",
        "nan(",
        "nanx",
        "na",
        ".",
        "-.",
        "+.",
        ".5",
        "-.5",
        "5.",
        "+5.e2",
        "1.5E+02",
        "1.2.3",
        "--1",
        "+-1",
        "- 1",
        " \t -7.25",
        "00012",
        "0.000000000000000000000000001",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "2.2250738585072011e-308",
        "123456789012345678901234567890",
        "0.1",
        "0.3",
        "1e5.3",
        "1e+5x",
        "3.14159265358979323846264338327950288",
        "1.0000000000000002",
        "9007199254740993",
        "1,5",
        "e5",
        "E",
        "x",
        "-",
        "+",
        "1 2",
        "7\n",
        "\v8",
        "0.0",
        "-0.0",
        "-0",
        "1.",
        "-1.x",
        "12.5e",
        "12.5e3",
        "9999999999999999999",
        "9007199254740992.5",
        "1234567890123456789.0",
        "0.1234567890123456789012",
        "0.0000000000000000000001",
        "-.000000000000000000000001",
        "INSERT",
        "NORTH",
        "iNfInItY5",
        "nAn",
        "inX",
        "NAN(abc)",
        "-Nan",
        " +iNF",
        "ni",
        "fin",
    };
    for (const std::string& t : tricky) expect_same_double(t);
}

TEST(NumberScan, RandomRealsAgreeBitForBitWithTheLibrary) {
    static constexpr char kAlphabet[] = "0123456789+-.eExXpPinfatyINFATY \t";
    constexpr std::size_t kLetters = sizeof kAlphabet - 1;
    std::mt19937 rng(19910114);
    int found = 0;
    for (int n = 0; n < 6000; ++n) {
        std::string text;
        const std::size_t length = rng() % 13;
        for (std::size_t k = 0; k < length; ++k) text += kAlphabet[rng() % kLetters];
        expect_same_double(text);
        found += library_double(text).found ? 1 : 0;
        if (HasFailure()) break;
    }
    EXPECT_GT(found, 1000) << "the sample should hold many numbers";
}

TEST(NumberScan, RandomPlainDecimalsAgreeBitForBitWithTheLibrary) {
    // The usual coordinate forms, with up to 25 digits around the point.
    std::mt19937 rng(20261222);
    for (int n = 0; n < 20000 && !HasFailure(); ++n) {
        std::string text = rng() % 3 == 0 ? "-" : "";
        for (std::size_t k = rng() % 13; k > 0; --k) text += static_cast<char>('0' + rng() % 10);
        if (rng() % 4 != 0) text += '.';
        for (std::size_t k = rng() % 13; k > 0; --k) text += static_cast<char>('0' + rng() % 10);
        expect_same_double(text);
    }
}

TEST(NumberScan, IntegersAsTheLibraryReadsThem) {
    const std::vector<std::string> tricky = {
        "",
        " ",
        "0",
        "-0",
        "+0",
        "12abc",
        "  -34",
        "\t56",
        "+-1",
        "- 1",
        "0x10",
        "1.9",
        "-1.9",
        ".5",
        "abc",
        "9223372036854775807",
        "-9223372036854775808",
        "00000000000000000000000000042",
        "\v\f\r\n 7",
        "9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
    };
    for (const std::string& t : tricky) expect_same_long(t);

    static constexpr char kAlphabet[] = "0123456789+- \tx.e";
    constexpr std::size_t kLetters = sizeof kAlphabet - 1;
    std::mt19937 rng(1401);
    for (int n = 0; n < 4000 && !HasFailure(); ++n) {
        std::string text;
        const std::size_t length = rng() % 13;
        for (std::size_t k = 0; k < length; ++k) text += kAlphabet[rng() % kLetters];
        expect_same_long(text);
    }
}

TEST(NumberScan, IntegersBeyondTheRangeSaturate) {
    EXPECT_EQ(scan_long("9223372036854775808"), INT64_MAX);
    EXPECT_EQ(scan_long("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(scan_long("-9223372036854775809"), INT64_MIN);
    EXPECT_EQ(scan_long("-99999999999999999999999"), INT64_MIN);
}

}  // namespace
}  // namespace tarnex
