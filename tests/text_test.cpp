// TEXT: with a symbol file, one reference per character to its shape in that
// file, scaled to the text height and width and turned by the rotation;
// without one, the entity type is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "entities/entities.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

using Lines = std::vector<std::string>;

// Entries are compared as text, so the sign of a zero counts: -0.0 prints as -0.00000 and 0 as
// 0.00000.
std::string matrix_line(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    char line[160];
    std::snprintf(line, sizeof line, " %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f", a, b, c, d, e,
                  f, g, h, i);
    return line;
}

// The second line of a character reference: file 1, the upper-case character,
// the symbol number in the high 16 bits.
std::string char_line(char name, long symbol, int point) {
    // For 'A' with symbol 34 the third field is 34 * 65536 + 3 = 2228227. The name is left-aligned
    // in eight columns, and point is the 1-based number of the character's entry in POINTS.
    char line[64];
    std::snprintf(line, sizeof line, " %3d %-8c %7ld %7d %7d", 1, name, symbol * 65536 + 3, point, 257);
    return line;
}

// Hides the helper of the same name from test_support.h: lookup inside the unnamed namespace finds
// this one first and stops. A call from tarnex::test outside the unnamed namespace would be
// ambiguous.
std::string point_line(double x, double y, double z, int colour = 1, int layer = 1) {
    char line[96];
    std::snprintf(line, sizeof line, " %20.6E%20.6E%20.6E %3d %3d", x, y, z, colour, layer);
    return line;
}

// Only the hook and the allocation settings of base survive, since the arguments are replaced. The
// symbol file is given in lower case and without extension, while the tests expect FONT.DT3 in the
// output.
RunResult with_symbols(const Groups& entities, const RunOptions& base = {}) {
    RunOptions options = base;
    options.args = {"-s", "font", "IN.DXF"};
    return convert(entities_only(entities), options);
}

// Reads the first part of the main file. at() throws if IN.TX3 was not written, so the tests
// assert the status before calling this.
Lines database(const RunResult& r, const std::string& keyword) { return section(r.files.at("IN.TX3"), 0, keyword); }

TEST(GetAscii, SymbolTable) {
    // Covers every byte value; a character outside the digits and letters must give symbol 0 and
    // scale 1. The digit 0 follows 9 as symbol 10, and Z ends the capitals at 34 + 25 = 59.
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        int symbol = 0;
        double scale = 1.0;
        if (c >= '1' && c <= '9') symbol = c - '0';
        if (c == '0') symbol = 10;
        if (c >= 'A' && c <= 'Z') symbol = 34 + (c - 'A');
        if (c >= 'a' && c <= 'z') {
            symbol = 34 + (c - 'a');
            scale = 0.7;
        }
        // Starts at a value that is never expected, so a call that leaves the scale unset fails,
        // even for characters without a symbol.
        double got_scale = -1.0;
        EXPECT_EQ(get_ascii(c, got_scale), symbol);
        EXPECT_EQ(got_scale, scale);
    }
}

TEST(Text, ExampleAB12) {
    // Height 10 gives a scale of 10 / 100 = 0.1 and, with width 1, a step of 10 from one character
    // to the next.
    RunResult r = with_symbols(
        {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "10"}, {41, "1"}, {50, "0"}, {1, "AB 12"}});
    ASSERT_EQ(r.status, 0) << r.err;
    // Row 2 begins with -h' times sin 0, a negative zero, written with its sign.
    const std::string m =
        "    0.10000    0.00000    0.00000   -0.00000    0.10000    0.00000    0.00000    0.00000    0.10000";
    EXPECT_EQ(database(r, "SUBPAR"),
              (Lines{"**** SUBPAR     4", m, "   1 A        2228227       1     257", m,
                     "   1 B        2293763       2     257", m, "   1 1          65539       3     257", m,
                     "   1 2         131075       4     257"}));
    // The blank takes x = 20 without a reference.
    EXPECT_EQ(database(r, "POINTS"), (Lines{"**** POINTS     4", point_line(0, 0, 0), point_line(10, 0, 0),
                                            point_line(30, 0, 0), point_line(40, 0, 0)}));
    // The symbol file comes first, which is why the character references above carry file number
    // 1.
    EXPECT_EQ(database(r, "SUBFIL"), (Lines{"**** SUBFIL     2", " FONT.DT3", " IN.DT3"}));
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,text,Writing points", 0), 0u) << r.err;
    // The heading is printed even when no type was skipped, so an empty list still has this exact
    // text.
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \n\n\n");
    expect_checker_accepts(r, {"IN.TX3"});
}

// Each character adds two lines to subpar, its matrix and then its reference, and one line to
// points. The groups leave out the leading {0, "TEXT"}, which the test adds.
struct LayoutCase {
    std::string what;
    Groups groups;
    Lines subpar;  // without its header
    Lines points;  // without its header
};

TEST(Text, Layout) {
    // With rotation 0 row 2 begins with -h' times sin 0: -0.0.
    const double k7 = 0.1 * 0.7;
    // The step is height times width factor and ignores the 0.7 of small letters: "a0" at height
    // 10 puts its second character at x = 10. Width factor 2 doubles only the first matrix row, to
    // 0.2, and the step, to 20. In "%%d" the percent signs use up x = 0 and x = 10 without a
    // reference, so the D lands at 20. Start and alignment point overwrite each other, so
    // whichever comes last in the entity sets the position.
    const std::vector<LayoutCase> cases = {
        {"small letter: its capital's symbol at 0.7",
         {{40, "10"}, {1, "a0"}},
         {matrix_line(k7, 0, 0, -0.0, k7, 0, 0, 0, k7), char_line('A', 34, 1),
          matrix_line(0.1, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('0', 10, 2)},
         {point_line(0, 0, 0), point_line(10, 0, 0)}},
        {"default height 3.5 and width 1",
         {{1, "AB"}},
         {matrix_line(0.035, 0, 0, -0.0, 0.035, 0, 0, 0, 0.035), char_line('A', 34, 1),
          matrix_line(0.035, 0, 0, -0.0, 0.035, 0, 0, 0, 0.035), char_line('B', 35, 2)},
         {point_line(0, 0, 0), point_line(3.5, 0, 0)}},
        {"width factor 2",
         {{40, "10"}, {41, "2"}, {1, "Z9"}},
         {matrix_line(0.2, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('Z', 59, 1),
          matrix_line(0.2, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('9', 9, 2)},
         {point_line(0, 0, 0), point_line(20, 0, 0)}},
        {"alignment point after the start point",
         {{10, "5"}, {20, "6"}, {30, "7"}, {40, "10"}, {11, "50"}, {21, "60"}, {31, "70"}, {1, "A"}},
         {matrix_line(0.1, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('A', 34, 1)},
         {point_line(50, 60, 70)}},
        {"start point after the alignment point",
         {{11, "50"}, {21, "60"}, {31, "70"}, {10, "5"}, {20, "6"}, {30, "7"}, {40, "10"}, {1, "A"}},
         {matrix_line(0.1, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('A', 34, 1)},
         {point_line(5, 6, 7)}},
        {"control sequence: each percent sign takes a cell",
         {{40, "10"}, {1, "%%d"}},
         {matrix_line(k7, 0, 0, -0.0, k7, 0, 0, 0, k7), char_line('D', 37, 1)},
         {point_line(20, 0, 0)}},
        {"a character above 127 has no symbol",
         {{40, "10"}, {1, "\xC9X"}},
         {matrix_line(0.1, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('X', 57, 1)},
         {point_line(10, 0, 0)}},
        {"empty text", {{40, "10"}, {1, ""}}, {}, {}},
        {"no group 1", {{40, "10"}, {10, "3"}}, {}, {}},
        {"justification, style and oblique are not read",
         {{40, "10"}, {72, "1"}, {73, "2"}, {7, "STANDARD"}, {51, "15"}, {71, "2"}, {1, "A"}},
         {matrix_line(0.1, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('A', 34, 1)},
         {point_line(0, 0, 0)}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Groups text = {{0, "TEXT"}};
        text.insert(text.end(), c.groups.begin(), c.groups.end());
        RunResult r = with_symbols(text);
        // ASSERT leaves the whole test, so the remaining cases do not run after a failed
        // conversion.
        ASSERT_EQ(r.status, 0) << r.err;
        // Two lines make one reference, hence the division. The five fixed spaces fit a count of
        // one digit, which every case here has.
        Lines subpar = {"**** SUBPAR" + std::string(5, ' ') + std::to_string(c.subpar.size() / 2)};
        subpar.insert(subpar.end(), c.subpar.begin(), c.subpar.end());
        EXPECT_EQ(database(r, "SUBPAR"), subpar);
        Lines points = {"**** POINTS" + std::string(5, ' ') + std::to_string(c.points.size())};
        points.insert(points.end(), c.points.begin(), c.points.end());
        EXPECT_EQ(database(r, "POINTS"), points);
        // Holds for the empty texts too: a TEXT that yields no characters is still not reported as
        // skipped.
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \n\n\n");
    }
}

TEST(Text, Rotation90RunsAlongY) {
    RunResult r = with_symbols({{0, "TEXT"}, {10, "1"}, {20, "2"}, {40, "10"}, {50, "90"}, {1, "AB"}});
    ASSERT_EQ(r.status, 0) << r.err;
    // The quarter turn moves the 0.1 of the first row to its second column and puts -0.1 at the
    // start of the second row.
    const std::string m =
        "    0.00000    0.10000    0.00000   -0.10000    0.00000    0.00000    0.00000    0.00000    0.10000";
    EXPECT_EQ(database(r, "SUBPAR"), (Lines{"**** SUBPAR     2", m, "   1 A        2228227       1     257", m,
                                            "   1 B        2293763       2     257"}));
    Lines points = database(r, "POINTS");
    // The header and two points; this must be an ASSERT because the lines below index up to
    // points[2].
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], point_line(1, 2, 0));
    double x = 0, y = 0, z = 0;
    int colour = 0, layer = 0;
    // The second point is read back as numbers so that x can have a tolerance. All five fields
    // must convert, or the checks below would look at the initial zeros.
    ASSERT_EQ(std::sscanf(points[2].c_str(), "%lf%lf%lf%d%d", &x, &y, &z, &colour, &layer), 5) << points[2];
    EXPECT_NEAR(x, 1.0, 1e-12);  // cos 90 degrees is not exactly 0
    // The step of 10 now adds to y, 2 + 10, and the printed 1.200000E+01 reads back as exactly 12.
    EXPECT_EQ(y, 12.0);
    EXPECT_EQ(z, 0.0);
}

TEST(Text, StartsFromTheDefaultLayerAndColour) {
    // Layers are numbered in table order, so "0" is layer 1 and "L2" is layer 2.
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {62, "7"}, {0, "LAYER"}, {2, "L2"}, {62, "4"}};
    RunOptions options;
    options.args = {"-s", "FONT", "IN.DXF"};
    // The LINE comes first to set a colour and layer that the TEXT after it must not inherit.
    RunResult r = convert(drawing(layers, {},
                                  {{0, "LINE"},
                                   {8, "L2"},
                                   {62, "5"},
                                   {10, "1"},
                                   {11, "2"},
                                   {0, "TEXT"},
                                   {10, "3"},
                                   {62, "9"},
                                   {1, "A"},
                                   // Group 8 gives the layer's colour; the layer number stays the default.
                                   {0, "TEXT"},
                                   {8, "L2"},
                                   {10, "4"},
                                   {1, "A"}}),
                          options);
    ASSERT_EQ(r.status, 0) << r.err;
    // The LINE keeps its own colour 5 and layer 2. The first TEXT gets 1 and 1 although it has a
    // group 62 of 9, and the second takes colour 4 from L2 but stays on layer 1.
    EXPECT_EQ(database(r, "POINTS"), (Lines{"**** POINTS     4", point_line(1, 0, 0, 5, 2), point_line(2, 0, 0, 5, 2),
                                            point_line(3, 0, 0, 1, 1), point_line(4, 0, 0, 4, 1)}));
}

TEST(Text, InsideABlockTheBasePointIsSubtracted) {
    RunOptions options;
    options.args = {"-s", "FONT", "IN.DXF"};
    // The base point (10, 20, 30) taken from the text position (11, 22, 33) leaves (1, 2, 3); the
    // B follows one step of 10 along x.
    RunResult r = convert(drawing({},
                                  {{0, "BLOCK"},
                                   {2, "LABEL"},
                                   {10, "10"},
                                   {20, "20"},
                                   {30, "30"},
                                   {0, "TEXT"},
                                   {10, "11"},
                                   {20, "22"},
                                   {30, "33"},
                                   {40, "10"},
                                   {1, "AB"},
                                   {0, "ENDBLK"}},
                                  {}),
                          options);
    ASSERT_EQ(r.status, 0) << r.err;
    // Part 0 is the main drawing, so the block is part 1.
    EXPECT_EQ(section(r.files.at("IN.TX3"), 1, "POINTS"),
              (Lines{"**** POINTS     2", point_line(1, 2, 3), point_line(11, 2, 3)}));
    // The block's part lists the symbol file itself, again in first place, so its references use
    // the same file number as those in the main part.
    EXPECT_EQ(section(r.files.at("IN.TX3"), 1, "SUBFIL"), (Lines{"**** SUBFIL     2", " FONT.DT3", " IN.DT3"}));
}

TEST(Text, WithoutSymbolFileSkipped) {
    // The LINE after the TEXT shows that skipping stops at the next entity. It gives only group
    // 11, so its other coordinates are expected as 0.
    RunResult r = convert(entities_only({{0, "TEXT"}, {10, "1"}, {40, "10"}, {1, "AB"}, {0, "LINE"}, {11, "1"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(database(r, "SUBPAR"), (Lines{"**** SUBPAR     0"}));
    // With no symbol file the drawing's own file moves up to the first place.
    EXPECT_EQ(database(r, "SUBFIL"), (Lines{"**** SUBFIL     1", " IN.DT3"}));
    EXPECT_EQ(database(r, "POINTS"), (Lines{"**** POINTS     2", point_line(0, 0, 0), point_line(1, 0, 0)}));
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,skipping TEXT,Line,", 0), 0u) << r.err;
    // Here the skipped type is listed by name, unlike in the runs with a symbol file.
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \nTEXT\n\n");
}

TEST(Text, FailedStoreKeepsEarlierCharactersAndTheNextEntity) {
    RunOptions options;
    options.fail_alloc_at = 3;  // 1 and 2: the point and reference of "A"; 3: the point of "B"
    // Only one allocation is refused, so the LINE that follows can be stored and the run still
    // ends with status 0.
    RunResult r = with_symbols({{0, "TEXT"}, {40, "10"}, {1, "AB"}, {0, "LINE"}, {10, "1"}, {11, "2"}}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos) << r.err;
    // The A was complete before the refusal and stays; the B leaves no reference behind.
    EXPECT_EQ(database(r, "SUBPAR"),
              (Lines{"**** SUBPAR     1", matrix_line(0.1, 0, 0, -0.0, 0.1, 0, 0, 0, 0.1), char_line('A', 34, 1)}));
    // The LINE joins points 2 and 3, right after the A's point 1, so the refused point of the B
    // used up no number.
    EXPECT_EQ(database(r, "LINES"), (Lines{"**** LINES      1", "          2         3   1   1 0"}));
}

}  // namespace
}  // namespace tarnex::test
