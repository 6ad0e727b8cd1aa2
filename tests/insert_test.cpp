// INSERT and DIMENSION: one sub-part reference to the part of a block, placed
// at a point with a matrix, its file and sub-part numbers found from the
// block's part number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

using Lines = std::vector<std::string>;

// The identity as a DIMENSION places its block.
const std::string kIdentity =
    "    1.00000    0.00000    0.00000    0.00000    1.00000    0.00000    0.00000    0.00000    1.00000";
// An INSERT without scale and rotation: row 2 begins with -1 times sin 0, a
// negative zero, which is written with its sign.
const std::string kInsertIdentity =
    "    1.00000    0.00000    0.00000   -0.00000    1.00000    0.00000    0.00000    0.00000    1.00000";

// Blocks without entities; their part numbers are 2, 3, 4 ... in this order.
Groups empty_blocks(const std::vector<std::string>& names) {
    Groups g;
    // Each name becomes an empty BLOCK and ENDBLK pair in list order, so the place in the list
    // fixes the part number: index i gives part i + 2. A name added in the middle shifts the
    // packed numbers that the tests below expect for the names after it.
    for (const std::string& name : names)
        g.insert(g.end(), {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {0, "ENDBLK"}});
    return g;
}

// WINDOW 2, DOOR 3, LONGNAME1 4, LONGNAME2 5, *D1 6.
const std::vector<std::string> kBlocks = {"WINDOW", "DOOR", "LONGNAME1", "LONGNAME2", "*D1"};

// Layers: "0" (1, colour 7) and L2 (2, colour 4).
const Groups kLayers = {{0, "LAYER"}, {2, "0"}, {62, "7"}, {0, "LAYER"}, {2, "L2"}, {62, "4"}};

// Builds the expected row of a point: three coordinates, 20 characters each, then the colour and
// after it the layer. Even two integers of 11 characters give 85 characters, so the row and its
// terminator fit the 96 bytes.
std::string point_line(double x, double y, double z, int colour, int layer) {
    char line[96];
    std::snprintf(line, sizeof line, " %20.6E%20.6E%20.6E %3d %3d", x, y, z, colour, layer);
    return line;
}

// Section index 0 holds the drawing's own entities, which are part 1. A block's section index is
// likewise its part number less 1, counted within its file. A missing IN.TX3 makes at() throw,
// which fails the test.
Lines database(const RunResult& r, const std::string& keyword) { return section(r.files.at("IN.TX3"), 0, keyword); }

// The matrix is kept as the finished text row, not as nine numbers, so that the sign of a zero is
// compared as well.
struct MatrixCase {
    std::string what;
    Groups groups;  // after the block name and the insertion point
    std::string matrix;
};

// Row 1 is the x scale times (cos, sin, 0), row 2 the y scale times (-sin, cos, 0), and row 3
// holds the z scale at its end. With scales 2 3 4 and rotation 90 this gives 0 2 0, then -3 0 0,
// then 0 0 4. A scale left out counts as 1.
TEST(Insert, MatrixFromScaleAndRotation) {
    const std::vector<MatrixCase> cases = {
        {"no scale, no rotation", {}, kInsertIdentity},
        {"rotation 90",
         {{50, "90"}},
         "    0.00000    1.00000    0.00000   -1.00000    0.00000    0.00000    0.00000    0.00000    1.00000"},
        {"scales 2 3 4, rotation 90",
         {{41, "2"}, {42, "3"}, {43, "4"}, {50, "90"}},
         "    0.00000    2.00000    0.00000   -3.00000    0.00000    0.00000    0.00000    0.00000    4.00000"},
        {"rotation 30, x scale 2",
         {{50, "30"}, {41, "2"}},
         "    1.73205    1.00000    0.00000   -0.50000    0.86603    0.00000    0.00000    0.00000    1.00000"},
        // Mirrored: the scales pass unchanged; -1 times sin 0 is a negative zero.
        {"negative scales",
         {{41, "-1"}, {42, "-2"}, {43, "-3"}},
         "   -1.00000   -0.00000    0.00000    0.00000   -2.00000    0.00000    0.00000    0.00000   -3.00000"},
        {"array groups are not read",
         {{70, "3"}, {71, "2"}, {44, "10"}, {45, "10"}, {210, "0"}, {220, "1"}, {230, "0"}},
         kInsertIdentity},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.what);
        Groups insert = {{0, "INSERT"}, {8, "0"}, {2, "DOOR"}, {10, "5"}, {20, "6"}, {30, "7"}};
        // The case's groups come after the name and the insertion point, so the block and the
        // point are the same in every case and the matrix alone may differ.
        insert.insert(insert.end(), c.groups.begin(), c.groups.end());
        // kLayers is needed for the point's attributes: the insert lies on layer "0", which is
        // number 1 with colour 7, and these are the last two fields expected for the placement
        // point.
        RunResult r = convert(drawing(kLayers, empty_blocks(kBlocks), insert));
        ASSERT_EQ(r.status, 0) << r.err;
        // DOOR is the second block and so part 3, which shows in the packed field as 3 * 65536 + 3
        // = 196611. The field after it, 1, is the number of the placement point.
        EXPECT_EQ(database(r, "SUBPAR"),
                  (Lines{"**** SUBPAR     1", c.matrix, "   1 DOOR      196611       1     257"}));
        // Scale and rotation go into the matrix alone: the placement point stays at 5, 6, 7 in
        // every case.
        EXPECT_EQ(database(r, "POINTS"), (Lines{"**** POINTS     1", point_line(5, 6, 7, 7, 1)}));
        // rfind with position 0 can match at the start of the text and nowhere else, so this
        // checks a prefix without searching the rest of the status line.
        EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Insert,DOOR,Writing points", 0), 0u) << r.err;
    }
}

// Inserts and arcs whose angles repeat, interleaved: each insert's matrix
// holds the library's cosine and sine of its own rotation.
TEST(Insert, RepeatedRotationsAmongArcs) {
    // The list repeats 0, 30, 90 and 45 and also holds -0. As doubles 0 and -0 compare equal, yet
    // their sines differ in sign and print differently, so a cosine and sine kept from an earlier
    // angle must not be reused across the two.
    const std::vector<std::string> angles = {"0", "30", "90", "45", "30", "-0", "0", "123.4", "90", "45", "-60"};
    Groups entities;
    Lines rows;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        // The arc before insert i starts at the angle three places further on and ends at the
        // insert's own angle. For i = 0 that is an arc from 45 to 0 before an insert turned by 0;
        // for i = 8 the index wraps round to 0.
        const std::string& other = angles[(i + 3) % angles.size()];
        entities.insert(entities.end(), {{0, "ARC"}, {10, std::to_string(i)}, {40, "1"}, {50, other}, {51, angles[i]}});
        entities.insert(entities.end(), {{0, "INSERT"}, {8, "0"}, {2, "DOOR"}, {10, "5"}, {50, angles[i]}});
        // The factor turns degrees into radians. The expected values come straight from the
        // library for each angle, so a value reused by the converter has to round to the same five
        // decimals and carry the same sign of zero.
        const double r = std::stod(angles[i]) * 0.017453292519943295, c = std::cos(r), s = std::sin(r);
        std::string row;
        // The nine entries are the matrix row by row for scales of 1. For an angle of 0 the fourth
        // entry is -s, a negative zero; for -0 it is a positive zero and the second entry is the
        // negative one.
        for (double m : {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0}) {
            char entry[32];
            std::snprintf(entry, sizeof entry, " %10.5f", m);
            row += entry;
        }
        rows.push_back(row);
    }
    RunResult r = convert(drawing(kLayers, empty_blocks(kBlocks), entities));
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines subpar = database(r, "SUBPAR");
    // Each reference takes two lines, the matrix and then the line with the name, after one header
    // line. Insert i therefore has its matrix at index 1 + 2 * i. The size is asserted first
    // because the loop below indexes without a check.
    ASSERT_EQ(subpar.size(), 1 + 2 * rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(angles[i]);
        EXPECT_EQ(subpar[1 + 2 * i], rows[i]);
    }
}

// The reference line has room for eight characters of the name, so LONGNAME1 and LONGNAME2 look
// alike there. The packed numbers tell them apart: 5 * 65536 + 3 = 327683 for LONGNAME2 and 4 *
// 65536 + 3 = 262147 for LONGNAME1. A look-up by the cut name would give both the same number.
TEST(Insert, NameLookedUpWholeAndCutForTheReference) {
    RunResult r = convert(drawing({}, empty_blocks(kBlocks),
                                  {{0, "INSERT"},
                                   {2, "LONGNAME2"},
                                   {10, "1"},
                                   {0, "INSERT"},
                                   {2, "LONGNAME1"},
                                   {10, "2"},
                                   {0, "INSERT"},
                                   {2, "WINDOW"},
                                   {2, "DOOR"},
                                   {10, "3"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    // A later group 2 replaces the earlier one.
    EXPECT_EQ(
        database(r, "SUBPAR"),
        (Lines{"**** SUBPAR     3", kInsertIdentity, "   1 LONGNAME  327683       1     257", kInsertIdentity,
               "   1 LONGNAME  262147       2     257", kInsertIdentity, "   1 DOOR      196611       3     257"}));
    // The status line shows the name uncut, unlike the reference.
    EXPECT_NE(r.err.find("Insert,LONGNAME2"), std::string::npos) << r.err;
}

// Short names (up to 16 characters) and long ones replace each other in
// either order: the last group 2 names the block.
TEST(Insert, ShortAndLongNamesReplaceEachOther) {
    // The two long names have 24 characters and differ in the last one alone, so a comparison that
    // stops early would pick the wrong block.
    const std::vector<std::string> blocks = {"WINDOW", "A_VERY_LONG_BLOCK_NAME_1", "A_VERY_LONG_BLOCK_NAME_2"};
    // The third insert ends on NOSUCH after two names that exist. It has to be reported as
    // missing; falling back to an earlier group 2 would give a fourth reference. The fourth insert
    // then shows that a long name replaces an unknown one.
    RunResult r = convert(drawing({}, empty_blocks(blocks),
                                  {{0, "INSERT"},
                                   {2, "A_VERY_LONG_BLOCK_NAME_2"},
                                   {2, "WINDOW"},
                                   {10, "1"},
                                   {0, "INSERT"},
                                   {2, "WINDOW"},
                                   {2, "A_VERY_LONG_BLOCK_NAME_2"},
                                   {10, "2"},
                                   {0, "INSERT"},
                                   {2, "WINDOW"},
                                   {2, "A_VERY_LONG_BLOCK_NAME_1"},
                                   {2, "NOSUCH"},
                                   {10, "3"},
                                   {0, "INSERT"},
                                   {2, "NOSUCH"},
                                   {2, "A_VERY_LONG_BLOCK_NAME_1"},
                                   {10, "4"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Part numbers 2 (WINDOW) and 4, none, and 3.
    EXPECT_EQ(
        database(r, "SUBPAR"),
        (Lines{"**** SUBPAR     3", kInsertIdentity, "   1 WINDOW    131075       1     257", kInsertIdentity,
               "   1 A_VERY_L  262147       2     257", kInsertIdentity, "   1 A_VERY_L  196611       3     257"}));
    // Three references for four inserts, with point numbers 1, 2 and 3 in a row, also show that
    // the failed insert left no placement point behind.
    EXPECT_NE(r.err.find("ERROR: insert not found"), std::string::npos) << r.err;
}

TEST(Insert, MissingBlockIsReportedAndTheNextEntityConverted) {
    // Three ways to find no block: a name that no block has, no group 2 at all, and a name that
    // differs from DOOR in case, since the look-up tells upper and lower case apart.
    const std::vector<Groups> inserts = {{{0, "INSERT"}, {8, "0"}, {2, "NOSUCH"}, {10, "9"}},
                                         {{0, "INSERT"}, {8, "0"}, {10, "9"}},
                                         {{0, "INSERT"}, {2, "door"}, {10, "9"}}};
    for (const Groups& insert : inserts) {
        Groups entities = insert;
        entities.insert(entities.end(), {{0, "LINE"}, {8, "0"}, {10, "1"}, {11, "2"}});
        RunResult r = convert(drawing({}, empty_blocks(kBlocks), entities));
        ASSERT_EQ(r.status, 0) << r.err;
        // The status of the LINE follows the message directly, so the report comes once and the
        // group that starts the next entity is not lost.
        EXPECT_NE(r.err.find("\nERROR: insert not found\nLine,"), std::string::npos) << r.err;
        EXPECT_EQ(database(r, "SUBPAR"), (Lines{"**** SUBPAR     0"}));
        // The header and the line's two points make three rows. The block is looked up before a
        // point is kept; otherwise the unused placement point would be here and the line would
        // join points 2 and 3.
        EXPECT_EQ(database(r, "POINTS").size(), 3u) << "only the line's two points";
        EXPECT_EQ(database(r, "LINES"), (Lines{"**** LINES      1", "          1         2   1   1 0"}));
    }
}

TEST(Insert, PointTakesTheLayerAndColourLeftCurrent) {
    // After a LINE with its own colour 5 on L2, the placement point keeps 5 and layer 2.
    RunResult after_line = convert(
        drawing(kLayers, empty_blocks(kBlocks),
                {{0, "LINE"}, {8, "L2"}, {62, "5"}, {10, "1"}, {11, "2"}, {0, "INSERT"}, {2, "DOOR"}, {10, "3"}}));
    ASSERT_EQ(after_line.status, 0) << after_line.err;
    // Row 0 is the header and rows 1 and 2 are the ends of the LINE, so the placement point is row
    // 3. It has colour 5 and layer 2 although the INSERT itself gives neither.
    EXPECT_EQ(database(after_line, "POINTS").at(3), point_line(3, 0, 0, 5, 2));

    // First in the part: the defaults; a group 8 gives the layer's colour, not its number.
    RunResult first = convert(
        drawing(kLayers, empty_blocks(kBlocks),
                {{0, "INSERT"}, {8, "L2"}, {2, "DOOR"}, {10, "3"}, {0, "INSERT"}, {2, "DOOR"}, {62, "9"}, {10, "4"}}));
    ASSERT_EQ(first.status, 0) << first.err;
    // L2 is layer 2 with colour 4: the first insert takes the 4 but stays on layer 1. The second
    // insert's own group 62 with 9 has no effect, and the colour 4 left by the first carries on.
    EXPECT_EQ(database(first, "POINTS"),
              (Lines{"**** POINTS     2", point_line(3, 0, 0, 4, 1), point_line(4, 0, 0, 4, 1)}));
}

TEST(Insert, InsideABlockTheBasePointIsSubtracted) {
    // DOOR is part 2 and HOST, added after it, is part 3. This explains both the section index 2
    // below and the packed number 2 * 65536 + 3 = 131075.
    Groups blocks = empty_blocks({"DOOR"});
    blocks.insert(blocks.end(), {{0, "BLOCK"},
                                 {8, "0"},
                                 {2, "HOST"},
                                 {70, "0"},
                                 {10, "10"},
                                 {20, "20"},
                                 {30, "30"},
                                 {0, "INSERT"},
                                 {2, "DOOR"},
                                 {10, "11"},
                                 {20, "22"},
                                 {30, "33"},
                                 // A coordinate whose group is missing stays 0.0.
                                 {0, "INSERT"},
                                 {2, "DOOR"},
                                 {10, "11"},
                                 {0, "ENDBLK"}});
    RunResult r = convert(drawing({}, blocks, {}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    // The base point (10, 20, 30) turns (11, 22, 33) into (1, 2, 3). In the second insert x alone
    // is given and becomes 1; subtracting from the missing y and z would wrongly give -20 and -30.
    EXPECT_EQ(section(tx3, 2, "POINTS"),
              (Lines{"**** POINTS     2", point_line(1, 2, 3, 1, 1), point_line(1, 0, 0, 1, 1)}));
    EXPECT_EQ(section(tx3, 2, "SUBPAR"),
              (Lines{"**** SUBPAR     2", kInsertIdentity, "   1 DOOR      131075       1     257", kInsertIdentity,
                     "   1 DOOR      131075       2     257"}));
}

TEST(Dimension, BlockPlacedAtTheOriginWithIdentity) {
    Groups blocks = empty_blocks(kBlocks);
    // HOST comes after the five blocks of kBlocks and is therefore part 7, section index 6. Its
    // base point is not zero, so that the origin has to be moved into the block's coordinates.
    blocks.insert(blocks.end(), {{0, "BLOCK"},
                                 {8, "0"},
                                 {2, "HOST"},
                                 {70, "0"},
                                 {10, "5"},
                                 {20, "6"},
                                 {30, "7"},
                                 {0, "DIMENSION"},
                                 {2, "*D1"},
                                 {10, "100"},
                                 {0, "ENDBLK"}});
    // The dimension carries points, a text, a scale, a rotation and a count that would change an
    // INSERT or its position. None of them may reach the output: the geometry of *D1 is placed as
    // it stands.
    const Groups dimension = {{0, "DIMENSION"}, {8, "0"},   {2, "*D1"},  {10, "100"}, {20, "200"}, {30, "0"},
                              {11, "50"},       {21, "60"}, {1, "12.5"}, {41, "3"},   {50, "45"},  {70, "1"}};
    RunResult r = convert(drawing({}, blocks, dimension));
    ASSERT_EQ(r.status, 0) << r.err;
    // The point is the origin, not the (100, 200, 0) of groups 10 to 30.
    EXPECT_EQ(database(r, "POINTS"), (Lines{"**** POINTS     1", point_line(0, 0, 0, 1, 1)}));
    EXPECT_EQ(database(r, "SUBPAR"), (Lines{"**** SUBPAR     1", kIdentity, "   1 *D1       393219       1     257"}));
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Dimension,*D1,Writing points", 0), 0u) << r.err;
    // Inside a block: the drawing's origin in the block's coordinates.
    const std::string& tx3 = r.files.at("IN.TX3");
    // The base point is subtracted from the origin: 0 - 5, 0 - 6 and 0 - 7. The matrix stays the
    // identity, without the negative zero that an INSERT writes.
    EXPECT_EQ(section(tx3, 6, "POINTS"), (Lines{"**** POINTS     1", point_line(-5, -6, -7, 1, 1)}));
    EXPECT_EQ(section(tx3, 6, "SUBPAR"),
              (Lines{"**** SUBPAR     1", kIdentity, "   1 *D1       393219       1     257"}));
}

TEST(Dimension, MissingBlockIsReported) {
    RunResult r = convert(drawing({}, empty_blocks(kBlocks), {{0, "DIMENSION"}, {2, "*D9"}, {0, "POINT"}, {10, "1"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\nERROR: insert not found\n"), std::string::npos) << r.err;
    EXPECT_EQ(database(r, "SUBPAR"), (Lines{"**** SUBPAR     0"}));
    // The one point belongs to the POINT after the dimension, so the failed look-up stored no
    // placement point and did not swallow the next entity.
    EXPECT_EQ(database(r, "POINTS"), (Lines{"**** POINTS     1", point_line(1, 0, 0, 1, 1)}));
}

// One refused allocation and what is left after it. The entity is followed by a LINE, whose two
// points are part of the count in points.
struct FailedStoreCase {
    std::string what;
    std::string entity;
    long long fail_at;  // allocation refused: 1 is the block record, 2 the placement point, 3 the reference
    // 2 when the placement point itself is refused and the line's points alone remain; 3 when the
    // reference is refused, because the point stored before it is not taken back.
    std::size_t points;
};

TEST(InsertAndDimension, FailedStoreKeepsTheNextEntity) {
    const std::vector<FailedStoreCase> cases = {{"INSERT, point refused", "INSERT", 2, 2},
                                                {"INSERT, reference refused", "INSERT", 3, 3},
                                                {"DIMENSION, point refused", "DIMENSION", 2, 2},
                                                {"DIMENSION, reference refused", "DIMENSION", 3, 3}};
    for (const FailedStoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        // One allocation is refused and later ones succeed, so the LINE after the entity can still
        // be stored and show that reading went on at the right group.
        options.fail_alloc_at = c.fail_at;
        RunResult r = convert(drawing({}, empty_blocks({"DOOR"}),
                                      {{0, c.entity}, {2, "DOOR"}, {10, "9"}, {0, "LINE"}, {10, "1"}, {11, "2"}}),
                              options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos) << r.err;
        EXPECT_EQ(database(r, "SUBPAR"), (Lines{"**** SUBPAR     0"}));
        EXPECT_EQ(database(r, "POINTS").size(), c.points + 1);
        // The line's point numbers depend on what stayed: with the placement point kept as number
        // 1 the line joins 2 and 3, without it 1 and 2.
        const std::string first = c.points == 3 ? "          2         3   1   1 0" : "          1         2   1   1 0";
        EXPECT_EQ(database(r, "LINES"), (Lines{"**** LINES      1", first}));
    }
}

// Blocks B001 ... B192; B096 inserts B001, B192 inserts B096 and B191.
Groups referring_blocks() {
    // Block Bk is part k + 1, since the drawing is part 1. The two blocks that hold inserts, B096
    // and B192, are parts 97 and 193, the first parts of the two continuation files, so their
    // references lead from one file into another.
    Groups g;
    for (int k = 1; k <= 192; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "B%03d", k);
        // Every block has the base point (1, 1, 1), which moves the x of the inserts from 1 to 0
        // and from 2 to 1.
        g.insert(g.end(), {{0, "BLOCK"}, {2, name}, {10, "1"}, {20, "1"}, {30, "1"}});
        if (k == 96) g.insert(g.end(), {{0, "INSERT"}, {2, "B001"}, {10, "1"}});
        if (k == 192) g.insert(g.end(), {{0, "INSERT"}, {2, "B096"}, {10, "1"}, {0, "INSERT"}, {2, "B191"}, {10, "2"}});
        g.push_back({0, "ENDBLK"});
    }
    return g;
}

// A file holds 96 parts: part p lies in file (p - 1) / 96 + 1 as sub-part (p - 1) % 96 + 1. Part
// 192 gives file 2 and sub-part 96, packed as 96 * 65536 + 3 = 6291459; part 193 gives file 3 and
// sub-part 1, packed as 65539. The inserts take the parts on both sides of each border.
TEST(Insert, ReferencesAcrossContinuationFiles) {
    const Groups entities = {{0, "INSERT"}, {2, "B095"}, {10, "1"}, {0, "INSERT"}, {2, "B096"}, {10, "2"},
                             {0, "INSERT"}, {2, "B191"}, {10, "3"}, {0, "INSERT"}, {2, "B192"}, {10, "4"}};
    struct Case {
        std::vector<std::string> options;
        // Added to each expected file number: with a symbol file the drawing's own files start at
        // 2 and not at 1, while sub-part and point numbers stay the same.
        int shift;  // the symbol file takes file number 1
    };
    for (const Case& c : {Case{{}, 0}, Case{{"-s", "FONT"}, 1}}) {
        SCOPED_TRACE(c.shift ? "with a symbol file" : "without a symbol file");
        RunResult r = convert_with(drawing({}, referring_blocks(), entities), c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        // The lambda adds the shift, so one expected list serves both cases. The packed number is
        // passed as text already padded to seven characters.
        auto ref = [&](int file, const char* name, const char* packed, int point) {
            char line[64];
            std::snprintf(line, sizeof line, " %3d %-8s %s %7d %7d", file + c.shift, name, packed, point, 257);
            return std::string(line);
        };
        // Part 96: the last of the main file; 97: the first of IN1; 192: the last of IN1; 193: the first of IN2.
        EXPECT_EQ(database(r, "SUBPAR"),
                  (Lines{"**** SUBPAR     4", kInsertIdentity, ref(1, "B095", "6291459", 1), kInsertIdentity,
                         ref(2, "B096", "  65539", 2), kInsertIdentity, ref(2, "B191", "6291459", 3), kInsertIdentity,
                         ref(3, "B192", "  65539", 4)}));
        // B096 is the first part of IN1, section index 0 there. Its reference leads back to B001,
        // part 2 in the main file, and the point numbers start again at 1 in each part.
        EXPECT_EQ(section(r.files.at("IN1.TX3"), 0, "SUBPAR"),
                  (Lines{"**** SUBPAR     1", kInsertIdentity, ref(1, "B001", " 131075", 1)}));
        EXPECT_EQ(section(r.files.at("IN2.TX3"), 0, "SUBPAR"),
                  (Lines{"**** SUBPAR     2", kInsertIdentity, ref(2, "B096", "  65539", 1), kInsertIdentity,
                         ref(2, "B191", "6291459", 2)}));
        // Base point (1, 1, 1) subtracted from x; the missing y and z stay 0.0.
        EXPECT_EQ(section(r.files.at("IN2.TX3"), 0, "POINTS"),
                  (Lines{"**** POINTS     2", point_line(0, 0, 0, 1, 1), point_line(1, 0, 0, 1, 1)}));

        expect_checker_accepts(r, {"IN.TX3", "IN1.TX3", "IN2.TX3"});
    }
}

// The 96 blocks and the drawing make 97 parts, the smallest number that needs a second file. B096
// is part 97 and stands alone in IN1, while B001 is part 2 in the main file, so both references
// cover the border at its tightest.
TEST(Insert, ReferenceIntoTheFirstContinuationFileOf96Blocks) {
    Groups blocks;
    for (int k = 1; k <= 96; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "B%03d", k);
        blocks.insert(blocks.end(), {{0, "BLOCK"}, {2, name}, {0, "POINT"}, {0, "ENDBLK"}});
    }
    RunResult r = convert(drawing({}, blocks, {{0, "INSERT"}, {2, "B096"}, {0, "INSERT"}, {2, "B001"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(database(r, "SUBPAR"),
              (Lines{"**** SUBPAR     2", kInsertIdentity, "   2 B096       65539       1     257", kInsertIdentity,
                     "   1 B001      131075       1     257"}));
    expect_checker_accepts(r, {"IN.TX3", "IN1.TX3"});
}

}  // namespace
}  // namespace tarnex::test
