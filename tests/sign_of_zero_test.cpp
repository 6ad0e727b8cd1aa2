// The sign of zero through every converter: a value "-0.0" in the ENTITIES
// section (offsets 0.0) and in a block whose base point is 0 (offsets -0.0),
// where -0.0 + 0.0 is 0.0 but -0.0 + -0.0 stays -0.0. Values taken as read
// keep their sign until the offset is added; a coordinate whose group never
// occurs is 0.0 without the offset.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

std::string matrix_line(const std::array<double, 9>& m) {
    std::string line;
    char field[32];
    for (double v : m) {
        std::snprintf(field, sizeof field, " %10.5f", v);
        line += field;
    }
    return line;
}

// The matrix lines of a SUBPAR section: every other line after its header.
Lines matrices(const std::string& tx3, int part) {
    const Lines subpar = section(tx3, part, "SUBPAR");
    Lines out;
    for (std::size_t i = 1; i < subpar.size(); i += 2) out.push_back(subpar[i]);
    return out;
}

constexpr double N = -0.0;
const double kCos90 = 6.123233995736766e-17;  // cos(90 * 0.017453292519943295)

TEST(SignOfZero, ThroughEveryConverterInEntitiesAndInABlockWithBasePoint0) {
    struct Case {
        const char* name;
        Groups entity;
        Lines points_in_entities;
        Lines points_in_block;
        Lines matrices = {};  // the same in both places
    };
    const Lines identity = {matrix_line({1, 0, 0, 0, 1, 0, 0, 0, 1})};
    const std::vector<Case> cases = {
        {"LINE, start z never read",
         {{0, "LINE"}, {10, "-0.0"}, {20, "-0.0"}, {11, "1"}, {21, "1"}, {31, "1"}},
         {point_line(0, 0, 0), point_line(1, 1, 1)},
         {point_line(N, N, 0), point_line(1, 1, 1)}},
        {"POINT",
         {{0, "POINT"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}},
         {point_line(0, 0, 0)},
         {point_line(N, N, N)}},
        {"3DFACE, fourth corner never read",
         {{0, "3DFACE"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}, {11, "1"}, {12, "0"}, {22, "1"}},
         {point_line(0, 0, 0), point_line(1, 0, 0), point_line(0, 1, 0)},
         {point_line(N, N, N), point_line(1, 0, 0), point_line(0, 1, 0)}},
        // Centre, then the points at angle 0 and 270 degrees.
        {"CIRCLE",
         {{0, "CIRCLE"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}, {40, "1"}},
         {point_line(0, 0, 0), point_line(1, 0, 0), point_line(0, -1, 0)},
         {point_line(N, N, N), point_line(1, N, N), point_line(N, -1, N)}},
        // rotate negates x and z: -(-0.0) is 0.0, then the offset is added.
        {"CIRCLE, extrusion (0, 0, -1)",
         {{0, "CIRCLE"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}, {40, "1"}, {230, "-1"}},
         {point_line(0, 0, 0), point_line(-1, 0, 0), point_line(0, -1, 0)},
         {point_line(0, N, 0), point_line(-1, N, 0), point_line(0, -1, 0)}},
        // The start point's y is -0.0 + 1 * sin(0), which is 0.0.
        {"ARC 0 to 90",
         {{0, "ARC"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}, {40, "1"}, {50, "0"}, {51, "90"}},
         {point_line(0, 0, 0), point_line(1, 0, 0), point_line(kCos90, 1, 0)},
         {point_line(N, N, N), point_line(1, 0, N), point_line(kCos90, 1, N)}},
        // The line (V2, V1) stores V2 first.
        {"POLYLINE line path, first vertex z never read",
         {{0, "POLYLINE"},
          {66, "1"},
          {70, "0"},
          {0, "VERTEX"},
          {10, "-0.0"},
          {20, "-0.0"},
          {0, "VERTEX"},
          {10, "1"},
          {20, "1"},
          {30, "1"},
          {0, "SEQEND"}},
         {point_line(1, 1, 1), point_line(0, 0, 0)},
         {point_line(1, 1, 1), point_line(N, N, 0)}},
        {"POLYLINE curve path",
         {{0, "POLYLINE"},
          {66, "1"},
          {70, "4"},
          {0, "VERTEX"},
          {10, "-0.0"},
          {20, "-0.0"},
          {30, "-0.0"},
          {70, "16"},
          {0, "SEQEND"}},
         {point_line(0, 0, 0)},
         {point_line(N, N, N)}},
        // Row 2 begins with -sy * sin(0), which is -0.0.
        {"INSERT, insertion point",
         {{0, "INSERT"}, {2, "B"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}},
         {point_line(0, 0, 0)},
         {point_line(N, N, N)},
         {matrix_line({1, 0, 0, N, 1, 0, 0, 0, 1})}},
        // Scales as read; sin(-0.0) is -0.0.
        {"INSERT, scales and rotation",
         {{0, "INSERT"}, {2, "B"}, {41, "-0.0"}, {42, "-0.0"}, {43, "-0.0"}, {50, "-0.0"}},
         {point_line(0, 0, 0)},
         {point_line(0, 0, 0)},
         {matrix_line({N, 0, 0, N, N, 0, 0, 0, N})}},
        // Placed at the offsets themselves; its own points are not read.
        {"DIMENSION",
         {{0, "DIMENSION"}, {2, "B"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}},
         {point_line(0, 0, 0)},
         {point_line(N, N, N)},
         identity},
        // The second character is one step on: x = -0.0 + 10, y = -0.0 + 0.0.
        {"TEXT, start point",
         {{0, "TEXT"}, {10, "-0.0"}, {20, "-0.0"}, {30, "-0.0"}, {40, "10"}, {1, "AB"}},
         {point_line(0, 0, 0), point_line(10, 0, 0)},
         {point_line(N, N, N), point_line(10, 0, N)},
         {matrix_line({0.1, 0, 0, N, 0.1, 0, 0, 0, 0.1}), matrix_line({0.1, 0, 0, N, 0.1, 0, 0, 0, 0.1})}},
        // Height -0.0 and rotation -0.0, a small letter's scale 0.7 keeping every sign.
        {"TEXT, height and rotation",
         {{0, "TEXT"}, {40, "-0.0"}, {50, "-0.0"}, {1, "a"}},
         {point_line(0, 0, 0)},
         {point_line(0, 0, 0)},
         {matrix_line({N, 0, 0, N, N, 0, 0, 0, N})}},
    };
    const Groups target = {{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}, {0, "ENDBLK"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Groups in_block =
            concat({target, {{0, "BLOCK"}, {2, "Z"}, {10, "0"}, {20, "0"}, {30, "0"}}, c.entity, {{0, "ENDBLK"}}});
        struct Place {
            const char* name;
            std::string dxf;
            int part;
            const Lines& points;
        };
        for (const Place& p : {Place{"ENTITIES", drawing({}, target, c.entity), 0, c.points_in_entities},
                               Place{"block Z", drawing({}, in_block, {}), 2, c.points_in_block}}) {
            SCOPED_TRACE(p.name);
            RunResult r = convert_with(p.dxf, {"-s", "FONT"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string& tx3 = r.files.at("IN.TX3");
            EXPECT_EQ(section(tx3, p.part, "POINTS"), with_header("**** POINTS%6d", p.points));
            EXPECT_EQ(matrices(tx3, p.part), c.matrices);
        }
    }
}

}  // namespace
}  // namespace tarnex::test
