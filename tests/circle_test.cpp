// CIRCLE and ARC: the plane rotation on its own, and whole conversions
// checked through their point and circle lines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "entities/entities.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// ---------------------------------------------------------------- rotate

struct Vec {
    // Used for points and for directions alike; a direction need not have unit length.
    double x, y, z;
};

// The result goes to variables apart from the input, so these calls say nothing about overlapping
// arguments; ResultMayOverwriteTheInput covers those.
Vec rotated(Vec p, Vec n) {
    Vec r{};
    rotate(p.x, p.y, p.z, r.x, r.y, r.z, n.x, n.y, n.z);
    return r;
}

// Directions whose results are exact: the axis and flat cases, and the
// scaled directions that become exactly an axis.
TEST(Rotate, ExactResults) {
    struct Case {
        const char* name;
        Vec direction, expected;
    };
    // The point (1, 2, 3) has three different magnitudes, so a swapped axis or a wrong sign shows.
    // In the last case the direction scales to (0, 0.6, 0.8), but s stays 3, the length of the
    // unscaled (0, 3). The x result is therefore -0.6 / 3 = -0.2, where the unit direction itself
    // gives -1.
    const std::vector<Case> cases = {
        {"(0,0,1): unchanged", {0, 0, 1}, {1, 2, 3}},
        {"(0,0,-1): x and z negated", {0, 0, -1}, {-1, 2, -3}},
        {"(1,0,0): (z, x, y)", {1, 0, 0}, {3, 1, 2}},
        {"(-1,0,0)", {-1, 0, 0}, {-3, -1, 2}},
        {"(0,-1,0)", {0, -1, 0}, {1, -3, 2}},
        {"(0,0,2) acts as (0,0,1)", {0, 0, 2}, {1, 2, 3}},
        {"(0,0,3): axis case by its zero x and y", {0, 0, 3}, {1, 2, 3}},
        {"(0,0,-2) acts as (0,0,-1)", {0, 0, -2}, {-1, 2, -3}},
        {"(2,0,0) acts as (1,0,0)", {2, 0, 0}, {3, 1, 2}},
        // A component of exactly 1 keeps the direction unscaled, and nz = 1 is the axis case.
        {"(0.5,0,1): unscaled, axis case", {0.5, 0, 1}, {1, 2, 3}},
        {"(0,3,4): scaled, s of the unscaled direction", {0, 3, 4}, {-0.2, 1.6969349397758673, 4.332469879202493}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec r = rotated({1, 2, 3}, c.direction);
        // Compared with no tolerance on purpose: these results reach the output and decide which
        // points merge, so a change in the last bit counts.
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.z, c.expected.z);
    }
}

// The plane's x axis X lies along (-ny, nx, 0), its y axis along N x X
// (reversed when nz < 0): (1, 2, 3) goes to X + 2 Y + 3 N.
TEST(Rotate, UpToRounding) {
    struct Case {
        const char* name;
        Vec direction, expected;
    };
    // Traced for (0.6, 0, 0.8): X = (0, 1, 0) and Y = N x X = (-0.8, 0, 0.6), so X + 2 Y + 3 N =
    // (-1.6 + 1.8, 1, 1.2 + 2.4) = (0.2, 1, 3.6). With nz = -0.8 the product is (0.8, 0, 0.6),
    // reversed to (-0.8, 0, -0.6), which gives (0.2, 1, -3.6).
    const std::vector<Case> cases = {
        {"(0.6,0,0.8)", {0.6, 0, 0.8}, {0.2, 1.0, 3.6}},
        {"(0.6,0,-0.8): y axis reversed", {0.6, 0, -0.8}, {0.2, 1.0, -3.6}},
        {"(0,0.6,0.8)", {0, 0.6, 0.8}, {-1.0, 0.2, 3.6}},
        {"(0.48,0.64,0.6)", {0.48, 0.64, 0.6}, {-0.08, 1.56, 3.4}},
        {"(0.48,0.64,-0.6): y axis reversed", {0.48, 0.64, -0.6}, {-0.08, 1.56, -3.4}},
        {"(0.6,0.8,0): flat case", {0.6, 0.8, 0}, {1.0, 3.0, 2.0}},
        {"(1.2,1.6,0): flat case after scaling", {1.2, 1.6, 0}, {1.0, 3.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec r = rotated({1, 2, 3}, c.direction);
        // These directions go through divisions and square roots, and decimals such as 0.6 have no
        // exact double, hence a tolerance here.
        EXPECT_NEAR(r.x, c.expected.x, 1e-12);
        EXPECT_NEAR(r.y, c.expected.y, 1e-12);
        EXPECT_NEAR(r.z, c.expected.z, 1e-12);
    }
}

// Directions whose squared length underflows or overflows act as the same
// direction divided by its largest component's magnitude: finite results, bit
// for bit those of that direction. The scales are powers of two, so the
// divided direction is exactly the one written beside it.
TEST(Rotate, TinyAndHugeDirectionsActAsTheSameDirectionScaled) {
    struct Case {
        const char* name;
        Vec direction, same;
    };
    // The square of 2^-540 is 2^-1080, below the least subnormal 2^-1074, and becomes 0; the
    // square of 2^540 is 2^1080, past the largest double, and becomes infinite. Without a rescue
    // the first would lead to a division by zero and the second to a zero direction.
    const double tiny = std::ldexp(1.0, -540), huge = std::ldexp(1.0, 540), least = std::ldexp(1.0, -1074);
    const std::vector<Case> cases = {
        {"tiny general", {0.75 * tiny, tiny, 0.9375 * tiny}, {0.75, 1, 0.9375}},
        {"tiny, nz < 0", {0.75 * tiny, -tiny, -0.5 * tiny}, {0.75, -1, -0.5}},
        {"tiny axis", {0, 0, -3 * tiny}, {0, 0, -1}},
        {"tiny flat", {-0.5 * tiny, 2 * tiny, 0}, {-0.25, 1, 0}},
        {"least subnormal", {0, least, -least}, {0, 1, -1}},
        {"huge general", {0.75 * huge, huge, 0.9375 * huge}, {0.75, 1, 0.9375}},
        {"huge axis", {0, 0, huge}, {0, 0, 1}},
        {"largest double", {0x1.fffffffffffffp1023, 0, 0x1.fffffffffffffp1022}, {1, 0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec r = rotated({1, 2, 3}, c.direction);
        // `same` is the direction divided by its largest magnitude; scaled to
        // unit length it must give the very same bytes, and a rotation keeps
        // the point's distance from the origin.
        const double length = std::sqrt(c.same.x * c.same.x + c.same.y * c.same.y + c.same.z * c.same.z);
        const Vec expected = rotated({1, 2, 3}, {c.same.x / length, c.same.y / length, c.same.z / length});
        // Two infinities compare equal, so the comparisons with `expected` could not by themselves
        // rule out a result that is not finite.
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
        EXPECT_EQ(r.x, expected.x);
        EXPECT_EQ(r.y, expected.y);
        EXPECT_EQ(r.z, expected.z);
        EXPECT_NEAR(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::sqrt(14.0), 1e-12);
    }
    // Squared lengths that are normal, however near either edge, are used as
    // they are: divided by 0.8 the direction would become the axis case.
    for (double length : {std::ldexp(1.0, -510), std::ldexp(1.0, 510)}) {
        SCOPED_TRACE(length);
        // The squared lengths are 2^-1020 and 2^1020, still inside the normal range of 2^-1022 to
        // just under 2^1024, so no division by the largest component takes place.
        const Vec r = rotated({1, 2, 3}, {0.6 * length, 0, 0.8 * length});
        // Dividing (0.6, 0, 0.8) by 0.8 gives a component of exactly 1, which selects the axis
        // case and returns (1, 2, 3) unchanged. Any difference from that shows the other way was
        // taken.
        const Vec divided = rotated({1, 2, 3}, {0.75, 0, 1});
        EXPECT_TRUE(r.x != divided.x || r.y != divided.y || r.z != divided.z);
    }
}

TEST(Rotate, ResultMayOverwriteTheInput) {
    // One direction for each kind of path: general, scaled, permuted and negated. The permuted one
    // is the most telling: (1, 0, 0) turns (1, 2, 3) into (3, 1, 2), so writing x before the old x
    // has been read would lose the 1.
    for (Vec n : {Vec{0.6, 0, 0.8}, Vec{0, 3, 4}, Vec{1, 0, 0}, Vec{0, 0, -1}}) {
        Vec expected = rotated({1, 2, 3}, n);
        double x = 1, y = 2, z = 3;
        rotate(x, y, z, x, y, z, n.x, n.y, n.z);
        EXPECT_EQ(x, expected.x);
        EXPECT_EQ(y, expected.y);
        EXPECT_EQ(z, expected.z);
    }
}

// The drawing's own direction (0, 0, 1), either zero signed, leaves every
// point bit for bit as it is, which lets the converter skip the rotation.
TEST(Rotate, OwnDirectionLeavesThePointAsItIs) {
    const double inf = std::numeric_limits<double>::infinity();
    // Values that a multiplication by 1 or an addition of 0 could alter are included: signed
    // zeros, subnormals, infinities and NaNs with different payloads.
    const std::vector<Vec> points = {{1, 2, 3},
                                     {-0.0, 0.0, -0.0},
                                     {0.1, -1e-300, 1e300},
                                     {std::numeric_limits<double>::denorm_min(), -5e-324, 0},
                                     {inf, -inf, 7},
                                     {std::nan("1"), std::nan("2"), -std::nan("3")},
                                     {6.123233995736766e-17, -2.4492935982947064e-16, 123456.789}};
    for (Vec d : {Vec{0, 0, 1}, Vec{-0.0, 0, 1}, Vec{0, -0.0, 1}, Vec{-0.0, -0.0, 1}}) {
        for (const Vec& p : points) {
            const Vec r = rotated(p, d);
            // The bits are compared because == would treat -0.0 and 0.0 as equal and a NaN as
            // different from itself.
            EXPECT_EQ(std::bit_cast<uint64_t>(r.x), std::bit_cast<uint64_t>(p.x));
            EXPECT_EQ(std::bit_cast<uint64_t>(r.y), std::bit_cast<uint64_t>(p.y));
            EXPECT_EQ(std::bit_cast<uint64_t>(r.z), std::bit_cast<uint64_t>(p.z));
        }
    }
}

// ---------------------------------------------------------------- conversions

struct Circles {
    // The lines are given without their section header, which expect_circles() adds from the
    // number of lines. Point numbers inside the circle and line records count from 1.
    Lines points;
    Lines circles;
    // Empty by default, so cases that hold circles alone can leave it out and still have the
    // section checked as empty.
    Lines lines = {};
};

// `part` counts from 0: part 0 holds the ENTITIES section, and the blocks follow from 1. A failed
// ASSERT leaves only this function, so the calling test goes on after it.
void expect_circles(const RunResult& r, int part, const Circles& c) {
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.files.count("IN.TX3"), 1u);
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, part, "POINTS"), with_header("**** POINTS%6d", c.points));
    EXPECT_EQ(section(tx3, part, "CIRCLE"), with_header("**** CIRCLE%6d", c.circles));
    // The count field is one wider than in the lines above because LINES is a letter shorter than
    // POINTS and CIRCLE, which keeps the headers the same length.
    EXPECT_EQ(section(tx3, part, "LINES"), with_header("**** LINES%7d", c.lines));
    EXPECT_EQ(section(tx3, part, "SUBPAR"), Lines{"**** SUBPAR     0"});
    EXPECT_EQ(section(tx3, part, "PLANES"), Lines{"**** PLANES     0"});
    EXPECT_EQ(section(tx3, part, "CURVES"), Lines{"**** CURVES     0"});
}

TEST(Circle, ExamplesAreWrittenExactly) {
    // A full circle is stored as its centre and the points at 0 and 270 degrees: (1 + 3, 2) = (4,
    // 2) and (1, 2 - 3) = (1, -1).
    RunResult r = convert(entities_only({{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "3"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, 0, "POINTS"),
              (Lines{"**** POINTS     3", "         1.000000E+00        2.000000E+00        0.000000E+00   1   1",
                     "         4.000000E+00        2.000000E+00        0.000000E+00   1   1",
                     "         1.000000E+00       -1.000000E+00        0.000000E+00   1   1"}));
    EXPECT_EQ(section(tx3, 0, "CIRCLE"),
              (Lines{"**** CIRCLE     1", "          1         2         3         0         0   1   1"}));

    // The centre is left out and read as the origin. The cosine of 90 degrees comes out as
    // 6.123234E-17 in doubles and is written as it is, not rounded to 0.
    r = convert(entities_only({{0, "ARC"}, {40, "1"}, {50, "0"}, {51, "90"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& arc = r.files.at("IN.TX3");
    EXPECT_EQ(section(arc, 0, "POINTS"),
              (Lines{"**** POINTS     3", "         0.000000E+00        0.000000E+00        0.000000E+00   1   1",
                     "         1.000000E+00        0.000000E+00        0.000000E+00   1   1",
                     "         6.123234E-17        1.000000E+00        0.000000E+00   1   1"}));
    // A full circle has two zeros in the fourth and fifth fields; an arc has the numbers of its
    // end and start points there, in that order, so 2 and 3 come back as 3 2.
    EXPECT_EQ(section(arc, 0, "CIRCLE"),
              (Lines{"**** CIRCLE     1", "          1         2         3         3         2   1   1"}));
}

TEST(Circle, Conversions) {
    const double sin360 = -2.4492935982947064e-16;  // sin(360 * 0.017453292519943295)
    struct Case {
        const char* name;
        // Command line arguments, such as -t with a merging tolerance.
        std::vector<std::string> options;
        Groups body;
        Circles expected;
    };
    // Some expected numbers follow from the stored points. From 0 to 360 degrees the ends differ
    // by about 2.4e-16 in y: they are two points at tolerance 0 and a single one, number 2 in all
    // four fields, at 0.001. A radius of -2 gives (0 - 2, 0) and (0, 0 + 2). A point shared with
    // an earlier POINT keeps that point's number 1, so the circle's record begins 2, 1, 3.
    const std::vector<Case> cases = {
        {"arc with equal angles: a full circle at 0 and 270 degrees",
         {},
         {{0, "ARC"}, {10, "1"}, {20, "1"}, {40, "2"}, {50, "30"}, {51, "30"}},
         {{point_line(1, 1, 0), point_line(3, 1, 0), point_line(1, -1, 0)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"arc from 0 to 360 degrees: two end points",
         {},
         {{0, "ARC"}, {40, "1"}, {50, "0"}, {51, "360"}},
         {{point_line(0, 0, 0), point_line(1, 0, 0), point_line(1, sin360, 0)}, {circle_line(1, 2, 3, 3, 2)}}},
        {"arc from 0 to 360 degrees with a tolerance: ends merged",
         {"-t", "0.001"},
         {{0, "ARC"}, {40, "1"}, {50, "0"}, {51, "360"}},
         {{point_line(0, 0, 0), point_line(1, 0, 0)}, {circle_line(1, 2, 2, 2, 2)}}},
        {"arc with only an end angle starts at 0",
         {},
         {{0, "ARC"}, {40, "2"}, {51, "180"}},
         {{point_line(0, 0, 0), point_line(2, 0, 0), point_line(-2, 2.4492935982947064e-16, 0)},
          {circle_line(1, 2, 3, 3, 2)}}},
        {"circle with angles is an arc",
         {},
         {{0, "CIRCLE"}, {40, "1"}, {50, "0"}, {51, "90"}},
         {{point_line(0, 0, 0), point_line(1, 0, 0), point_line(6.123233995736766e-17, 1, 0)},
          {circle_line(1, 2, 3, 3, 2)}}},
        {"negative radius",
         {},
         {{0, "CIRCLE"}, {40, "-2"}},
         {{point_line(0, 0, 0), point_line(-2, 0, 0), point_line(0, 2, 0)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"later of two equal codes, thickness ignored",
         {},
         {{0, "CIRCLE"}, {40, "5"}, {10, "9"}, {39, "4"}, {40, "1"}, {10, "0"}},
         {{point_line(0, 0, 0), point_line(1, 0, 0), point_line(0, -1, 0)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"points shared with an earlier entity",
         {},
         {{0, "POINT"}, {10, "1"}, {0, "CIRCLE"}, {40, "1"}},
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(0, -1, 0)}, {circle_line(2, 1, 3, 0, 0)}}},
        {"extrusion (0,0,-1)",
         {},
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {210, "0"}, {220, "0"}, {230, "-1"}},
         {{point_line(-1, 2, -3), point_line(-2, 2, -3), point_line(-1, 1, -3)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"extrusion (1,0,0)",
         {},
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {210, "1"}, {230, "0"}},
         {{point_line(3, 1, 2), point_line(3, 2, 2), point_line(3, 1, 1)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"extrusion (0,0,2) acts as (0,0,1)",
         {},
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {230, "2"}},
         {{point_line(1, 2, 3), point_line(2, 2, 3), point_line(1, 1, 3)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"extrusion (0,3,4): scaled in the rotation, not before",
         {},
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {210, "0"}, {220, "3"}, {230, "4"}},
         {{point_line(-0.2, 1.6969349397758673, 4.332469879202493),
           point_line(-0.4, 1.6969349397758673, 4.332469879202493),
           point_line(-0.2, 1.748467469887934, 3.3662349396012465)},
          {circle_line(1, 2, 3, 0, 0)}}},
        {"tiny extrusion (0,0,-1e-200) acts as (0,0,-1)",
         {},
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {230, "-1e-200"}},
         {{point_line(-1, 2, -3), point_line(-2, 2, -3), point_line(-1, 1, -3)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"huge extrusion (1e200,0,0) acts as (1,0,0)",
         {},
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {210, "1e200"}, {230, "0"}},
         {{point_line(3, 1, 2), point_line(3, 2, 2), point_line(3, 1, 1)}, {circle_line(1, 2, 3, 0, 0)}}},
        // A direction of no length has no plane: the drawing's own is taken.
        {"extrusion (0,0,0) is taken as (0,0,1)",
         {},
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {210, "0"}, {220, "0"}, {230, "0"}},
         {{point_line(1, 2, 3), point_line(2, 2, 3), point_line(1, 1, 3)}, {circle_line(1, 2, 3, 0, 0)}}},
        {"arc in a tilted plane",
         {},
         {{0, "ARC"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "1"}, {50, "0"}, {51, "90"}, {210, "-1"}, {230, "0"}},
         {{point_line(-3, -1, 2), point_line(-3, -2, 2), point_line(-3, -1, 3)}, {circle_line(1, 2, 3, 3, 2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Part 0 is the DATABASE part, where the ENTITIES section goes. Since expect_circles()
        // checks the sections in full, a stray point or line fails the case too.
        expect_circles(convert_with(entities_only(c.body), c.options), 0, c.expected);
    }
}

// Many arcs whose angles repeat, in the drawing's own plane and in others:
// each arc's points are its centre and the points at its angles, computed
// here with the library's cosine and sine and the general rotation.
TEST(Circle, ArcsWithRepeatedAngles) {
    // Angles that are equal as numbers but not as text or bits stand here together, such as 0 and
    // -0, beside one so small that its sine hardly counts. A result remembered for one angle and
    // handed out for another would show.
    const std::vector<std::string> angles = {"0",  "90",   "180", "270",      "15", "30",    "-0",
                                             "45", "33.3", "360", "1234.567", "90", "1e-300"};
    struct Direction {
        const char* x;
        const char* z;
    };
    const std::vector<Direction> directions = {{"0", "1"}, {"-0", "1"}, {"0", "-1"}, {"0.6", "0.8"}};
    Groups body;
    Circles expected;
    std::vector<Vec> stored;
    int arc = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < angles.size(); ++i, ++arc) {
            const std::string& start = angles[i];
            // The list has 13 angles and 5 has no factor in common with 13, so within a round each
            // entry is the end angle once. One entry per round meets itself and gives a full
            // circle: entry 0 in round 0, entry 3 in round 1 and entry 6 in round 2.
            const std::string& end = angles[(i * 5 + static_cast<std::size_t>(round)) % angles.size()];
            // 13 angles leave 1 when divided by 4 directions, so a given start angle meets another
            // direction in each round.
            const Direction& d = directions[static_cast<std::size_t>(arc) % directions.size()];
            // Multiples of 0.25 and 0.5 are exact both as doubles and in the six decimals of
            // std::to_string, so the converter reads the very values used here. A centre that did
            // not survive the text would spoil the exact comparison.
            const double cx0 = 10.0 * arc, cy0 = 7.0 * arc + 0.5, cz0 = arc % 3, r = 1.0 + 0.25 * arc;
            body = concat({body,
                           {{0, "ARC"},
                            {10, std::to_string(cx0)},
                            {20, std::to_string(cy0)},
                            {30, std::to_string(cz0)},
                            {40, std::to_string(r)},
                            {50, start},
                            {51, end},
                            {210, d.x},
                            {230, d.z}}});
            const double nx = std::stod(d.x), nz = std::stod(d.z);
            const double s = std::stod(start) * kDegree, e = std::stod(end) * kDegree;
            // Compared as numbers, so a start of -0 and an end of 0 would count as equal angles
            // and make a full circle.
            const bool full = s == e;
            const Vec c = rotated({cx0, cy0, cz0}, {nx, 0, nz});
            // The point is laid out in the entity's own plane first and rotated as a whole;
            // rotating the centre and adding the radius afterwards would be right only for the
            // drawing's own direction.
            const Vec a = full ? rotated({cx0 + r, cy0, cz0}, {nx, 0, nz})
                               : rotated({cx0 + r * std::cos(s), cy0 + r * std::sin(s), cz0}, {nx, 0, nz});
            const Vec b = full ? rotated({cx0, cy0 - r, cz0}, {nx, 0, nz})
                               : rotated({cx0 + r * std::cos(e), cy0 + r * std::sin(e), cz0}, {nx, 0, nz});
            // The offsets of the ENTITIES section, 0.0, are added after the
            // rotation; a point equal to an earlier one is that point.
            int index[3] = {};
            int k = 0;
            // The order centre, start, end decides the numbers, because a new point gets the next
            // free one.
            for (const Vec& q : {c, a, b}) {
                // Adding 0.0 is not idle: -0.0 + 0.0 is +0.0, and the sign would otherwise be
                // printed.
                const Vec p{q.x + 0.0, q.y + 0.0, q.z + 0.0};
                std::size_t n = 0;
                while (n < stored.size() && !(stored[n].x == p.x && stored[n].y == p.y && stored[n].z == p.z)) ++n;
                if (n == stored.size()) {
                    stored.push_back(p);
                    expected.points.push_back(point_line(p.x, p.y, p.z));
                }
                // `n` is the place of the point found or just added, counted from 0; the records
                // count from 1.
                index[k++] = static_cast<int>(n) + 1;
            }
            expected.circles.push_back(full ? circle_line(index[0], index[1], index[2], 0, 0)
                                            : circle_line(index[0], index[1], index[2], index[2], index[1]));
        }
    }
    expect_circles(convert(entities_only(body)), 0, expected);
}

// The rotation for (0,0,-1) negates x and z, so a zero there becomes -0.0.
// The offset is added after the rotation: 0.0 in the ENTITIES section, which
// makes it +0.0 again, and -0.0 in a block whose base point is the origin,
// which keeps the sign.
TEST(Circle, SignedZerosAfterTheRotation) {
    // In its own plane the circle has the points (0, 0, 0), (2, 0, 0) and (0, -2, 0). Negating x
    // and z turns the zeros there into -0.0 and the 2 into -2.
    const Groups circle = {{0, "CIRCLE"}, {40, "2"}, {230, "-1"}};
    // The base point is subtracted by adding its negative, here -0.0. Since -0.0 + -0.0 stays -0.0
    // while 0.0 + -0.0 is 0.0, the y zeros come out without a sign and the x and z zeros keep
    // theirs.
    Groups blocks = concat({{{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}}, circle, {{0, "ENDBLK"}}});
    RunResult r = convert(drawing({}, blocks, circle));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, 0, "POINTS"),
              (Lines{"**** POINTS     3", "         0.000000E+00        0.000000E+00        0.000000E+00   1   1",
                     "        -2.000000E+00        0.000000E+00        0.000000E+00   1   1",
                     "         0.000000E+00       -2.000000E+00        0.000000E+00   1   1"}));
    EXPECT_EQ(section(tx3, 1, "POINTS"),
              (Lines{"**** POINTS     3", "        -0.000000E+00        0.000000E+00       -0.000000E+00   1   1",
                     "        -2.000000E+00        0.000000E+00       -0.000000E+00   1   1",
                     "        -0.000000E+00       -2.000000E+00       -0.000000E+00   1   1"}));
}

// With tolerance 0 a point merges only with one at distance exactly 0, so a
// POINT after the entity shows whether the converter produced the exact value.
TEST(Circle, ExactPointsSeenThroughMerging) {
    struct Case {
        const char* name;
        Groups entity;
        Groups probe;  // groups 10, 20, 30 of the POINT
        bool merges;
    };
    const Groups arc = {{0, "ARC"}, {40, "1"}, {50, "0"}, {51, "90"}};
    const Groups tilted = {{0, "CIRCLE"}, {10, "1"},  {20, "2"},  {30, "3"},
                           {40, "1"},     {210, "0"}, {220, "3"}, {230, "4"}};
    // The first two probes differ only in the last digit of x, which is enough to keep the second
    // apart. A probe without group 30 has z = 0.
    const std::vector<Case> cases = {
        {"end of the 0-to-90 arc", arc, {{10, "6.123233995736766e-17"}, {20, "1"}}, true},
        {"next to the end of the 0-to-90 arc", arc, {{10, "6.123233995736767e-17"}, {20, "1"}}, false},
        // The direction reaches the rotation unscaled: s is that of (0, 3, 4).
        {"centre in the plane (0,3,4)",
         tilted,
         {{10, "-0.2"}, {20, "1.6969349397758673"}, {30, "4.332469879202493"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The POINT comes last so that the entity's points are already stored when it is compared
        // with them.
        RunResult r = convert(entities_only(concat({c.entity, {{0, "POINT"}}, c.probe})));
        ASSERT_EQ(r.status, 0) << r.err;
        // The section has its header and the entity's three points, so 4 lines mean that the probe
        // merged and 5 that it was stored as a fourth point.
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "POINTS").size(), c.merges ? 4u : 5u);
    }
}

// Layers 1 "0" (colour 7), 2 "RED" (colour 5).
TEST(Circle, Attributes) {
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {62, "7"}, {0, "LAYER"}, {2, "RED"}, {62, "5"}};
    // The first two entities give the colour before and after the layer, and in both the entity's
    // own colour wins over the 5 of RED. The third has no colour and takes 7 from its layer; the
    // fourth names no layer either and gets colour 1 and layer 1.
    const Groups entities = {{0, "CIRCLE"}, {62, "3"},     {8, "RED"}, {40, "1"},  //
                             {0, "ARC"},    {8, "RED"},    {62, "4"},  {10, "5"}, {40, "1"},
                             {51, "90"},    {0, "CIRCLE"}, {8, "0"},   {10, "9"}, {40, "1"},  //
                             {0, "CIRCLE"}, {10, "12"},    {40, "1"}};
    Circles expected;
    // The last two arguments are colour and layer number. The centres lie far enough apart that no
    // point is shared, so each entity's attributes show on points of its own.
    expected.points = {point_line(0, 0, 0, 3, 2), point_line(1, 0, 0, 3, 2),  point_line(0, -1, 0, 3, 2),
                       point_line(5, 0, 0, 4, 2), point_line(6, 0, 0, 4, 2),  point_line(5, 1, 0, 4, 2),
                       point_line(9, 0, 0, 7, 1), point_line(10, 0, 0, 7, 1), point_line(9, -1, 0, 7, 1),
                       point_line(12, 0, 0),      point_line(13, 0, 0),       point_line(12, -1, 0)};
    expected.circles = {circle_line(1, 2, 3, 0, 0, 3, 2), circle_line(4, 5, 6, 6, 5, 4, 2),
                        circle_line(7, 8, 9, 0, 0, 7, 1), circle_line(10, 11, 12, 0, 0)};
    expect_circles(convert(drawing(layers, {}, entities)), 0, expected);
}

// In a block the centre is read without the offset (a missing centre z is
// 0.0 in the entity's plane) and the offsets are added after the rotation.
TEST(Circle, OffsetsInABlockAfterTheRotation) {
    const Groups entities = {{0, "CIRCLE"}, {10, "1"},     {20, "2"}, {30, "3"}, {40, "1"}, {210, "1"},
                             {230, "0"},    {0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "1"}};
    // The block and the ENTITIES section hold the same two circles, so the two parts differ by the
    // block's offsets alone.
    Groups blocks = concat({{{0, "BLOCK"}, {2, "B"}, {10, "10"}, {20, "20"}, {30, "30"}}, entities, {{0, "ENDBLK"}}});
    RunResult r = convert(drawing({}, blocks, entities));
    expect_circles(r, 0,
                   {{point_line(3, 1, 2), point_line(3, 2, 2), point_line(3, 1, 1), point_line(1, 2, 0),
                     point_line(2, 2, 0), point_line(1, 1, 0)},
                    {circle_line(1, 2, 3, 0, 0), circle_line(4, 5, 6, 0, 0)}});
    // The first centre rotates to (3, 1, 2) and then loses (10, 20, 30), giving (-7, -19, -28).
    // Taking the offset off first would give (-9, -18, -27) and, rotated, (-27, -9, -18). The
    // second centre has no z, read as 0, so its z here is -30.
    expect_circles(r, 1,
                   {{point_line(-7, -19, -28), point_line(-7, -18, -28), point_line(-7, -19, -29),
                     point_line(-9, -18, -30), point_line(-8, -18, -30), point_line(-9, -19, -30)},
                    {circle_line(1, 2, 3, 0, 0), circle_line(4, 5, 6, 0, 0)}});
}

TEST(Circle, ZeroRadiusStoresNothingAndTheNextEntityIsConverted) {
    struct Case {
        const char* name;
        Groups body;
    };
    // In the last case the later group 40 replaces the first, so the radius tested is 0 and not 2.
    const std::vector<Case> cases = {
        {"circle with radius 0", {{0, "CIRCLE"}, {10, "1"}, {40, "0"}}},
        {"circle without radius", {{0, "CIRCLE"}, {10, "1"}}},
        {"arc with radius 0", {{0, "ARC"}, {10, "1"}, {40, "0"}, {50, "0"}, {51, "90"}}},
        {"a later radius 0", {{0, "CIRCLE"}, {40, "2"}, {40, "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = convert(entities_only(concat({c.body, {{0, "LINE"}, {10, "5"}, {11, "6"}}})));
        // The line's ends are numbered 1 and 2, which shows that not even the centre of the
        // refused entity was stored.
        expect_circles(r, 0, {{point_line(5, 0, 0), point_line(6, 0, 0)}, {}, {line_line(1, 2)}});
        // The error interrupts the status line after the entity's name, and the next entity's
        // status starts on a fresh line.
        EXPECT_NE(r.err.find("Part,Circle\nERROR: zero radius\nLine,Writing points,"), std::string::npos) << r.err;
    }
}

TEST(Circle, CutOffByTheEndOfTheInputIsNotStored) {
    // An entity is stored once the group that begins the next item has been read. The input stops
    // after the radius, so the circle is dropped although its data would suffice, and the run
    // still ends with status 0.
    RunResult r = convert(dxf_from_groups({{0, "SECTION"}, {2, "ENTITIES"}, {0, "CIRCLE"}, {40, "1"}}));
    expect_circles(r, 0, {{}, {}});
}

TEST(Circle, StatusText) {
    RunResult r = convert(entities_only({{0, "CIRCLE"}, {40, "1"}, {0, "ARC"}, {40, "1"}, {51, "90"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The text must begin right after the section's own message. It holds the word Circles once
    // and no separate word for the arc before the points are written.
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Circles,Writing points,", 0), 0u) << r.err;
}

// A circle (allocations 1 to 3 its points, 4 the circle) whose store fails,
// followed by a line that must still be converted. Points stored before the
// failure stay; the circle is not counted.
TEST(Circle, FailedStore) {
    const Groups body = {{0, "CIRCLE"}, {40, "1"}, {0, "LINE"}, {10, "5"}, {11, "6"}};
    const Lines circle_points = {point_line(0, 0, 0), point_line(1, 0, 0), point_line(0, -1, 0)};
    // Builds the expected points when the first `kept` points of the circle were stored before the
    // failure; the two ends of the line follow them.
    auto points = [&](int kept) {
        Lines all(circle_points.begin(), circle_points.begin() + kept);
        all.push_back(point_line(5, 0, 0));
        all.push_back(point_line(6, 0, 0));
        return all;
    };
    struct Case {
        const char* name;
        // Counted from 1 over the storing requests of the run.
        long long fail_at;
        Circles expected;
    };
    // The line's point numbers move with what the circle left behind: after 0, 2 or 3 kept points
    // its ends are 1 and 2, 3 and 4, or 4 and 5.
    const std::vector<Case> cases = {
        {"centre", 1, {points(0), {}, {line_line(1, 2)}}},
        {"second point", 3, {points(2), {}, {line_line(3, 4)}}},
        {"circle record", 4, {points(3), {}, {line_line(4, 5)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.fail_alloc_at = c.fail_at;
        RunResult r = convert(entities_only(body), options);
        // This also checks that the status is 0: a failed store costs the one entity and does not
        // end the run.
        expect_circles(r, 0, c.expected);
        EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tarnex::test
