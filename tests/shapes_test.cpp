// SOLID, TRACE, 3DLINE, SPLINE, LEADER and ELLIPSE with "--extended".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// One curve: its first line, a line per vertex and the closing zero line.
Lines curve(std::vector<int> vertices) {
    Lines all{"   3   1   1"};
    char buf[32];
    for (int v : vertices) {
        std::snprintf(buf, sizeof buf, " %6d", v);
        all.push_back(buf);
    }
    all.push_back("      0");
    return all;
}

// The CURVES section of one curve.
Lines curves(std::vector<int> vertices) {
    Lines all{"**** CURVES     1"};
    for (const std::string& line : curve(vertices)) all.push_back(line);
    return all;
}

std::string tx3_of(const RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    return r.files.at("IN.TX3");
}

// Corners 1 (0,0), 2 (1,0), 3 (0,1), 4 (1,1): the face runs 1, 2, 4, 3.
TEST(Solid, CornerOrderTriangleAndPlane) {
    const Groups corners = {{10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"}, {13, "1"}, {23, "1"}};
    const Groups triangle = {{10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {12, "0"}, {22, "1"}, {13, "0"}, {23, "1"}};
    const Lines quad_points = {point_line(0, 0, 0), point_line(1, 0, 0), point_line(1, 1, 0), point_line(0, 1, 0)};
    struct Case {
        const char* name;
        Groups body;
        Lines points, planes;
    };
    const std::vector<Case> cases = {
        {"SOLID",
         concat({{{0, "SOLID"}}, corners}),
         quad_points,
         {"**** PLANES     1", face_line(), pair_line(1, 2), pair_line(3, 4), pair_line(0, 0)}},
        {"TRACE",
         concat({{{0, "TRACE"}}, corners}),
         quad_points,
         {"**** PLANES     1", face_line(), pair_line(1, 2), pair_line(3, 4), pair_line(0, 0)}},
        {"third and fourth corners equal: the triangle 1, 2, 3",
         concat({{{0, "SOLID"}}, triangle}),
         {point_line(0, 0, 0), point_line(1, 0, 0), point_line(0, 1, 0)},
         {"**** PLANES     1", face_line(), pair_line(1, 2), pair_line(3, 0)}},
        // The face runs 1, 2, 4, 3 and is stored as a 3DFACE: its last corner is its first.
        {"third corner equal to the first: the triangle 1, 2, 4",
         {{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {12, "0"}, {22, "0"}, {13, "4"}, {23, "3"}},
         {point_line(0, 0, 0), point_line(4, 0, 0), point_line(4, 3, 0)},
         {"**** PLANES     1", face_line(), pair_line(1, 2), pair_line(3, 0)}},
        // Extrusion (0, 0, -1) with the corners at z 2: (x, y, z) becomes (-x, y, -z).
        {"in its plane",
         concat({{{0, "SOLID"}, {210, "0"}, {220, "0"}, {230, "-1"}, {30, "2"}, {31, "2"}, {32, "2"}, {33, "2"}},
                 corners}),
         {point_line(0, 0, -2), point_line(-1, 0, -2), point_line(-1, 1, -2), point_line(0, 1, -2)},
         {"**** PLANES     1", face_line(), pair_line(1, 2), pair_line(3, 4), pair_line(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = convert_extended(entities_only(c.body));
        EXPECT_EQ(section(tx3_of(r), 0, "POINTS"), with_header("**** POINTS%6d", c.points));
        EXPECT_EQ(section(tx3_of(r), 0, "PLANES"), c.planes);
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \n\n\n");
    }
    RunResult r = convert_extended(entities_only(concat({{{0, "SOLID"}}, corners})));
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Solid,Writing points,", 0), 0u) << r.err;
}

// A 3DLINE is a LINE: the same records, offsets and status text.
TEST(Solid, ThreeDLineIsALine) {
    const Groups ends = {{8, "A"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {21, "5"}, {31, "6"}};
    auto block = [](const char* type, const Groups& groups) {
        return concat({{{0, "BLOCK"}, {2, "B"}, {10, "1"}, {20, "1"}, {30, "1"}, {0, type}}, groups, {{0, "ENDBLK"}}});
    };
    RunResult line = convert_extended(drawing({}, block("LINE", ends), concat({{{0, "LINE"}}, ends})));
    RunResult line3d = convert_extended(drawing({}, block("3DLINE", ends), concat({{{0, "3DLINE"}}, ends})));
    EXPECT_EQ(tx3_of(line3d), tx3_of(line));
    EXPECT_EQ(line3d.err, line.err);
    RunResult without = convert(entities_only(concat({{{0, "3DLINE"}}, ends})));
    EXPECT_EQ(without.out, "\n\nEntity types skipped: \n3DLINE\n\n");
}

TEST(Spline, ControlPointsOrFitPointsAsOneCurve) {
    const Groups control = {{10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "0"},
                            {30, "0"}, {10, "2"}, {20, "1"}, {30, "0"}};
    const Groups fit = {{11, "5"}, {21, "5"}, {31, "0"}, {11, "6"}, {21, "5"}, {31, "1"}};
    const Lines control_points = {point_line(0, 0, 0), point_line(1, 0, 0), point_line(2, 1, 0)};
    struct Case {
        const char* name;
        Groups body;
        Lines points;
        Lines curves;
    };
    const std::vector<Case> cases = {
        {"open", concat({{{0, "SPLINE"}, {70, "8"}, {71, "3"}, {40, "0"}, {40, "1"}, {41, "2"}}, control}),
         control_points, curves({1, 2, 3})},
        {"closed (flag 1): the first point repeated", concat({{{0, "SPLINE"}, {70, "11"}}, control}), control_points,
         curves({1, 2, 3, 1})},
        {"the control points win over the fit points", concat({{{0, "SPLINE"}}, fit, control}), control_points,
         curves({1, 2, 3})},
        {"no control points: the fit points",
         concat({{{0, "SPLINE"}, {70, "8"}}, fit}),
         {point_line(5, 5, 0), point_line(6, 5, 1)},
         curves({1, 2})},
        {"no points: nothing", {{0, "SPLINE"}, {70, "1"}}, {}, {"**** CURVES     0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = convert_extended(entities_only(c.body));
        EXPECT_EQ(section(tx3_of(r), 0, "POINTS"), with_header("**** POINTS%6d", c.points));
        EXPECT_EQ(section(tx3_of(r), 0, "CURVES"), c.curves);
    }
    // In a block the base point is subtracted from every point.
    RunResult r = convert_extended(drawing(
        {}, concat({{{0, "BLOCK"}, {2, "B"}, {10, "1"}, {20, "1"}, {30, "1"}, {0, "SPLINE"}}, fit, {{0, "ENDBLK"}}}),
        {}));
    EXPECT_EQ(section(tx3_of(r), 1, "POINTS"), (Lines{"**** POINTS     2", point_line(4, 4, -1), point_line(5, 4, 0)}));
    EXPECT_EQ(status_after(r.err, "Creating blocks").rfind("Block,B,Part,Spline,Writing points,", 0), 0u) << r.err;
}

// Allocations: the curve record, then a vertex and its point each.
TEST(Spline, FailedStores) {
    const Groups body = {{0, "SPLINE"}, {70, "1"}, {10, "0"}, {10, "1"}, {0, "POINT"}, {10, "9"}};
    struct Case {
        long long fail_at;
        Lines curves;
    };
    const std::vector<Case> cases = {
        {1, {"**** CURVES     0"}}, {2, curves({})}, {4, curves({1})}, {6, curves({1, 2})},  // the closing repeat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        RunOptions options;
        options.fail_alloc_at = c.fail_at;
        RunResult r = convert_extended(entities_only(body), options);
        EXPECT_EQ(section(tx3_of(r), 0, "CURVES"), c.curves);
        EXPECT_EQ(section(tx3_of(r), 0, "POINTS").back(), point_line(9, 0, 0));
        EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos);
    }
}

// A leader of a single vertex draws nothing.
TEST(Leader, LinesBetweenSuccessiveVertices) {
    const Groups body = {{0, "LEADER"}, {71, "1"}, {76, "3"}, {10, "0"}, {20, "0"}, {30, "0"},     {10, "1"},
                         {20, "1"},     {30, "0"}, {10, "3"}, {20, "1"}, {30, "2"}, {0, "LEADER"}, {10, "7"}};
    RunResult r = convert_extended(entities_only(body));
    EXPECT_EQ(section(tx3_of(r), 0, "POINTS"),
              (Lines{"**** POINTS     3", point_line(0, 0, 0), point_line(1, 1, 0), point_line(3, 1, 2)}));
    EXPECT_EQ(section(tx3_of(r), 0, "LINES"), (Lines{"**** LINES      2", line_line(1, 2), line_line(2, 3)}));
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Leader", 0), 0u) << r.err;
}

// The points of an ellipse of centre (10, 20, 0), major axis (4, 0, 0) and
// ratio 0.5 at parameter t, as the expected output writes them.
std::string on_ellipse(double t) { return point_line(10 + std::cos(t) * 4, 20 + std::sin(t) * 2, 0); }

TEST(Ellipse, RatioOneIsACircleOrArc) {
    const Groups circle = {{0, "ELLIPSE"}, {10, "1"}, {20, "2"}, {30, "0"}, {11, "0"}, {21, "3"}, {31, "0"}, {40, "1"}};
    struct Case {
        const char* name;
        Groups ellipse;
        Groups same;  // the CIRCLE or ARC that stores the same
    };
    const std::vector<Case> cases = {
        {"full, no parameters", circle, {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "3"}}},
        {"full, 0 to 2 pi",
         concat({circle, {{41, "0"}, {42, "6.283185307179586"}}}),
         {{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "3"}}},
        // The parameters count from the major axis, which points along y: 90 degrees more.
        {"partial",
         concat({circle, {{41, "0"}, {42, "1.5707963267948966"}}}),
         {{0, "ARC"}, {10, "1"}, {20, "2"}, {40, "3"}, {50, "90"}, {51, "180"}}},
        // The plane of normal (1, 0, 0) has its x axis along y: the centre (1, 0, 0) is (0, 0, 1) in it.
        {"full, in a plane",
         {{0, "ELLIPSE"},
          {10, "1"},
          {20, "0"},
          {30, "0"},
          {11, "0"},
          {21, "3"},
          {31, "0"},
          {40, "1"},
          {210, "1"},
          {220, "0"},
          {230, "0"}},
         {{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {30, "1"}, {40, "3"}, {210, "1"}, {220, "0"}, {230, "0"}}},
        // Normal (0, 0.3, -0.4) is (0, 0.6, -0.8) at unit length, whose plane has its x axis along -x and
        // its y axis along (0, -0.8, -0.6): the centre (10, 0, 0) is (-10, 0, 0) in it, and the major
        // axis (2, 0, 0) points to 180 degrees, the minor axis to 90.
        {"full, a normal not of unit length",
         {{0, "ELLIPSE"},
          {10, "10"},
          {11, "2"},
          {40, "1"},
          {41, "0"},
          {42, "6.283185307179586"},
          {210, "0"},
          {220, "0.3"},
          {230, "-0.4"}},
         {{0, "CIRCLE"}, {10, "-10"}, {40, "2"}, {210, "0"}, {220, "0.6"}, {230, "-0.8"}}},
        {"partial, a normal not of unit length",
         {{0, "ELLIPSE"},
          {10, "10"},
          {11, "2"},
          {40, "1"},
          {41, "0"},
          {42, "1.5707963267948966"},
          {210, "0"},
          {220, "0.3"},
          {230, "-0.4"}},
         {{0, "ARC"}, {10, "-10"}, {40, "2"}, {50, "90"}, {51, "180"}, {210, "0"}, {220, "0.6"}, {230, "-0.8"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = convert_extended(entities_only(c.ellipse));
        RunResult same = convert(entities_only(c.same));
        for (const char* keyword : {"POINTS", "CIRCLE", "LINES"})
            EXPECT_EQ(section(tx3_of(r), 0, keyword), section(tx3_of(same), 0, keyword)) << keyword;
    }
    RunResult zero = convert_extended(entities_only({{0, "ELLIPSE"}, {40, "1"}, {0, "POINT"}}));
    EXPECT_NE(zero.err.find("\nERROR: zero radius\n"), std::string::npos) << zero.err;
    EXPECT_EQ(section(tx3_of(zero), 0, "POINTS"), (Lines{"**** POINTS     1", point_line(0, 0, 0)}));
}

// The centre is stored as given, plus the offsets: it is the point of the
// same coordinates stored before it, in any plane, also in a block. In a
// plane of an axis the circle is the CIRCLE's to the last bit, every point
// shared with it.
TEST(Ellipse, RatioOneSharesTheCentreWithThePointThere) {
    const Groups point = {{0, "POINT"}, {10, "1.1"}, {20, "2.2"}, {30, "3.3"}};
    const Groups tilted = {{0, "ELLIPSE"}, {10, "1.1"}, {20, "2.2"},  {30, "3.3"}, {11, "0"},   {21, "2"},
                           {31, "0"},      {40, "1"},   {210, "0.6"}, {220, "0"},  {230, "0.8"}};
    const Lines shared = {"**** CIRCLE     2", circle_line(1, 2, 3, 0, 0), circle_line(1, 2, 3, 0, 0)};
    struct Case {
        const char* name;
        Groups blocks, entities;
        int part;
        Lines circles;
    };
    const std::vector<Case> cases = {
        {"a point, in a tilted plane",
         {},
         concat({point, tilted}),
         0,
         {"**** CIRCLE     1", circle_line(1, 2, 3, 0, 0)}},
        {"a point, in a block with a base point",
         concat({{{0, "BLOCK"}, {2, "B"}, {10, "1.5"}, {20, "-2"}, {30, "3"}}, point, tilted, {{0, "ENDBLK"}}}),
         {},
         1,
         {"**** CIRCLE     1", circle_line(1, 2, 3, 0, 0)}},
        // With normal (0, 0, -1) the plane's point (x, y, z) is (-x, y, -z).
        {"a circle, normal (0, 0, -1)",
         {},
         {{0, "CIRCLE"},
          {10, "1.25"},
          {20, "-2.5"},
          {30, "3"},
          {40, "2"},
          {230, "-1"},
          {0, "ELLIPSE"},
          {10, "-1.25"},
          {20, "-2.5"},
          {30, "-3"},
          {11, "-2"},
          {40, "1"},
          {230, "-1"}},
         0,
         shared},
        // With normal (1, 0, 0) the plane's point (x, y, z) is (z, x, y).
        {"a circle, normal (1, 0, 0)",
         {},
         {{0, "CIRCLE"},
          {10, "1.25"},
          {20, "-2.5"},
          {30, "3"},
          {40, "2"},
          {210, "1"},
          {230, "0"},
          {0, "ELLIPSE"},
          {10, "3"},
          {20, "1.25"},
          {30, "-2.5"},
          {21, "2"},
          {40, "1"},
          {210, "1"},
          {230, "0"}},
         0,
         shared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tx3 = tx3_of(convert_extended(drawing({}, c.blocks, c.entities)));
        EXPECT_EQ(section(tx3, c.part, "POINTS")[0], "**** POINTS     3");
        EXPECT_EQ(section(tx3, c.part, "CIRCLE"), c.circles);
    }
}

// The coordinates of point `number` (from 1) of the part "DATABASE".
std::vector<double> coordinates(const std::string& tx3, std::size_t number) {
    const std::string line = section(tx3, 0, "POINTS").at(number);
    return {std::stod(line.substr(1, 20)), std::stod(line.substr(21, 20)), std::stod(line.substr(41, 20))};
}

// With normal (0.6, 0, -0.8) the plane's axes turn the other way round the
// normal: the arc from parameter 0 to a quarter turn, which runs from (0, 3, 0)
// to (2.4, 0, 1.8) round the normal, is stored from its end to its start.
TEST(Ellipse, RatioOneArcInAPlaneTurnedTheOtherWay) {
    const std::string tx3 = tx3_of(convert_extended(entities_only({{0, "ELLIPSE"},
                                                                   {11, "0"},
                                                                   {21, "3"},
                                                                   {31, "0"},
                                                                   {40, "1"},
                                                                   {41, "0"},
                                                                   {42, "1.5707963267948966"},
                                                                   {210, "0.6"},
                                                                   {220, "0"},
                                                                   {230, "-0.8"}})));
    EXPECT_EQ(section(tx3, 0, "CIRCLE"), (Lines{"**** CIRCLE     1", circle_line(1, 2, 3, 3, 2)}));
    const std::vector<std::vector<double>> want = {{0, 0, 0}, {2.4, 0, 1.8}, {0, 3, 0}};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(coordinates(tx3, k + 1)[i], want[k][i], 1e-12) << k << i;
}

TEST(Ellipse, OtherRatiosAreLinesAlongIt) {
    const Groups base = {{0, "ELLIPSE"}, {10, "10"}, {20, "20"}, {30, "0"},
                         {11, "4"},      {21, "0"},  {31, "0"},  {40, "0.5"}};
    const double pi = std::numbers::pi;
    {
        SCOPED_TRACE("full: 64 lines, closed");
        const std::string tx3 = tx3_of(convert_extended(entities_only(base)));
        Lines points{"**** POINTS    64"}, lines{"**** LINES     64"};
        for (int k = 0; k < 64; ++k) {
            points.push_back(on_ellipse(2 * pi * k / 64));
            lines.push_back(line_line(k + 1, k == 63 ? 1 : k + 2));
        }
        EXPECT_EQ(section(tx3, 0, "POINTS"), points);
        EXPECT_EQ(section(tx3, 0, "LINES"), lines);
    }
    {
        SCOPED_TRACE("a quarter turn from pi to 3/2 pi: 16 lines, open");
        const std::string tx3 = tx3_of(
            convert_extended(entities_only(concat({base, {{41, "3.141592653589793"}, {42, "4.71238898038469"}}}))));
        Lines points{"**** POINTS    17"}, lines{"**** LINES     16"};
        for (int k = 0; k <= 16; ++k) points.push_back(on_ellipse(pi + pi / 2 * k / 16));
        for (int k = 0; k < 16; ++k) lines.push_back(line_line(k + 1, k + 2));
        EXPECT_EQ(section(tx3, 0, "POINTS"), points);
        EXPECT_EQ(section(tx3, 0, "LINES"), lines);
    }
    {
        SCOPED_TRACE("from 3/2 pi past 0 to 1/2 pi: half a turn, 32 lines");
        const std::string tx3 = tx3_of(
            convert_extended(entities_only(concat({base, {{41, "4.71238898038469"}, {42, "1.5707963267948966"}}}))));
        EXPECT_EQ(section(tx3, 0, "LINES")[0], "**** LINES     32");
        EXPECT_EQ(section(tx3, 0, "POINTS")[1], point_line(10, 18, 0));
        EXPECT_EQ(section(tx3, 0, "POINTS").back(), point_line(10, 22, 0));
    }
    {
        SCOPED_TRACE("a tiny turn: one line");
        const std::string tx3 = tx3_of(convert_extended(entities_only(concat({base, {{41, "0"}, {42, "0.001"}}}))));
        EXPECT_EQ(section(tx3, 0, "LINES"), (Lines{"**** LINES      1", line_line(1, 2)}));
    }
    {
        // The minor axis is the normal crossed with the major axis: with normal (0, 0, -1) it points along -y.
        SCOPED_TRACE("normal (0, 0, -1)");
        const std::string tx3 = tx3_of(convert_extended(
            entities_only(concat({base, {{230, "-1"}, {41, "1.5707963267948966"}, {42, "3.141592653589793"}}}))));
        EXPECT_EQ(section(tx3, 0, "POINTS")[1], point_line(10, 18, 0));
        EXPECT_EQ(section(tx3, 0, "POINTS").back(), point_line(6, 20, 0));
    }
}

}  // namespace
}  // namespace tarnex::test
