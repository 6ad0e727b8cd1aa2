// 3DFACE through whole conversions: the shapes of a face (quadrilateral,
// triangle by a repeated first corner, a repeated third corner, a missing
// fourth corner), attributes, offsets, and failed stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// Converts small drawings with 3DFACE entities and compares the sections of IN.TX3 with the
// expected lines. A test fills a Faces value with the points, planes and lines it expects, and
// expect_faces compares them with one part of the output, where the other sections must be empty.
// Plane lines refer to points by number, counted from 1 in the order the points are stored, so a
// change in merging or in a failed store shifts the numbers in the lines after it.
struct Faces {
    Lines points;
    // Kept apart from planes because the header counts faces, not lines: a quadrilateral gives one
    // face line and three pair lines but counts as 1.
    int faces = 0;
    Lines planes;  // face and pair lines
    // The default lets a case with faces alone leave this out; the LINES section must then be a
    // header with the count 0.
    Lines lines = {};
};

// Part 0 is the entities section and part 1 the first block. The ASSERT checks leave only this
// helper, so the caller goes on with its next case. The file count is checked first because at()
// throws for a missing name.
void expect_faces(const RunResult& r, int part, const Faces& f) {
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.files.count("IN.TX3"), 1u);
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, part, "POINTS"), with_header("**** POINTS%6d", f.points));
    Lines planes{section_header("**** PLANES%6d", static_cast<std::size_t>(f.faces))};
    planes.insert(planes.end(), f.planes.begin(), f.planes.end());
    EXPECT_EQ(section(tx3, part, "PLANES"), planes);
    EXPECT_EQ(section(tx3, part, "LINES"), with_header("**** LINES%7d", f.lines));
    EXPECT_EQ(section(tx3, part, "SUBPAR"), Lines{"**** SUBPAR     0"});
    EXPECT_EQ(section(tx3, part, "CIRCLE"), Lines{"**** CIRCLE     0"});
    EXPECT_EQ(section(tx3, part, "CURVES"), Lines{"**** CURVES     0"});
}

// A face with corners (0,0,0), (1,0,0), (1,1,0) and the given fourth corner groups.
Groups face(const Groups& fourth) {
    // The given groups come last, so they can leave out the fourth corner, repeat one of its codes
    // or add others such as 70.
    return concat({{{0, "3DFACE"},
                    {10, "0"},
                    {20, "0"},
                    {30, "0"},
                    {11, "1"},
                    {21, "0"},
                    {31, "0"},
                    {12, "1"},
                    {22, "1"},
                    {32, "0"}},
                   fourth});
}

// The expected lines are written out here instead of built with face_line and pair_line, so a
// wrong format in those helpers cannot hide. 257 is colour 1 + 256 * layer 1. Four corners fill
// two pairs, so the end of the face needs a pair of zeros of its own.
TEST(Face, QuadrilateralIsWrittenExactly) {
    RunResult r = convert(entities_only(face({{13, "0"}, {23, "1"}, {33, "0"}})));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "PLANES"),
              (Lines{"**** PLANES     1", "    257", "      1      2", "      3      4", "      0      0"}));
}

TEST(Face, Shapes) {
    const Lines three = {point_line(0, 0, 0), point_line(1, 0, 0), point_line(1, 1, 0)};
    auto plus = [&](Lines more) {
        Lines all = three;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Lines quad = {face_line(), pair_line(1, 2), pair_line(3, 4), pair_line(0, 0)};
    // Three corners leave the second place of the last pair free, and the 0 there ends the face,
    // so no third pair follows.
    const Lines triangle = {face_line(), pair_line(1, 2), pair_line(3, 0)};
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Groups body;
        Faces expected;
    };
    // Two separate rules meet in these cases. A fourth corner equal to the first makes a triangle,
    // while one that is only near an earlier point is merged with it and keeps its place. With "-t
    // 0.5" the corner (0.1, 0, 0) is not equal to (0, 0, 0), so the face stays a quadrilateral
    // with the corners 1 2 3 1. With "-t -1" nothing is merged, and (1, 1, 0) is stored twice as
    // points 3 and 4. In the case of the earlier point, POINT takes number 1, so the corners
    // become 2 3 1 4.
    const std::vector<Case> cases = {
        {"four corners", {}, face({{13, "0"}, {23, "1"}, {33, "0"}}), {plus({point_line(0, 1, 0)}), 1, quad}},
        {"fourth corner repeats the first: triangle",
         {},
         face({{13, "0"}, {23, "0"}, {33, "0"}}),
         {three, 1, triangle}},
        {"fourth corner repeats the third, merged",
         {},
         face({{13, "1"}, {23, "1"}, {33, "0"}}),
         {three, 1, {face_line(), pair_line(1, 2), pair_line(3, 3), pair_line(0, 0)}}},
        {"fourth corner repeats the third, not merged",
         {"-t", "-1"},
         face({{13, "1"}, {23, "1"}, {33, "0"}}),
         {plus({point_line(1, 1, 0)}), 1, quad}},
        // Without merging the repeated first corner is still a triangle: the test is equality, not merging.
        {"fourth corner repeats the first, not merged",
         {"-t", "-1"},
         face({{13, "0"}, {23, "0"}, {33, "0"}}),
         {three, 1, triangle}},
        {"fourth corner within the tolerance of the first",
         {"-t", "0.5"},
         face({{13, "0.1"}}),
         {three, 1, {face_line(), pair_line(1, 2), pair_line(3, 1), pair_line(0, 0)}}},
        {"no fourth corner, first corner at the origin: triangle", {}, face({}), {three, 1, triangle}},
        {"no fourth corner, first corner elsewhere: a corner at the origin",
         {},
         {{0, "3DFACE"}, {10, "5"}, {11, "1"}, {12, "1"}, {22, "1"}},
         {{point_line(5, 0, 0), point_line(1, 0, 0), point_line(1, 1, 0), point_line(0, 0, 0)}, 1, quad}},
        {"group 70 has no effect",
         {},
         face({{70, "15"}, {13, "0"}, {23, "1"}, {33, "0"}}),
         {plus({point_line(0, 1, 0)}), 1, quad}},
        {"the later of two equal codes",
         {},
         face({{13, "7"}, {23, "1"}, {33, "0"}, {13, "0"}}),
         {plus({point_line(0, 1, 0)}), 1, quad}},
        {"corners that are earlier points",
         {},
         concat({{{0, "POINT"}, {10, "1"}, {20, "1"}}, face({{13, "0"}, {23, "1"}})}),
         {{point_line(1, 1, 0), point_line(0, 0, 0), point_line(1, 0, 0), point_line(0, 1, 0)},
          1,
          {face_line(), pair_line(2, 3), pair_line(1, 4), pair_line(0, 0)}}},
        {"two faces",
         {},
         concat({face({{13, "0"}, {23, "1"}}), {{0, "3DFACE"}, {10, "2"}, {11, "1"}, {12, "1"}, {22, "1"}, {13, "2"}}}),
         {{point_line(0, 0, 0), point_line(1, 0, 0), point_line(1, 1, 0), point_line(0, 1, 0), point_line(2, 0, 0)},
          2,
          {face_line(), pair_line(1, 2), pair_line(3, 4), pair_line(0, 0), face_line(), pair_line(5, 2),
           pair_line(3, 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_faces(convert_with(entities_only(c.body), c.options), 0, c.expected);
    }
}

// Layers 1 "0" (colour 7), 2 "RED" (colour 5). Each face starts from the
// default layer and colour; its points and its face line carry the attributes.
TEST(Face, Attributes) {
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {62, "7"}, {0, "LAYER"}, {2, "RED"}, {62, "5"}};
    // The first two faces give colour and layer in opposite orders, and the face's own colour wins
    // both times. The third names only the layer and takes its colour 5; the fourth names neither.
    // Each fourth corner repeats the first, so these are triangles.
    const Groups entities = {{0, "3DFACE"}, {62, "3"},  {8, "RED"}, {11, "1"}, {12, "1"}, {22, "1"}, {0, "3DFACE"},
                             {8, "RED"},    {62, "4"},  {10, "2"},  {11, "3"}, {12, "3"}, {22, "1"}, {13, "2"},
                             {0, "3DFACE"}, {8, "RED"}, {10, "4"},  {11, "5"}, {12, "5"}, {22, "1"}, {13, "4"},
                             {0, "3DFACE"}, {10, "6"},  {11, "7"},  {12, "7"}, {22, "1"}, {13, "6"}};
    Faces expected;
    // No two faces share a corner, so nothing is merged and each face adds three points: the third
    // face has the points 7, 8 and 9.
    expected.points = {point_line(0, 0, 0, 3, 2), point_line(1, 0, 0, 3, 2), point_line(1, 1, 0, 3, 2),
                       point_line(2, 0, 0, 4, 2), point_line(3, 0, 0, 4, 2), point_line(3, 1, 0, 4, 2),
                       point_line(4, 0, 0, 5, 2), point_line(5, 0, 0, 5, 2), point_line(5, 1, 0, 5, 2),
                       point_line(6, 0, 0),       point_line(7, 0, 0),       point_line(7, 1, 0)};
    expected.faces = 4;
    expected.planes = {face_line(3, 2), pair_line(1, 2), pair_line(3, 0),   face_line(4, 2),
                       pair_line(4, 5), pair_line(6, 0), face_line(5, 2),   pair_line(7, 8),
                       pair_line(9, 0), face_line(),     pair_line(10, 11), pair_line(12, 0)};
    expect_faces(convert(drawing(layers, {}, entities)), 0, expected);
}

TEST(Face, FaceLineWrapsAsSixteenBits) {
    // Layer 128, colour 1: 1 + 256 * 128 = 32769, written as -32767.
    Groups layers;
    // The layers are numbered in the order of the table, so L128 gets number 128. That is the
    // first number to leave the signed 16-bit range with colour 1: layer 127 still gives 1 + 256 *
    // 127 = 32513.
    for (int i = 1; i <= 128; ++i) {
        layers.push_back({0, "LAYER"});
        std::string name = std::to_string(i);
        name.insert(0, 1, 'L');
        layers.push_back({2, name});
    }
    RunResult r =
        convert(drawing(layers, {}, {{0, "3DFACE"}, {8, "L128"}, {11, "1"}, {12, "1"}, {22, "1"}, {13, "5"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "PLANES"),
              (Lines{"**** PLANES     1", " -32767", "      1      2", "      3      4", "      0      0"}));
}

// The triangle test compares the corners as stored, offsets included, and a
// missing coordinate stays 0.0 without the offset.
TEST(Face, OffsetsInABlock) {
    const Groups entities = {// First corner without group 30: z 0.0; the fourth corner's z 5 - 5 = 0.0 equals it.
                             {0, "3DFACE"},
                             {10, "10"},
                             {20, "20"},
                             {11, "11"},
                             {21, "20"},
                             {31, "5"},
                             {12, "11"},
                             {22, "21"},
                             {32, "5"},
                             {13, "10"},
                             {23, "20"},
                             {33, "5"},
                             // First corner z 0 - 5 = -5; the missing fourth corner (0.0, 0.0, 0.0) differs from it.
                             {0, "3DFACE"},
                             {10, "10"},
                             {20, "20"},
                             {30, "0"},
                             {11, "11"},
                             {21, "20"},
                             {31, "5"},
                             {12, "11"},
                             {22, "21"},
                             {32, "5"}};
    // The block's base point (10, 20, 5) is subtracted from the coordinates that are given: the
    // corner (11, 20, 5) is stored as (1, 0, 0).
    Groups blocks = concat({{{0, "BLOCK"}, {2, "B"}, {10, "10"}, {20, "20"}, {30, "5"}}, entities, {{0, "ENDBLK"}}});
    RunResult r = convert(drawing({}, blocks, {}));
    Faces expected;
    expected.points = {point_line(0, 0, 0), point_line(1, 0, 0), point_line(1, 1, 0), point_line(0, 0, -5)};
    expected.faces = 2;
    // The second face adds only point 4, at z -5. Its next two corners are merged with points 2
    // and 3, and its missing fourth corner with point 1 at the origin, which gives 4 2 3 1.
    expected.planes = {face_line(),     pair_line(1, 2), pair_line(3, 0), face_line(),
                       pair_line(4, 2), pair_line(3, 1), pair_line(0, 0)};
    expect_faces(r, 1, expected);
}

// The input stops inside the face with no group 0 after it. Even the corners already read must
// leave no point behind.
TEST(Face, CutOffByTheEndOfTheInputIsNotStored) {
    RunResult r = convert(dxf_from_groups({{0, "SECTION"}, {2, "ENTITIES"}, {0, "3DFACE"}, {11, "1"}, {12, "1"}}));
    expect_faces(r, 0, {{}, 0, {}});
}

TEST(Face, StatusText) {
    RunResult r = convert(entities_only(face({})));
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing rfind from position 0 with 0 tests that the status text begins with these words;
    // what follows them is left open.
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Plane,Writing points,", 0), 0u) << r.err;
}

// A quadrilateral (allocations 1 to 4 its corners, 5 to 7 its pairs) whose
// store fails, followed by a triangle and a line that must still be
// converted. A face that fails leaves no pairs; its corners stay.
TEST(Face, FailedStore) {
    // The triangle and the line use coordinates that the quadrilateral does not have. Nothing is
    // merged with a corner it left behind, so the later point numbers depend only on how many
    // corners were kept.
    const Groups body = concat({face({{13, "0"}, {23, "1"}}),
                                {{0, "3DFACE"}, {10, "5"}, {11, "6"}, {12, "6"}, {22, "1"}, {13, "5"}},
                                {{0, "LINE"}, {10, "8"}, {11, "9"}}});
    const Lines four = {point_line(0, 0, 0), point_line(1, 0, 0), point_line(1, 1, 0), point_line(0, 1, 0)};
    const Lines later = {point_line(5, 0, 0), point_line(6, 0, 0), point_line(6, 1, 0), point_line(8, 0, 0),
                         point_line(9, 0, 0)};
    auto points = [&](int corners_kept) {
        Lines all(four.begin(), four.begin() + corners_kept);
        all.insert(all.end(), later.begin(), later.end());
        return all;
    };
    // The triangle's first point is the number of kept corners plus 1: with two corners kept it
    // has the points 3, 4 and 5, and the line follows with 6 and 7.
    auto after = [](int first) { return Lines{face_line(), pair_line(first, first + 1), pair_line(first + 2, 0)}; };
    struct Case {
        const char* name;
        long long fail_at;
        Faces expected;
    };
    // The three pair cases expect the same output because the pairs stored before the refusal are
    // taken back with the face. In the last case the quadrilateral has used allocations 1 to 7, so
    // number 12 is the triangle's second pair: its points 5 to 7 stay, the face is not counted,
    // and the line still gets 8 and 9.
    const std::vector<Case> cases = {
        {"first corner", 1, {points(0), 1, after(1), {line_line(4, 5)}}},
        {"third corner", 3, {points(2), 1, after(3), {line_line(6, 7)}}},
        {"fourth corner", 4, {points(3), 1, after(4), {line_line(7, 8)}}},
        {"first pair", 5, {points(4), 1, after(5), {line_line(8, 9)}}},
        {"second pair", 6, {points(4), 1, after(5), {line_line(8, 9)}}},
        {"closing pair", 7, {points(4), 1, after(5), {line_line(8, 9)}}},
        // The triangle: corners 8 to 10, pairs 11 and 12.
        {"second pair of a triangle",
         12,
         {points(4), 1, {face_line(), pair_line(1, 2), pair_line(3, 4), pair_line(0, 0)}, {line_line(8, 9)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        // Only this one allocation is refused; the ones after it succeed, which is why the later
        // entities are expected in full.
        options.fail_alloc_at = c.fail_at;
        RunResult r = convert(entities_only(body), options);
        expect_faces(r, 0, c.expected);
        // The line feeds on both sides make sure the message stands on a line of its own.
        EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tarnex::test
