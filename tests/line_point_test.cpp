// LINE and POINT through whole conversions: the steps every converter shares
// (default attributes, groups 8 and 62, the code-0 group handed back), the
// offsets of a block and the stores of the two entity types.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// Checks the point and line sections of a part and that it holds nothing else.
void expect_points_and_lines(const RunResult& r, int part, const Lines& points, const Lines& lines) {
    // A fatal assertion leaves only this helper, not the calling test, so a caller goes on with
    // its next check or case. The two assertions come first because the lookup of IN.TX3 below
    // needs the file to be there.
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.files.count("IN.TX3"), 1u);
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, part, "POINTS"), with_header("**** POINTS%6d", points));
    EXPECT_EQ(section(tx3, part, "LINES"), with_header("**** LINES%7d", lines));
    // A header with count 0 as the only line means the section is empty, so a record stored under
    // the wrong kind is noticed here.
    EXPECT_EQ(section(tx3, part, "SUBPAR"), Lines{"**** SUBPAR     0"});
    EXPECT_EQ(section(tx3, part, "CIRCLE"), Lines{"**** CIRCLE     0"});
    EXPECT_EQ(section(tx3, part, "PLANES"), Lines{"**** PLANES     0"});
    EXPECT_EQ(section(tx3, part, "CURVES"), Lines{"**** CURVES     0"});
}

// Layers 1 "0" (colour 7), 2 "RED" (colour 5), 3 "NEG" (colour -3).
const Groups kLayers = {{0, "LAYER"}, {2, "0"},     {62, "7"},  {0, "LAYER"}, {2, "RED"},
                        {62, "5"},    {0, "LAYER"}, {2, "NEG"}, {62, "-3"}};

TEST(LinePoint, ExampleLineIsWrittenExactly) {
    RunResult r =
        convert(entities_only({{0, "LINE"}, {10, "1.5"}, {20, "-2"}, {30, "0.25"}, {11, "3"}, {21, "4"}, {31, "-5"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, 0, "POINTS"),
              (Lines{"**** POINTS     2", "         1.500000E+00       -2.000000E+00        2.500000E-01   1   1",
                     "         3.000000E+00        4.000000E+00       -5.000000E+00   1   1"}));
    // A line refers to its ends by their numbers in the POINTS section, counted from 1. Colour 1
    // and layer 1 are the defaults, as the entity has neither group 8 nor group 62.
    EXPECT_EQ(section(tx3, 0, "LINES"), (Lines{"**** LINES      1", "          1         2   1   1 0"}));
}

// Each row's attribute groups go into a LINE and a POINT; a LINE without
// attributes follows, which must start again from the defaults.
TEST(LinePoint, LayerAndColourGroups) {
    struct Case {
        const char* name;
        Groups attributes;
        int colour, layer;
    };
    // The sign decides these rows. Group 62 is held negated, and group 8 replaces only a positive
    // colour. So 3 waits as -3 and outlives RED, while -4 waits as 4 and gives way to RED's 5. The
    // default 1 is positive, so a layer alone sets the colour. NEG hands over -3, which a later
    // RED cannot replace: colour 3 on layer 2. The sign is dropped on writing.
    const std::vector<Case> cases = {
        {"neither group", {}, 1, 1},
        {"layer only: the layer's colour", {{8, "RED"}}, 5, 2},
        {"62 before 8", {{62, "3"}, {8, "RED"}}, 3, 2},
        {"8 before 62", {{8, "RED"}, {62, "3"}}, 3, 2},
        {"colour 0 before 8 is kept", {{62, "0"}, {8, "RED"}}, 0, 2},
        {"colour 0 after 8 is kept", {{8, "RED"}, {62, "0"}}, 0, 2},
        {"colour 256 before 8 is kept", {{62, "256"}, {8, "RED"}}, 256, 2},
        {"negative 62 replaced by a later 8", {{62, "-4"}, {8, "RED"}}, 5, 2},
        {"negative 62 alone: its absolute value", {{62, "-4"}}, 4, 1},
        {"negative 62 after 8", {{8, "RED"}, {62, "-4"}}, 4, 2},
        {"layer with a negative colour", {{8, "NEG"}}, 3, 3},
        {"a negative layer colour is not replaced by a later 8", {{8, "NEG"}, {8, "RED"}}, 3, 2},
        {"the later of two 8 groups", {{8, "RED"}, {8, "0"}}, 7, 1},
        {"the later of two 62 groups", {{62, "3"}, {62, "4"}}, 4, 1},
        {"a layer not in the table", {{8, "NEW"}}, 1, 4},
        {"a layer not in the table after 62", {{62, "9"}, {8, "NEW"}}, 9, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The x values 1 to 5 are distinct, so no points merge and each point's number equals its
        // x. The LINE and the POINT must agree on the layer: NEW is appended as 4 by the first and
        // found as 4 by the second.
        Groups entities = concat({{{0, "LINE"}},
                                  c.attributes,
                                  {{10, "1"}, {11, "2"}},  //
                                  {{0, "POINT"}},
                                  c.attributes,
                                  {{10, "3"}},  //
                                  {{0, "LINE"}, {10, "4"}, {11, "5"}}});
        RunResult r = convert(drawing(kLayers, {}, entities));
        expect_points_and_lines(r, 0,
                                {point_line(1, 0, 0, c.colour, c.layer), point_line(2, 0, 0, c.colour, c.layer),
                                 point_line(3, 0, 0, c.colour, c.layer), point_line(4, 0, 0), point_line(5, 0, 0)},
                                {line_line(1, 2, c.colour, c.layer), line_line(4, 5)});
    }
}

TEST(LinePoint, LaterOfTwoEqualCoordinateCodesWins) {
    RunResult r = convert(entities_only({{0, "LINE"},
                                         {10, "1"},
                                         {20, "2"},
                                         {10, "7"},
                                         {11, "3"},
                                         {31, "4"},
                                         {31, "5"},
                                         {0, "POINT"},
                                         {20, "1"},
                                         {20, "6"}}));
    // The start takes 7 over 1 and the end takes z 5 over 4. Coordinates without a group, such as
    // the y of the end, come out as 0.
    expect_points_and_lines(r, 0, {point_line(7, 2, 0), point_line(3, 0, 5), point_line(0, 6, 0)}, {line_line(1, 2)});
}

// The offset (the negated base point) is added when a coordinate group is
// read; a coordinate whose group is missing stays 0.0 without it.
TEST(LinePoint, OffsetsInABlock) {
    const Groups entities = {{0, "LINE"}, {10, "11"},   {20, "22"}, {11, "13"}, {21, "24"},
                             {31, "35"},  {0, "POINT"}, {10, "15"}, {30, "31"}};
    // The base point 10, 20, 30 gives the offsets -10, -20, -30, so x 11 becomes 1 and z 35
    // becomes 5. The start of the line has no group 30 and must stay 0, not become -30.
    Groups blocks = concat({{{0, "BLOCK"}, {2, "B"}, {10, "10"}, {20, "20"}, {30, "30"}}, entities, {{0, "ENDBLK"}}});
    RunResult r = convert(drawing({}, blocks, entities));
    // The same entities outside the block: no offset.
    expect_points_and_lines(r, 0, {point_line(11, 22, 0), point_line(13, 24, 35), point_line(15, 0, 31)},
                            {line_line(1, 2)});
    // Part 0 holds the entities and part 1 the block. Point numbers start again at 1 in the
    // block's part, so its line is also written as 1 to 2.
    expect_points_and_lines(r, 1, {point_line(1, 2, 0), point_line(3, 4, 5), point_line(5, 0, 1)}, {line_line(1, 2)});
}

TEST(LinePoint, EntityCutOffByTheEndOfTheInputIsNotStored) {
    struct Case {
        const char* name;
        Groups body;
        Lines points, lines;
    };
    // In both rows the second entity opens only to be cut off, while the first is closed by that
    // opening group. Points 3 and 4 of the cut line are missing too, so the ends are not stored
    // before the closing group arrives.
    const std::vector<Case> cases = {
        {"line",
         {{0, "LINE"}, {10, "1"}, {11, "2"}, {0, "LINE"}, {10, "3"}, {11, "4"}},
         {point_line(1, 0, 0), point_line(2, 0, 0)},
         {line_line(1, 2)}},
        {"point", {{0, "POINT"}, {10, "1"}, {0, "POINT"}, {10, "2"}}, {point_line(1, 0, 0)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No ENDSEC and no EOF: the input ends inside the last entity.
        RunResult r = convert(dxf_from_groups(concat({{{0, "SECTION"}, {2, "ENTITIES"}}, c.body})));
        // The helper also asserts status 0, so input that stops early still counts as a successful
        // conversion.
        expect_points_and_lines(r, 0, c.points, c.lines);
    }
}

// Any code-0 group ends the entity and is handed back, so whatever follows
// is read as the start of the next entity.
TEST(LinePoint, ClosingGroupIsHandedBack) {
    // SEQEND and FOO each close a LINE without starting an entity that is stored. FOO's own group
    // 10 is passed over with it, so no point with x 9 may appear. The two POINTs in a row check
    // that an entity hands back an opening group of its own type.
    RunResult r = convert(entities_only({{0, "LINE"},
                                         {10, "1"},
                                         {11, "2"},
                                         {0, "SEQEND"},
                                         {0, "LINE"},
                                         {10, "3"},
                                         {11, "4"},
                                         {0, "FOO"},
                                         {10, "9"},
                                         {0, "POINT"},
                                         {10, "5"},
                                         {0, "POINT"},
                                         {10, "6"},
                                         {0, "LINE"},
                                         {10, "7"},
                                         {11, "8"}}));
    expect_points_and_lines(r, 0,
                            {point_line(1, 0, 0), point_line(2, 0, 0), point_line(3, 0, 0), point_line(4, 0, 0),
                             point_line(5, 0, 0), point_line(6, 0, 0), point_line(7, 0, 0), point_line(8, 0, 0)},
                            {line_line(1, 2), line_line(3, 4), line_line(7, 8)});
    // FOO is reported as skipped, but the stray SEQEND is not.
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \nFOO\n\n");
}

TEST(LinePoint, ClosingGroupOfABlockIsHandedBack) {
    // ENDBLK is the group that closes the last entity of each block. If the POINT kept it for
    // itself, block B would not see its own end and could run on into C.
    Groups blocks = {{0, "BLOCK"}, {2, "B"},      {10, "0"},    {20, "0"}, {30, "0"},    {0, "POINT"},
                     {10, "1"},    {0, "ENDBLK"}, {0, "BLOCK"}, {2, "C"},  {10, "0"},    {20, "0"},
                     {30, "0"},    {0, "LINE"},   {10, "2"},    {11, "3"}, {0, "ENDBLK"}};
    RunResult r = convert(drawing({}, blocks, {}));
    // Blocks become parts in the order they stand, B as part 1 and C as part 2, each with its own
    // point numbers.
    expect_points_and_lines(r, 1, {point_line(1, 0, 0)}, {});
    expect_points_and_lines(r, 2, {point_line(2, 0, 0), point_line(3, 0, 0)}, {line_line(1, 2)});
}

TEST(LinePoint, MergedEnds) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Groups body;
        Lines points, lines;
    };
    const std::vector<Case> cases = {
        {"end equal to start", {}, {{0, "LINE"}, {10, "1"}, {11, "1"}}, {point_line(1, 0, 0)}, {line_line(1, 1)}},
        {"end within the tolerance of start",
         {"-t", "0.5"},
         {{0, "LINE"}, {11, "0.3"}},
         {point_line(0, 0, 0)},
         {line_line(1, 1)}},
        {"no merging",
         {"-t", "-1"},
         {{0, "LINE"}, {10, "1"}, {11, "1"}},
         {point_line(1, 0, 0), point_line(1, 0, 0)},
         {line_line(1, 2)}},
        {"ends of an earlier line",
         {},
         {{0, "LINE"}, {10, "1"}, {11, "2"}, {0, "LINE"}, {10, "3"}, {11, "1"}},
         {point_line(1, 0, 0), point_line(2, 0, 0), point_line(3, 0, 0)},
         {line_line(1, 2), line_line(3, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_points_and_lines(convert_with(entities_only(c.body), c.options), 0, c.points, c.lines);
    }
}

// A point within the tolerance of an earlier one adds nothing; the earlier
// point keeps its own layer and colour.
TEST(LinePoint, PointWithinTheToleranceAddsNothing) {
    RunResult r = convert_with(drawing(kLayers, {},
                                       {{0, "POINT"},
                                        {62, "3"},
                                        {0, "POINT"},
                                        {10, "0.3"},
                                        {8, "RED"},
                                        {62, "4"},
                                        {0, "POINT"},
                                        {10, "1"},
                                        {8, "RED"}}),
                               {"-t", "0.5"});
    // The POINT at 0.3 is within 0.5 of the one at 0, so its colour 4 and layer RED are dropped
    // with it. The POINT at 1 is too far from 0 to merge and takes RED's colour 5.
    expect_points_and_lines(r, 0, {point_line(0, 0, 0, 3, 1), point_line(1, 0, 0, 5, 2)}, {});
}

TEST(LinePoint, StatusTexts) {
    RunResult r = convert(entities_only({{0, "LINE"}, {0, "LINE"}, {0, "POINT"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    // Two LINEs in a row show as "Lines", a single POINT as "Point". Searching backwards from
    // position 0 makes this a test of the beginning only, so the steps after the points are left
    // open.
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Lines,Point,Writing points,", 0), 0u) << r.err;
}

// Allocations in these drawings: one for each new point and each line.
TEST(LinePoint, FailedStoreDoesNotCostTheNextEntity) {
    const Groups body = {{0, "LINE"}, {10, "1"}, {11, "2"}, {0, "LINE"}, {10, "3"}, {11, "4"}};
    struct Case {
        const char* name;
        Groups body;
        long long fail_at;
        Lines points, lines;
        // The rows that leave out the last two members get these defaults: no limit on allocations
        // and exactly one error expected.
        long long alloc_limit = -1;
        std::size_t errors = 1;
    };
    // The first line uses allocation 1 for its start, 2 for its end and 3 for the line record. A
    // refusal gives up the rest of that line: with the start refused, the end at x 2 is not stored
    // either. Numbers close up afterwards, so with only point 1 kept, the second line runs from 2
    // to 3. In the last row the first line fails at its end and the second at its start, which
    // makes two errors.
    const std::vector<Case> cases = {
        // The ends stored before the failure stay.
        {"line record of the first line",
         body,
         3,
         {point_line(1, 0, 0), point_line(2, 0, 0), point_line(3, 0, 0), point_line(4, 0, 0)},
         {line_line(3, 4)}},
        {"end point of the first line",
         body,
         2,
         {point_line(1, 0, 0), point_line(3, 0, 0), point_line(4, 0, 0)},
         {line_line(2, 3)}},
        {"start point of the first line", body, 1, {point_line(3, 0, 0), point_line(4, 0, 0)}, {line_line(1, 2)}},
        {"point", {{0, "POINT"}, {10, "1"}, {0, "POINT"}, {10, "2"}}, 1, {point_line(2, 0, 0)}, {}},
        {"line before a point",
         {{0, "LINE"}, {10, "1"}, {11, "2"}, {0, "POINT"}, {10, "5"}},
         3,
         {point_line(1, 0, 0), point_line(2, 0, 0), point_line(5, 0, 0)},
         {}},
        // Every allocation after the first refused: each line reports its first refused store.
        {"everything after the first point", body, 0, {point_line(1, 0, 0)}, {}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.fail_alloc_at = c.fail_at;
        options.alloc_limit = c.alloc_limit;
        RunResult r = convert(entities_only(c.body), options);
        // Status 0 is asserted in here as well: a refused store is reported but does not make the
        // conversion fail.
        expect_points_and_lines(r, 0, c.points, c.lines);
        // The newlines on both sides make sure that complete message lines are counted. More than
        // the expected number would mean that a line went on trying to store after its first
        // refusal.
        EXPECT_EQ(occurrences(r.err, "\nERROR: insuficient memory\n"), c.errors) << r.err;
    }
}

}  // namespace
}  // namespace tarnex::test
