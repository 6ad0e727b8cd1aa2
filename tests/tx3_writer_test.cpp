// The TX3 part: the entity loop that fills it and the seven sections it is
// written as, every line kind to the byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "model/part_model.h"
#include "model/tx3_writer.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

using Lines = std::vector<std::string>;

// An empty part is two lines, its name line and its END line, with none of the section headers
// between them. The eight blanks in the quotes take the same room as the name DATABASE, which
// fills the field exactly.
const std::string kEmpty = "Part name=\"        \"\r\n**** END        0\r\n";
// A matrix row is nine fields, each a blank and a number of at least ten characters with five
// decimals, so the identity is 9 * 11 = 99 characters long.
const std::string kIdentityRow =
    "    1.00000    0.00000    0.00000    0.00000    1.00000    0.00000    0.00000    0.00000    1.00000";

std::string repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The zero padding keeps names of blocks 1 to 999 at four characters, so the expected reference
// lines keep their columns: block 95 is B095.
std::string block_name(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "B%03d", k);
    return name;
}

// Block k becomes part k when the parts are counted from 0, because DATABASE comes first as part
// 0. The tests rely on that: with 95 blocks there are 96 parts, and B095 is the last of them.
Groups empty_blocks(int count) {
    Groups g;
    for (int k = 1; k <= count; ++k) g.insert(g.end(), {{0, "BLOCK"}, {8, "0"}, {2, block_name(k)}, {0, "ENDBLK"}});
    return g;
}

// A part without entities, in a drawing without blocks and without a symbol
// file, is nine lines after its header; the file is filled with empty parts.
TEST(Tx3Writer, EmptyDrawingIsNineLinesAndNinetyFiveEmptyParts) {
    RunOptions options;
    options.args = {"IN.DXF", "OUT"};
    RunResult r = convert(entities_only({}), options);
    // The assertion ends the test on a failed conversion and shows its error text. Going on would
    // reach files.at, which throws when the output is not there.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string database =
        "Part name=\"DATABASE\"\r\n"
        "**** POINTS     0\r\n"
        "**** SUBFIL     1\r\n"
        " OUT.DT3\r\n"
        "**** SUBPAR     0\r\n"
        "**** LINES      0\r\n"
        "**** CIRCLE     0\r\n"
        "**** PLANES     0\r\n"
        "**** CURVES     0\r\n"
        "**** END        0\r\n";
    // A main file holds 96 parts: DATABASE takes the first place and 95 empty ones fill the rest.
    EXPECT_EQ(r.files.at("OUT.TX3"), database + repeat(kEmpty, 95));
    for (const std::string& line : part_lines(r.files.at("OUT.TX3"), 0)) {
        // A header line is "**** " and twelve columns shared by the keyword and its count, so a
        // longer keyword leaves less room for the number. POINTS leaves six columns and END nine,
        // and both lines are 17 characters long.
        if (line.rfind("****", 0) == 0) {
            EXPECT_EQ(line.size(), 17u) << line;
        }
    }
}

TEST(Tx3Writer, PointLineAndLineLine) {
    RunResult r = convert(entities_only(
        {{0, "POINT"}, {62, "7"}, {10, "1.5"}, {20, "-2"}, {30, "0"}, {0, "LINE"}, {62, "7"}, {10, "3"}, {11, "4"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    const Lines points = section(tx3, 0, "POINTS");
    // The header and three points: one from the POINT and two from the ends of the LINE. Groups
    // that an entity leaves out count as 0, so the LINE runs from (3, 0, 0) to (4, 0, 0).
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], "**** POINTS     3");
    EXPECT_EQ(points[1],
              " "
              "        1.500000E+00"
              "       -2.000000E+00"
              "        0.000000E+00"
              "   7"
              "   1");
    // One blank, three coordinates of 20 characters and two attributes of 4 make 1 + 60 + 8 = 69.
    // The colour comes before the layer.
    EXPECT_EQ(points[1].size(), 69u);
    const Lines lines = section(tx3, 0, "LINES");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "**** LINES      1");
    // The ends are numbers of lines in the POINTS section, counted from 1. The POINT entity took
    // number 1, so the LINE gets 2 and 3.
    EXPECT_EQ(lines[1],
              " "
              "         2"
              "         3"
              "   7"
              "   1"
              " 0");
    EXPECT_EQ(lines[1].size(), 31u);
}

// Builds a 3DFACE from four corners given as text. The attributes go in before the coordinates,
// and exactly four corners are needed, since the loop indexes them without a check of the size.
Groups face(const std::vector<std::array<const char*, 3>>& corners, const Groups& attributes) {
    Groups g = {{0, "3DFACE"}};
    g.insert(g.end(), attributes.begin(), attributes.end());
    // Group codes put the axis in the tens and the corner in the units: corner 0 has 10, 20 and
    // 30, and corner 3 has 13, 23 and 33.
    for (int c = 0; c < 4; ++c)
        for (int axis = 0; axis < 3; ++axis)
            g.push_back({10 * (axis + 1) + c, corners[static_cast<std::size_t>(c)][static_cast<std::size_t>(axis)]});
    return g;
}

TEST(Tx3Writer, FaceLinesCarryColourPlus256TimesLayerIn16Bits) {
    Groups layers;
    // Layers are numbered from 1 in table order, so L1 is layer 1 and L128 is layer 128, the first
    // number whose product with 256 no longer fits a signed 16-bit value.
    for (int k = 1; k <= 128; ++k)
        layers.insert(layers.end(), {{0, "LAYER"}, {2, std::string("L").append(std::to_string(k))}, {62, "1"}});
    const Groups entities = concat({
        face({{"0", "0", "0"}, {"1", "0", "0"}, {"1", "1", "0"}, {"0", "1", "0"}}, {{8, "L1"}, {62, "7"}}),
        face({{"5", "0", "0"}, {"6", "0", "0"}, {"6", "1", "0"}, {"5", "0", "0"}}, {{8, "L1"}, {62, "7"}}),
        face({{"0", "0", "0"}, {"0", "0", "1"}, {"0", "1", "1"}, {"0", "0", "0"}}, {{8, "L128"}}),
    });
    RunResult r = convert(drawing(layers, {}, entities));
    ASSERT_EQ(r.status, 0) << r.err;
    // Layer 1 with colour 7 gives 256 + 7 = 263. Layer 128 with colour 1 gives 32769, which wraps
    // to 32769 - 65536 = -32767. A second number of 0 ends a face: the four-cornered face needs an
    // extra pair 0 0, while a face whose fourth corner repeats the first ends with its third point
    // and a 0. The last face starts at point 1 again because equal points are stored once per
    // part.
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "PLANES"),
              (Lines{"**** PLANES     3", "    263", "      1      2", "      3      4", "      0      0", "    263",
                     "      5      6", "      7      0", " -32767", "      1      8", "      9      0"}));
}

TEST(Tx3Writer, CircleLines) {
    RunResult r = convert(entities_only({{0, "CIRCLE"},
                                         {62, "3"},
                                         {10, "0"},
                                         {20, "0"},
                                         {30, "0"},
                                         {40, "1"},
                                         {0, "ARC"},
                                         {10, "0"},
                                         {20, "0"},
                                         {30, "0"},
                                         {40, "1"},
                                         {50, "0"},
                                         {51, "90"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The full circle leaves its last two point fields at 0, while the arc fills all five. The arc
    // takes over points 1 and 2 from the circle and adds only point 4. Having no group 62, it gets
    // colour 1.
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "CIRCLE"),
              (Lines{"**** CIRCLE     2", "          1         2         3         0         0   3   1",
                     "          1         2         4         4         2   1   1"}));
}

TEST(Tx3Writer, CurveLines) {
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {0, "LAYER"}, {2, "L2"}};
    // In DXF, polyline flag 4 stands for a spline-fit curve and vertex flag 16 for a control point
    // of its frame. The three control points go into the curve.
    Groups entities = {{0, "POLYLINE"}, {8, "L2"}, {62, "7"}, {66, "1"}, {70, "4"}};
    for (const char* x : {"0", "1", "2"})
        entities.insert(entities.end(), {{0, "VERTEX"}, {8, "L2"}, {10, x}, {20, "0"}, {30, "0"}, {70, "16"}});
    entities.push_back({0, "SEQEND"});
    RunResult r = convert(drawing(layers, {}, entities));
    ASSERT_EQ(r.status, 0) << r.err;
    // A curve starts with a 3, its colour and its layer number, then has one point number per
    // line, and a 0 closes it. L2 is the second entry of the layer table, hence layer 2.
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "CURVES"),
              (Lines{"**** CURVES     1", "   3   7   2", "      1", "      2", "      3", "      0"}));
}

// A reference to the block DOOR, part number 3, at point 12, with the identity.
TEST(Tx3Writer, SubpartLines) {
    Groups entities;
    // Eleven different points away from the origin take numbers 1 to 11, so the reference, which
    // lies at the origin, gets the new point 12.
    for (int x = 1; x <= 11; ++x) entities.insert(entities.end(), {{0, "POINT"}, {10, std::to_string(x)}});
    entities.insert(entities.end(), {{0, "DIMENSION"}, {2, "DOOR"}});
    const Groups blocks =
        concat({{{0, "BLOCK"}, {2, "WINDOW"}, {0, "ENDBLK"}}, {{0, "BLOCK"}, {2, "DOOR"}, {0, "ENDBLK"}}});
    struct Case {
        std::vector<std::string> options;
        std::string reference;
    };
    // The first field is the place of the target's file in the SUBFIL list. A symbol file takes
    // place 1 and moves the main file to 2. The large number is the part number times 65536 plus
    // 3: DATABASE is part 1, WINDOW 2 and DOOR 3, so 3 * 65536 + 3 = 196611.
    for (const Case& c : {Case{{}, "   1 DOOR      196611      12     257"},
                          Case{{"-s", "FONT"}, "   2 DOOR      196611      12     257"}}) {
        SCOPED_TRACE(c.options.empty() ? "without a symbol file" : "with a symbol file");
        RunResult r = convert_with(drawing({}, blocks, entities), c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "SUBPAR"), (Lines{"**** SUBPAR     1", kIdentityRow, c.reference}));
    }
}

// Part 96 is the last of the main file, part 97 the first of the first continuation file.
TEST(Tx3Writer, SubpartNumbersAcrossFiles) {
    const Groups entities = {{0, "DIMENSION"}, {2, "B095"},      {0, "DIMENSION"},
                             {2, "B096"},      {0, "DIMENSION"}, {2, "B001"}};
    RunResult r = convert(drawing({}, empty_blocks(96), entities));
    ASSERT_EQ(r.status, 0) << r.err;
    // Counting DATABASE as part 1, B095 is part 96 of file 1, written as 96 * 65536 + 3 = 6291459.
    // B096 starts again as part 1 of file 2, written as 65539, and B001 is part 2 of file 1,
    // written as 131075. The three references share point 1, as they lie at the same place.
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "SUBPAR"),
              (Lines{"**** SUBPAR     3", kIdentityRow, "   1 B095     6291459       1     257", kIdentityRow,
                     "   2 B096       65539       1     257", kIdentityRow, "   1 B001      131075       1     257"}));
}

TEST(Tx3Writer, SubfilListNamesTheSymbolFileAndEveryFile) {
    RunOptions options;
    options.args = {"-s", "FONT", "IN.DXF", "OUT"};
    RunResult r = convert(drawing({}, empty_blocks(200), {}), options);
    ASSERT_EQ(r.status, 0) << r.err;
    // The count covers the symbol file as well as the three drawing files. The main file's name
    // has no number, and the continuation files are numbered from 1.
    const Lines expected = {"**** SUBFIL     4", " FONT.DT3", " OUT.DT3", " OUT1.DT3", " OUT2.DT3"};
    // DATABASE and 95 blocks, 96 blocks, then the last 9 blocks: every part carries the same list.
    const std::vector<std::pair<std::string, int>> files = {{"OUT.TX3", 96}, {"OUT1.TX3", 96}, {"OUT2.TX3", 9}};
    for (const auto& [name, parts] : files) {
        ASSERT_EQ(r.files.count(name), 1u) << name;
        for (int part = 0; part < parts; ++part) {
            SCOPED_TRACE(name + " part " + std::to_string(part));
            EXPECT_EQ(section(r.files.at(name), part, "SUBFIL"), expected);
        }
    }
}

TEST(Tx3Writer, SubfilListWithNinetyFiveAndNinetySixBlocks) {
    struct Case {
        int blocks;
        Lines subfil;
    };
    // DATABASE counts towards the 96 places: 95 blocks just fill the main file, and the 96th block
    // makes a 97th part that opens IN1. The list is checked in the first and in the last part of
    // the main file.
    for (const Case& c :
         {Case{95, {"**** SUBFIL     1", " IN.DT3"}}, Case{96, {"**** SUBFIL     2", " IN.DT3", " IN1.DT3"}}}) {
        SCOPED_TRACE(c.blocks);
        RunResult r = convert(drawing({}, empty_blocks(c.blocks), {}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "SUBFIL"), c.subfil);
        EXPECT_EQ(section(r.files.at("IN.TX3"), 95, "SUBFIL"), c.subfil);
    }
}

// Every entry of the entity table, in its order; ENDSEC ends the part.
TEST(Tx3Writer, EntityLoopConvertsSkipsAndStops) {
    // The list mixes a few kinds of input. SEQEND is passed over without a message, the lower-case
    // "line" is not taken for LINE, and the LINE after ENDSEC must leave no trace, or the LINES
    // count below would be 2.
    const Groups body = {{0, "SEQEND"}, {0, "VERTEX"}, {10, "9"},     {0, "SOLID"}, {10, "9"},
                         {0, "line"},   {10, "9"},     {0, "LINE"},   {10, "1"},    {11, "2"},
                         {0, "TEXT"},   {1, "AB"},     {0, "SEQEND"}, {0, "POINT"}, {10, "3"},
                         {0, "ENDSEC"}, {0, "LINE"},   {10, "7"},     {11, "8"}};
    struct Case {
        std::vector<std::string> options;
        std::string skipped;
        std::string subpar_header;
    };
    // TEXT is converted only when there is a symbol file: "AB" then becomes two references, one
    // for each character. Without one it joins the skipped types.
    for (const Case& c : {Case{{}, "VERTEX, SOLID, line, TEXT", "**** SUBPAR     0"},
                          Case{{"-s", "FONT"}, "VERTEX, SOLID, line", "**** SUBPAR     2"}}) {
        SCOPED_TRACE(c.skipped);
        RunResult r = convert_with(entities_only(body), c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string& tx3 = r.files.at("IN.TX3");
        EXPECT_EQ(section(tx3, 0, "LINES"), (Lines{"**** LINES      1", "          1         2   1   1 0"}));
        EXPECT_EQ(section(tx3, 0, "SUBPAR")[0], c.subpar_header);
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \n" + c.skipped + "\n\n");
        EXPECT_EQ(r.err.find("skipping SEQEND"), std::string::npos);
        EXPECT_EQ(r.err.find("skipping ENDSEC"), std::string::npos);
    }
    // Without its ENDSEC the part ends with the input and is written all the same.
    RunResult r = convert(dxf_from_groups(
        {{0, "SECTION"}, {2, "ENTITIES"}, {0, "POINT"}, {10, "1"}, {0, "POINT"}, {10, "2"}, {0, "SEQEND"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "POINTS").size(), 3u);
    // The file is still filled up to 96 parts when the input ends early, so the part at index 95
    // is an empty one.
    EXPECT_EQ(part_lines(r.files.at("IN.TX3"), 95), (Lines{"Part name=\"        \"", "**** END        0"}));
}

// Each part starts from the default layer and colour: a DIMENSION, which sets
// neither, takes them for its point, not what the previous part left.
TEST(Tx3Writer, EveryPartStartsWithTheDefaultLayerAndColour) {
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {0, "LAYER"}, {2, "L2"}, {62, "4"}};
    // Block A has its DIMENSION before a LINE on L2 with colour 5, and block B follows with a
    // DIMENSION alone. If the attributes were carried over, the first point of B would show 5 and
    // 2 in place of 1 and 1.
    const Groups blocks = concat({{{0, "BLOCK"},
                                   {2, "A"},
                                   {0, "DIMENSION"},
                                   {2, "B"},
                                   {0, "LINE"},
                                   {8, "L2"},
                                   {62, "5"},
                                   {10, "1"},
                                   {0, "ENDBLK"}},
                                  {{0, "BLOCK"}, {2, "B"}, {0, "DIMENSION"}, {2, "A"}, {0, "ENDBLK"}}});
    const Groups entities = {{0, "LINE"}, {8, "L2"}, {62, "5"}, {10, "1"}, {11, "2"}};
    RunResult r = convert(drawing(layers, blocks, entities));
    ASSERT_EQ(r.status, 0) << r.err;
    // A block's offset is its base point negated: (0, 0, 0) becomes (-0, -0, -0).
    const std::string origin = "       -0.000000E+00       -0.000000E+00       -0.000000E+00   1   1";
    EXPECT_EQ(section(r.files.at("IN.TX3"), 1, "POINTS").at(1), " " + origin);
    EXPECT_EQ(section(r.files.at("IN.TX3"), 2, "POINTS").at(1), " " + origin);
    // The LINE has no end group, so it ends at the origin and shares point 1 with the DIMENSION.
    // Its start at x = 1 is new and becomes point 2. Unlike the DIMENSION, the LINE does carry its
    // own colour 5 and layer 2.
    EXPECT_EQ(section(r.files.at("IN.TX3"), 1, "LINES").at(1), "          2         1   5   2 0");
}

// The function returns void because ASSERT_TRUE needs that. A failed append leaves only this
// function, not the test that called it.
template <typename T>
void fill(BudgetedList<T>& list, std::initializer_list<T> records) {
    for (const T& r : records) ASSERT_TRUE(list.append(r));
}

// A part model and the services it needs, for tests of the writer alone.
struct WriterFixture {
    explicit WriterFixture(RunSettings run_settings) : settings(std::move(run_settings)) {}
    MemoryConsole console;
    AllocBudget budget;
    StatusLine status{console, budget};
    RunSettings settings;
    PartModel m{status, budget, settings};
};

// The writer itself, on a part built record by record: every section, every
// line kind, values wider than their fields and a reference without a part.
TEST(Tx3Writer, WritePartWritesEveryFormatToTheByte) {
    WriterFixture f({0.0, "FONT", "OUT"});

    // The second point tests the number form: exponents of three digits take up one of the leading
    // blanks, so the field stays 20 wide, and 123456.789 is rounded to 1.234568E+05.
    fill(f.m.points, {point_rec{.x = 1.5, .y = -2, .z = 0, .layer = 1, .colour = 7},
                      point_rec{.x = 1e300, .y = -1e-300, .z = 123456.789, .layer = 12, .colour = 255}});
    f.m.point_count = 2;
    // The record with sub_num 0 has no part to refer to. It writes no lines but stays in the
    // count, so the header says 3 while two references follow. The file number is written as it
    // stands in the record, even with a symbol file set, so whoever fills the model has to allow
    // for that file.
    fill(f.m.subs,
         {sub_rec{.sub_num = 3, .file_num = 1, .name = "DOOR", .point = 12, .matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1}},
          sub_rec{.sub_num = 0, .file_num = 1, .name = "GONE", .point = 1, .matrix = {}},
          sub_rec{.sub_num = 96,
                  .file_num = 3,
                  .name = "LONGBLOC",
                  .point = 32767,
                  .matrix = {123456.0, -0.5, 2.25, 0.000004, -0.000006, 1e5, 0, 0, -1}}});
    f.m.sub_count = 3;
    fill(f.m.lines, {line_rec{.start = 1, .end = 2, .layer = 1, .colour = 7},
                     line_rec{.start = 32767, .end = 5, .layer = 300, .colour = 1000}});
    f.m.line_count = 2;
    fill(f.m.circles, {circle_rec{.points = {1, 2, 3, 0, 0}, .layer = 2, .colour = 4}});
    f.m.circle_count = 1;
    // These are seven records but three faces, because plane_count counts faces. A record whose
    // second number is 0 ends a face, and the next record starts a new one with its own colour and
    // layer line: 263, then -32767, then 3 * 256 + 2 = 770.
    fill(f.m.planes, {plane_rec{.first = 1, .second = 2, .layer = 1, .colour = 7},
                      plane_rec{.first = 3, .second = 4, .layer = 1, .colour = 7},
                      plane_rec{.first = 0, .second = 0, .layer = 1, .colour = 7},
                      plane_rec{.first = 5, .second = 6, .layer = 128, .colour = 1},
                      plane_rec{.first = 7, .second = 0, .layer = 128, .colour = 1},
                      plane_rec{.first = 8, .second = 9, .layer = 3, .colour = 2},
                      plane_rec{.first = 10, .second = 0, .layer = 3, .colour = 2}});
    f.m.plane_count = 3;
    // The layer comes before the colour in curve_rec, but the line has them the other way round:
    // 3, then colour 7, then layer 2.
    curve_rec curve{BudgetedList<curve_vertex>(f.budget), 2, 7};
    fill(curve.vertices, {curve_vertex{.point = 1}, curve_vertex{.point = 2}, curve_vertex{.point = 3}});
    // A curve without vertices is written too, as its first line and the closing 0.
    fill(f.m.curves, {curve, curve_rec{BudgetedList<curve_vertex>(f.budget), 1, 1}});
    f.m.curve_count = 2;

    TextBuffer out;
    // The second argument is the number of blocks. With 200 of them there are 200 / 96 = 2
    // continuation files, which with the main and the symbol file make the SUBFIL count 4. The
    // part's name line is not written here, so the expected text begins with POINTS.
    write_part(f.m, 200, f.settings, f.status, out);
    const std::string expected =
        "**** POINTS     2\r\n"
        "         1.500000E+00       -2.000000E+00        0.000000E+00   7   1\r\n"
        "        1.000000E+300      -1.000000E-300        1.234568E+05 255  12\r\n"
        "**** SUBFIL     4\r\n"
        " FONT.DT3\r\n"
        " OUT.DT3\r\n"
        " OUT1.DT3\r\n"
        " OUT2.DT3\r\n"
        "**** SUBPAR     3\r\n" +
        kIdentityRow + "\r\n" +
        "   1 DOOR      196611      12     257\r\n"
        " 123456.00000   -0.50000    2.25000    0.00000   -0.00001 100000.00000    0.00000    0.00000   -1.00000\r\n"
        "   3 LONGBLOC 6291459   32767     257\r\n"
        "**** LINES      2\r\n"
        "          1         2   7   1 0\r\n"
        "      32767         5 1000 300 0\r\n"
        "**** CIRCLE     1\r\n"
        "          1         2         3         0         0   4   2\r\n"
        "**** PLANES     3\r\n"
        "    263\r\n"
        "      1      2\r\n"
        "      3      4\r\n"
        "      0      0\r\n"
        " -32767\r\n"
        "      5      6\r\n"
        "      7      0\r\n"
        "    770\r\n"
        "      8      9\r\n"
        "     10      0\r\n"
        "**** CURVES     2\r\n"
        "   3   7   2\r\n"
        "      1\r\n"
        "      2\r\n"
        "      3\r\n"
        "      0\r\n"
        "   3   1   1\r\n"
        "      0\r\n"
        "**** END        0\r\n";
    EXPECT_EQ(out.view(), expected);

    // The writing steps, on the status line in this order (the last one scrolls it).
    const std::string first = "Writing points,Writing subparts,Writing lines,Writing circles,Writing planes";
    // The sixth step drops the oldest one: the line is backspaced over and written again from
    // "Writing subparts" on. Both versions are 76 characters long, so the new text covers the old
    // without blanks after it.
    EXPECT_EQ(f.console.err_text(), first + std::string(first.size(), '\b') +
                                        "Writing subparts,Writing lines,Writing circles,Writing planes,Writing curves");
}

// Many records whose every field is as wide as a 16-bit value or a real
// makes it, each face a single pair: the lines are formed in place, in room
// reckoned for their widest form, and must come out whole and in order.
TEST(Tx3Writer, RecordsOfTheWidestFieldsAreWrittenWhole) {
    WriterFixture f({0.0, "", "OUT"});
    constexpr int kCount = 600;
    const double reals[] = {-1.7976931348623157e308, -2.2250738585072014e-308, -4.9e-324, -0.0, -123.25};
    // Forms an expected line with printf itself, as the reference for the writer. The longest line
    // built here is a point line of 75 characters, well within the buffer.
    auto line_of = [](const char* format, auto... values) {
        char text[160];
        std::snprintf(text, sizeof text, format, values...);
        return std::string(text) + "\r\n";
    };
    std::string points, lines, circles, planes, curves;
    for (int i = 0; i < kCount; ++i) {
        // The values go through -32768, -32767 and -32766. With six characters they overflow the
        // fields of three, which makes the lines longer than usual.
        const auto wide = static_cast<int16_t>(-32768 + i % 3);
        const double x = reals[i % 5], y = reals[(i + 1) % 5], z = reals[(i + 2) % 5];
        ASSERT_TRUE(f.m.points.append(point_rec{.x = x, .y = y, .z = z, .layer = wide, .colour = wide}));
        points += line_of(" %20.6lE%20.6lE%20.6lE %3d %3d", x, y, z, wide, wide);
        ASSERT_TRUE(f.m.lines.append(line_rec{.start = wide, .end = wide, .layer = wide, .colour = wide}));
        lines += line_of(" %10d%10d %3d %3d 0", wide, wide, wide, wide);
        ASSERT_TRUE(
            f.m.circles.append(circle_rec{.points = {wide, wide, wide, wide, wide}, .layer = wide, .colour = wide}));
        circles += line_of(" %10d%10d%10d%10d%10d %3d %3d", wide, wide, wide, wide, wide, wide, wide);
        // A second number of 0 makes each record a face of its own, so the number of records and
        // plane_count agree. With layer 0 the first line of the face is the bare colour.
        ASSERT_TRUE(f.m.planes.append(plane_rec{.first = wide, .second = 0, .layer = 0, .colour = wide}));
        planes += line_of(" %6d", wide) + line_of(" %6d %6d", wide, 0);
        curve_rec curve{BudgetedList<curve_vertex>(f.budget), wide, wide};
        curves += line_of("   3 %3d %3d", wide, wide);
        // The curves have 0, 1, 2 and 3 vertices in turn, so empty ones lie among the others.
        for (int v = 0; v < i % 4; ++v) {
            ASSERT_TRUE(curve.vertices.append(curve_vertex{.point = wide}));
            curves += line_of(" %6d", wide);
        }
        curves += "      0\r\n";
        ASSERT_TRUE(f.m.curves.append(std::move(curve)));
    }
    f.m.point_count = f.m.line_count = f.m.circle_count = f.m.plane_count = f.m.curve_count = kCount;
    TextBuffer out;
    // Text already in the buffer must stay in front: write_part appends, and nothing may be lost
    // as the buffer grows.
    out += "before\r\n";
    write_part(f.m, 0, f.settings, f.status, out);
    const std::string expected = "before\r\n**** POINTS   600\r\n" + points +
                                 "**** SUBFIL     1\r\n OUT.DT3\r\n**** SUBPAR     0\r\n**** LINES    600\r\n" + lines +
                                 "**** CIRCLE   600\r\n" + circles + "**** PLANES   600\r\n" + planes +
                                 "**** CURVES   600\r\n" + curves + "**** END        0\r\n";
    // The sizes are compared first, so that a missing or extra piece ends the test before two very
    // long texts are printed.
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(out.view(), expected);
}

// Points of parts written one after another into the same text: coordinates
// that repeat from the first points on, ones that never repeat, ones that
// begin to repeat only later, and a part of fewer points than are tried on
// the memo; every line as printf forms it, and each count line too.
TEST(Tx3Writer, PointLinesOfRepeatedAndDistinctCoordinates) {
    WriterFixture f({0.0, "", "OUT"});
    // The fixed seed gives the same coordinates on each run, so a failure can be repeated.
    std::mt19937_64 rng(20270102);
    std::uniform_real_distribution<double> any(-1e4, 1e4);
    // The grid holds values that are awkward to look up. 0.0 and -0.0 compare equal but print
    // differently, and NaN is not equal even to itself, so remembering texts by plain comparison
    // would give wrong lines.
    const double grid[] = {0.0, 0.5, -0.0, 10.0, 1e-7, std::numeric_limits<double>::quiet_NaN()};
    using Kind = double (*)(std::mt19937_64&, int, const double*, std::uniform_real_distribution<double>&);
    const Kind kinds[] = {
        [](std::mt19937_64&, int i, const double* g, std::uniform_real_distribution<double>&) { return g[i % 6]; },
        [](std::mt19937_64& r, int, const double*, std::uniform_real_distribution<double>& a) { return a(r); },
        [](std::mt19937_64& r, int i, const double* g, std::uniform_real_distribution<double>& a) {
            return i < 300 ? a(r) : g[i % 6];
        },
    };
    const int sizes[] = {1000, 1000, 1000, 20};
    // The counts differ from the numbers of records on purpose. The header shows the count as it
    // is, even -32768, which fills its six columns, while the lines follow the records: the third
    // part has count 0 and still writes its 1000 points.
    const int16_t counts[] = {32767, -32768, 0, 20};
    TextBuffer out;
    for (int part = 0; part < 4; ++part) {
        f.m.points.truncate(0);
        std::string expected;
        char line[160];
        std::snprintf(line, sizeof line, "**** POINTS%6d\r\n", counts[part]);
        expected += line;
        for (int i = 0; i < sizes[part]; ++i) {
            // The fourth part wraps round to the first kind, so its 20 points repeat the grid
            // values. The offsets of 1 and 2 for y and z bring each grid value into each of the
            // three columns.
            const Kind kind = kinds[part % 3];
            const double x = kind(rng, i, grid, any), y = kind(rng, i + 1, grid, any), z = kind(rng, i + 2, grid, any);
            ASSERT_TRUE(f.m.points.append(point_rec{.x = x, .y = y, .z = z, .layer = 2, .colour = 300}));
            std::snprintf(line, sizeof line, " %20.6lE%20.6lE%20.6lE %3d %3d\r\n", x, y, z, 300, 2);
            expected += line;
        }
        f.m.point_count = counts[part];
        f.m.line_count = counts[part];
        // The text of the earlier parts stays in the buffer, so the check starts where this part
        // begins.
        const std::size_t before = out.size();
        write_part(f.m, 0, f.settings, f.status, out);
        const std::string_view written = out.view().substr(before);
        EXPECT_EQ(written.substr(0, written.find("**** SUBFIL")), expected) << "part " << part;
        std::snprintf(line, sizeof line, "\r\n**** LINES%7d\r\n", counts[part]);
        EXPECT_NE(written.find(line), std::string_view::npos) << line;
    }
}

// A line feed in a file name is written as CR LF, in every name of the list.
TEST(Tx3Writer, SubfilNamesWithALineFeed) {
    WriterFixture f({0.0, "F\nONT", "O\nUT"});
    TextBuffer out;
    write_part(f.m, 96, f.settings, f.status, out);
    EXPECT_NE(out.view().find("**** SUBFIL     3\r\n F\r\nONT.DT3\r\n O\r\nUT.DT3\r\n O\r\nUT1.DT3\r\n"),
              std::string::npos)
        << out.view();
}

// The continuation files' names, numbered from 1 on, as "%s%d" forms them.
TEST(Tx3Writer, SubfilNamesOfManyContinuationFiles) {
    WriterFixture f({0.0, "", "OUT"});
    TextBuffer out;
    // 96 * 12 + 5 blocks give 12 continuation files, and the main file makes 13 entries. The
    // numbers reach 10 and above, so names with two digits are formed as well.
    write_part(f.m, 96 * 12 + 5, f.settings, f.status, out);
    std::string expected = "**** SUBFIL    13\r\n OUT.DT3\r\n";
    char line[32];
    for (int i = 1; i <= 12; ++i) {
        std::snprintf(line, sizeof line, " %s%d.DT3\r\n", "OUT", i);
        expected += line;
    }
    EXPECT_NE(out.view().find(expected), std::string::npos) << out.view();
}

// The whole list against a plain forming of it, "%s%d" of each name with its
// line feeds as CR LF, for names with and without a line feed or a NUL, with
// and without a symbol file, and one to several hundred continuation files.
TEST(Tx3Writer, SubfilListIsWhatAPlainFormingGives) {
    // Reading through c_str stops at the first NUL, so "OU\0T" gives OU, and the number and the
    // extension follow directly after it. Number 0 stands for a name without digits, as for the
    // main file and the symbol file.
    const auto plain_name = [](const std::string& name, int number) {
        std::string line(" ");
        for (const char* c = name.c_str(); *c != '\0'; ++c)
            line += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
        char digits[16] = "";
        if (number > 0) std::snprintf(digits, sizeof digits, "%d", number);
        return line + digits + ".DT3\r\n";
    };
    const std::string names[] = {"OUT", "O\nUT", std::string("OU\0T", 4), "\n", "A-LONGER/PATH/OF/A/DRAWING_NAME"};
    const std::string symbols[] = {"", "FONT", "F\nO\nNT", std::string("SY\0M", 4)};
    // The counts lie on both sides of the step at 96: 0 and 95 need no continuation file, while 96
    // and 191 need one. The largest, 32767, gives 32767 / 96 = 341 of them.
    const int16_t blocks[] = {0, 95, 96, 191, 96 * 12 + 5, 96 * 150, 32767};
    for (const std::string& name : names)
        for (const std::string& symbol : symbols)
            for (const int16_t count : blocks) {
                WriterFixture f({0.0, symbol, name});
                TextBuffer out;
                write_part(f.m, count, f.settings, f.status, out);
                const int files = count / 96;
                char header[32];
                std::snprintf(header, sizeof header, "**** SUBFIL%6d\r\n", files + (symbol.empty() ? 1 : 2));
                std::string expected = header;
                if (!symbol.empty()) expected += plain_name(symbol, 0);
                for (int i = 0; i <= files; ++i) expected += plain_name(name, i);
                // The section is cut out from its header to the next "**** ", so none of the test
                // names may contain that text.
                const std::size_t at = out.view().find("**** SUBFIL");
                ASSERT_NE(at, std::string::npos);
                const std::size_t next = out.view().find("**** ", at + 1);
                EXPECT_EQ(out.view().substr(at, next - at), expected)
                    << testing::PrintToString(name) << " " << testing::PrintToString(symbol) << " " << count;
            }
}

TEST(Tx3Writer, VeryWideValuesAreWrittenWhole) {
    WriterFixture f({0.0, "", "OUT"});
    // A field of ten characters grows here to 315, and the row to 9 * 316 + 1 = 2845 with the
    // blanks and one minus sign. Room reckoned from the field widths alone would be far too small.
    fill(f.m.subs, {sub_rec{.sub_num = 2,
                            .file_num = 1,
                            .name = "B",
                            .point = 1,
                            .matrix = {1e308, -1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308}}});
    f.m.sub_count = 1;
    TextBuffer out;
    write_part(f.m, 0, f.settings, f.status, out);
    char value[400];
    std::snprintf(value, sizeof value, "%10.5f", 1e308);
    ASSERT_EQ(std::string(value).size(), 315u);  // 309 digits, the point and 5 decimals
    std::string row;
    for (int i = 0; i < 9; ++i) row += std::string(" ") + (i == 1 ? "-" : "") + value;
    const std::string subpar = "**** SUBPAR     1\r\n" + row + "\r\n   1 B         131075       1     257\r\n";
    EXPECT_NE(out.view().find(subpar), std::string::npos);
}

// The colour and layer fields of consecutive records of every kind: the pair
// of the record before repeated or not, the pair 0 and 0 first, pairs of
// fields wider than four characters between pairs of narrow ones; each line
// as printf forms it.
TEST(Tx3Writer, ColourAndLayerFieldsOfChangingPairs) {
    WriterFixture f({0.0, "", "OUT"});
    // Each entry is colour, then layer. The pair 0 and 0 comes first to catch a remembered pair
    // that starts out as zeros without its text. The values -99 and 999 still fit three
    // characters, -100 and 1000 do not, and 12 and 300 are swapped to show up mixed fields.
    const std::pair<int16_t, int16_t> pairs[] = {
        {0, 0},     {0, 0},    {7, 1},   {7, 1},    {1000, 1}, {7, 1},    {-1, -1},     {-1, -1}, {-32768, 5},
        {999, 999}, {0, 0},    {-99, 0}, {5, -100}, {5, -100}, {5, 1000}, {256, 32767}, {0, 999}, {999, 0},
        {-100, 3},  {-100, 3}, {3, -99}, {12, 300}, {300, 12}, {12, 300}, {0, 0},
    };
    auto line_of = [](const char* format, auto... values) {
        char text[160];
        std::snprintf(text, sizeof text, format, values...);
        return std::string(text) + "\r\n";
    };
    std::string points, lines, circles, curves;
    for (const auto& [colour, layer] : pairs) {
        ASSERT_TRUE(f.m.points.append(point_rec{.x = 1.0, .y = 2.0, .z = 3.0, .layer = layer, .colour = colour}));
        points += line_of(" %20.6lE%20.6lE%20.6lE %3d %3d", 1.0, 2.0, 3.0, colour, layer);
        ASSERT_TRUE(f.m.lines.append(line_rec{.start = 1, .end = 2, .layer = layer, .colour = colour}));
        lines += line_of(" %10d%10d %3d %3d 0", 1, 2, colour, layer);
        ASSERT_TRUE(f.m.circles.append(circle_rec{.points = {1, 2, 3, 4, 5}, .layer = layer, .colour = colour}));
        circles += line_of(" %10d%10d%10d%10d%10d %3d %3d", 1, 2, 3, 4, 5, colour, layer);
        ASSERT_TRUE(f.m.curves.append(curve_rec{BudgetedList<curve_vertex>(f.budget), layer, colour}));
        curves += line_of("   3 %3d %3d", colour, layer) + "      0\r\n";
    }
    const auto count = static_cast<int16_t>(std::size(pairs));
    f.m.point_count = f.m.line_count = f.m.circle_count = f.m.curve_count = count;
    TextBuffer out;
    write_part(f.m, 0, f.settings, f.status, out);
    const std::string expected = "**** POINTS    25\r\n" + points +
                                 "**** SUBFIL     1\r\n OUT.DT3\r\n**** SUBPAR     0\r\n**** LINES     25\r\n" + lines +
                                 "**** CIRCLE    25\r\n" + circles + "**** PLANES     0\r\n**** CURVES    25\r\n" +
                                 curves + "**** END        0\r\n";
    EXPECT_EQ(out.view(), expected);
}

// Every colour and layer from -10 to 1010 in the fields of point and line
// records, each pair other than the one before and the two of a record
// different; each line as printf forms it.
TEST(Tx3Writer, ColourAndLayerFieldsOfEveryValueNearTheTable) {
    WriterFixture f({0.0, "", "OUT"});
    auto line_of = [](const char* format, auto... values) {
        char text[160];
        std::snprintf(text, sizeof text, format, values...);
        return std::string(text) + "\r\n";
    };
    std::string points, lines;
    int16_t count = 0;
    for (int v = -10; v <= 1010; ++v, ++count) {
        const auto colour = static_cast<int16_t>(v);
        // Since 1021 is prime, multiplying by 389 modulo 1021 visits each of the 1021 values once.
        // Colour -9, for example, goes with layer 1 * 389 - 10 = 379.
        const auto layer = static_cast<int16_t>((v + 10) * 389 % 1021 - 10);  // -10 to 1010, in another order
        ASSERT_TRUE(f.m.points.append(point_rec{.x = 1.0, .y = 2.0, .z = 3.0, .layer = layer, .colour = colour}));
        points += line_of(" %20.6lE%20.6lE%20.6lE %3d %3d", 1.0, 2.0, 3.0, colour, layer);
        ASSERT_TRUE(f.m.lines.append(line_rec{.start = 1, .end = 2, .layer = layer, .colour = colour}));
        lines += line_of(" %10d%10d %3d %3d 0", 1, 2, colour, layer);
    }
    f.m.point_count = f.m.line_count = count;
    TextBuffer out;
    write_part(f.m, 0, f.settings, f.status, out);
    const std::string expected = "**** POINTS  1021\r\n" + points +
                                 "**** SUBFIL     1\r\n OUT.DT3\r\n**** SUBPAR     0\r\n**** LINES   1021\r\n" + lines +
                                 "**** CIRCLE     0\r\n**** PLANES     0\r\n**** CURVES     0\r\n**** END        0\r\n";
    EXPECT_EQ(out.view(), expected);
}

// Matrix rows of references: entries the quick conversion forms, entries too
// large for it (2^33 and more, infinities, NaN) anywhere in a row, and rows of
// each kind after one another; every row as printf forms it.
TEST(Tx3Writer, MatrixRowsOfSmallAndLargeEntries) {
    WriterFixture f({0.0, "", "OUT"});
    const double inf = std::numeric_limits<double>::infinity();
    const double big = 8589934592.0;  // 2^33
    // The rows put large entries at the start, in the middle and at the end, and values just below
    // 2^33 next to them: 8589934591.999999 rounds up to 8589934592.00000, a carry through the
    // whole number. Entries such as 0.123455 lie close to half of the last decimal, where printf
    // decides by the exact binary value. The last row follows one with NaN and has to come out
    // unaffected by it.
    const double rows[][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {big, 0.5, -0.25, 1e-7, -1e-7, 3.000005, 2.000005, -8589934591.99999, 123456789.123456},
        {0.5, -big, 1, 1, 1, 1, 1, 1, 1},
        {-1234567.875, 9999999999.5, 1e-300, -0.0, 0.0, 4.9999e-6, 5e-6, -5.0000001e-6, 1e15},
        {1, 1, 1, 1, 1, 1, 1, 1, inf},
        {-inf, std::numeric_limits<double>::quiet_NaN(), 1, 1, 1, 1, 1, 1, 1},
        {8589934591.999999, -8589934591.999999, 0.123455, 0.123465, -0.123455, 77.777775, 1, 2, 3},
    };
    std::string expected = "**** SUBPAR     7\r\n";
    int16_t point = 1;
    // Each reference gets its own point number, 1 to 7, so a row paired with the wrong reference
    // line shows up.
    for (const auto& row : rows) {
        sub_rec rec{.sub_num = 2, .file_num = 1, .name = "ROW", .point = point, .matrix = {}};
        std::copy(std::begin(row), std::end(row), rec.matrix);
        ASSERT_TRUE(f.m.subs.append(rec));
        char text[400];
        for (double m : row) {
            std::snprintf(text, sizeof text, " %10.5lf", m);
            expected += text;
        }
        std::snprintf(text, sizeof text, "\r\n   1 ROW       131075 %7d     257\r\n", point);
        expected += text;
        ++point;
    }
    f.m.sub_count = 7;
    TextBuffer out;
    write_part(f.m, 0, f.settings, f.status, out);
    const std::string_view written = out.view();
    const std::size_t from = written.find("**** SUBPAR");
    ASSERT_NE(from, std::string_view::npos);
    // Only the text between the SUBPAR and LINES headers is compared, which includes the count
    // line.
    EXPECT_EQ(written.substr(from, written.find("**** LINES") - from), expected);
}

}  // namespace
}  // namespace tarnex::test
