// POLYLINE with its VERTEX entities and SEQEND: the line path, the curve
// path, meshes that are not converted, offsets in a block and failed stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// One curve: its first line, a line per vertex and the closing zero line.
Lines curve(std::vector<int> vertices, int colour = 1, int layer = 1) {
    // A vertex line takes seven columns (" %6d") and the header line twelve when its three numbers
    // fit their widths, so one buffer serves both; snprintf bounds the write if a number is wider.
    char buf[32];
    // The numbers are padded to minimum widths: colour 5 on layer 2 gives "   3   5   2".
    std::snprintf(buf, sizeof buf, " %3d %3d %3d", 3, colour, layer);
    Lines all{buf};
    // The vertices are point numbers in chain order, one to a line. A closed chain has to be
    // spelled out by the caller, as in {1, 2, 3, 1}, because nothing is repeated here.
    for (int v : vertices) {
        std::snprintf(buf, sizeof buf, " %6d", v);
        all.push_back(buf);
    }
    // The end mark has the same seven columns as a vertex line, so a point number 0 inside a chain
    // would read as its end. An empty list still yields two lines, the header and this zero.
    all.push_back("      0");
    return all;
}

// What one part is expected to hold, given as section bodies without their header lines;
// expect_geometry puts the headers with the counts in front. The order of the points matters,
// because lines and curves refer to them by their 1-based position in this list.
struct Geometry {
    Lines points;
    Lines lines;
    // The default lets a case that expects no curves list just points and lines. The CURVES
    // section is still compared then, and must have a count of 0 and no body.
    std::vector<Lines> curves = {};
};

// Compares six sections of one part of IN.TX3 in full, so additional records fail as well as
// missing ones. Part 0 holds the entities section and the blocks follow from 1, as the block test
// below uses it. A failed ASSERT leaves this helper but not the calling test, which goes on with
// its next case.
void expect_geometry(const RunResult& r, int part, const Geometry& g) {
    ASSERT_EQ(r.status, 0) << r.err;
    // The file has to be known to exist before at() is called, since at() throws for a missing key
    // and would hide the plain failure message.
    ASSERT_EQ(r.files.count("IN.TX3"), 1u);
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, part, "POINTS"), with_header("**** POINTS%6d", g.points));
    // The width is 7 here against 6 for POINTS because the word is one letter shorter; the counts
    // then end in the same column.
    EXPECT_EQ(section(tx3, part, "LINES"), with_header("**** LINES%7d", g.lines));
    // The count is that of the curves, not of the text lines under the header: two curves of two
    // vertices each give a count of 2 above eight lines. The header is therefore built apart and
    // the curves' lines are appended to it.
    Lines curves{section_header("**** CURVES%6d", g.curves.size())};
    for (const Lines& c : g.curves) curves.insert(curves.end(), c.begin(), c.end());
    EXPECT_EQ(section(tx3, part, "CURVES"), curves);
    // A polyline must leave nothing in these three sections on either path, so their bare headers
    // with a zero count are compared too.
    EXPECT_EQ(section(tx3, part, "SUBPAR"), Lines{"**** SUBPAR     0"});
    EXPECT_EQ(section(tx3, part, "CIRCLE"), Lines{"**** CIRCLE     0"});
    EXPECT_EQ(section(tx3, part, "PLANES"), Lines{"**** PLANES     0"});
}

// A polyline: header groups, one VERTEX per entry (its groups), then SEQEND.
Groups polyline(const Groups& header_groups, const std::vector<Groups>& vertices, bool seqend = true) {
    // The header groups follow the fixed ones, and an empty list leaves the entity without any
    // group 70, which is how the "no flags" case differs from "flags 0".
    Groups all = concat({{{0, "POLYLINE"}, {66, "1"}}, header_groups});
    for (const Groups& v : vertices) {
        all.push_back({0, "VERTEX"});
        all.insert(all.end(), v.begin(), v.end());
    }
    // Without SEQEND the caller decides what ends the sequence: another entity, or the end of the
    // input. This matters because a vertex is used when the code-0 group after it is VERTEX or
    // SEQEND, and dropped otherwise.
    if (seqend) all.push_back({0, "SEQEND"});
    return all;
}

// Group 70 serves both the header and the vertices, with different meanings: 16 makes a header a
// mesh, but marks a vertex as a control point.
Groups flags(const char* value) { return {{70, value}}; }

// Vertices V1 (0,0,0), V2 (1,0,0), V3 (1,1,0).
const Groups V1 = {{10, "0"}, {20, "0"}, {30, "0"}};
const Groups V2 = {{10, "1"}, {20, "0"}, {30, "0"}};
const Groups V3 = {{10, "1"}, {20, "1"}, {30, "0"}};

// The lines (V2, V1) and (V3, V2) store V2 first: V2 is point 1, V1 point 2, V3 point 3.
const Lines kPoints = {point_line(1, 0, 0), point_line(0, 0, 0), point_line(1, 1, 0)};
// A line runs from the new vertex back to the one before it. With the numbering above, V2 to V1 is
// (1, 2) and V3 to V2 is (3, 1).
const Lines kOpen = {line_line(1, 2), line_line(3, 1)};
// The closing line comes last and starts at the last vertex: V3 to V1 is (3, 2). It follows the
// same pattern as the others, the later vertex first.
const Lines kClosed = {line_line(1, 2), line_line(3, 1), line_line(3, 2)};

TEST(Polyline, OpenPolylineIsWrittenExactly) {
    RunResult r = convert(entities_only(polyline({}, {V1, V2, V3})));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    // The expected text is written out rather than built with line_line, so that a wrong column
    // width in that helper cannot cancel out against the same mistake in the output.
    EXPECT_EQ(section(tx3, 0, "LINES"),
              (Lines{"**** LINES      2", "          1         2   1   1 0", "          3         1   1   1 0"}));
}

TEST(Polyline, LinePath) {
    struct Case {
        const char* name;
        Groups body;
        Geometry expected;
    };
    // Coordinates persist from vertex to vertex, even from one that is passed over. In the case
    // with {10, "1"}, {20, "9"}, {10, "2"}, the middle vertex has no group 10 and draws nothing,
    // but its y of 9 stays: the third vertex becomes (2, 9, 0). It is stored before the first one,
    // (1, 0, 0), so the line between them is (1, 2).
    const std::vector<Case> cases = {
        {"no flags", polyline({}, {V1, V2, V3}), {kPoints, kOpen}},
        {"flags 0", polyline(flags("0"), {V1, V2, V3}), {kPoints, kOpen}},
        {"flags 1: closed", polyline(flags("1"), {V1, V2, V3}), {kPoints, kClosed}},
        {"flags 8: as 0", polyline(flags("8"), {V1, V2, V3}), {kPoints, kOpen}},
        {"flags 9: as 1", polyline(flags("9"), {V1, V2, V3}), {kPoints, kClosed}},
        {"flags 65537: its low 16 bits, 1", polyline(flags("65537"), {V1, V2, V3}), {kPoints, kClosed}},
        {"flags 32768: -32768 as 16 bits, not a mesh", polyline(flags("32768"), {V1, V2, V3}), {kPoints, kOpen}},
        {"closed, single vertex: a line to itself",
         polyline(flags("1"), {V2}),
         {{point_line(1, 0, 0)}, {line_line(1, 1)}}},
        {"open, single vertex: nothing", polyline({}, {V2}), {{}, {}}},
        {"header followed by SEQEND", polyline(flags("1"), {}), {{}, {}}},
        {"header followed by another entity",
         concat({polyline(flags("1"), {}, false), {{0, "POINT"}, {10, "5"}}}),
         {{point_line(5, 0, 0)}, {}}},
        {"header point and elevation ignored",
         polyline({{10, "7"}, {20, "7"}, {30, "7"}, {210, "1"}, {230, "0"}},
                  {{{10, "0"}}, {{10, "1"}}, {{10, "1"}, {20, "1"}}}),
         {kPoints, kOpen}},
        {"widths and bulges ignored",
         polyline({{40, "2"}, {41, "3"}}, {concat({V1, {{42, "1"}, {40, "1"}}}), concat({V2, {{42, "-0.5"}}}), V3}),
         {kPoints, kOpen}},
        {"vertex without group 10 passed over",
         polyline(flags("1"), {V1, {{20, "0"}, {30, "0"}}, V2, V3}),
         {kPoints, kClosed}},
        // The closing line belongs to the vertex that SEQEND ends: when that one is passed over, there is none.
        {"closed, last vertex passed over: no closing line",
         polyline(flags("1"), {V1, V2, V3, concat({{{10, "9"}}, flags("16")})}),
         {kPoints, kOpen}},
        {"vertex flagged 16 passed over",
         polyline({}, {V1, concat({{{10, "9"}}, flags("16")}), V2, V3}),
         {kPoints, kOpen}},
        {"vertex flagged 64 passed over",
         polyline({}, {V1, concat({{{10, "9"}}, flags("64")}), V2, V3}),
         {kPoints, kOpen}},
        {"vertices flagged 8 and 32 used",
         polyline({}, {V1, concat({V2, flags("8")}), concat({V3, flags("32")})}),
         {kPoints, kOpen}},
        {"coordinates carried over from the previous vertex",
         polyline({}, {{{10, "1"}, {20, "2"}, {30, "3"}}, {{10, "4"}}, {{10, "5"}, {30, "6"}}}),
         {{point_line(4, 2, 3), point_line(1, 2, 3), point_line(5, 2, 6)}, kOpen}},
        {"coordinates carried over from a vertex passed over",
         polyline({}, {{{10, "1"}}, {{20, "9"}}, {{10, "2"}}}),
         {{point_line(2, 9, 0), point_line(1, 0, 0)}, {line_line(1, 2)}}},
        {"the later of two equal codes",
         polyline({}, {{{10, "5"}, {10, "0"}}, {{10, "1"}, {70, "16"}, {70, "0"}}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0)}, {line_line(1, 2)}}},
        // The last vertex ends at the LINE's code-0 group: it is not used and no closing line is drawn.
        {"no SEQEND",
         concat({polyline(flags("1"), {V1, V2, V3}, false), {{0, "LINE"}, {10, "5"}, {11, "6"}}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(5, 0, 0), point_line(6, 0, 0)},
          {line_line(1, 2), line_line(3, 4)}}},
        // Only the two words themselves continue or close the sequence: other
        // six-letter texts end it as any other entity does.
        {"VERTEZ ends the sequence",
         concat({polyline(flags("1"), {V1, V2, V3}, false), {{0, "VERTEZ"}}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0)}, {line_line(1, 2)}}},
        {"SEQENE ends the sequence without a closing line",
         concat({polyline(flags("1"), {V1, V2, V3}, false), {{0, "SEQENE"}}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0)}, {line_line(1, 2)}}},
        {"lower-case seqend ends the sequence without a closing line",
         concat({polyline(flags("1"), {V1, V2, V3}, false), {{0, "seqend"}}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0)}, {line_line(1, 2)}}},
        {"VERTEXX ends the sequence",
         concat({polyline({}, {V1, V2, V3}, false), {{0, "VERTEXX"}}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0)}, {line_line(1, 2)}}},
        {"SEQEN ends the sequence",
         concat({polyline(flags("1"), {V1, V2, V3}, false), {{0, "SEQEN"}}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0)}, {line_line(1, 2)}}},
        {"the entity after SEQEND is converted",
         concat({polyline(flags("1"), {V1, V2, V3}), {{8, "0"}, {0, "POINT"}, {10, "5"}}}),
         {{kPoints[0], kPoints[1], kPoints[2], point_line(5, 0, 0)}, kClosed}},
        {"two polylines",
         concat({polyline({}, {V1, V2}), polyline({}, {V3, V1})}),
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(1, 1, 0)}, {line_line(1, 2), line_line(2, 3)}}},
    };
    for (const Case& c : cases) {
        // The trace adds the case name to failures raised inside expect_geometry, whose own line
        // numbers are the same for all cases.
        SCOPED_TRACE(c.name);
        expect_geometry(convert(entities_only(c.body)), 0, c.expected);
    }
}

TEST(Polyline, MeshesAreNotConverted) {
    // The combined values show that the mesh test comes before the choice of path: 17 is 16 plus
    // the closed bit, 20 is 16 plus 4, and 22 is 16 plus 4 and 2. Without the 16 they would be a
    // closed line sequence and two curves.
    for (const char* value : {"16", "32", "64", "128", "17", "20", "22", "1024"}) {
        SCOPED_TRACE(value);
        // The LINE after the mesh shows that conversion picks up again. Its end points must be
        // points 1 and 2, which proves that no mesh vertex was stored before them.
        Groups body = concat(
            {polyline(flags(value), {concat({V1, flags("64")}), concat({V2, flags("64")}), concat({V3, flags("128")})}),
             {{0, "LINE"}, {10, "5"}, {11, "6"}}});
        RunResult r = convert(entities_only(body));
        expect_geometry(r, 0, {{point_line(5, 0, 0), point_line(6, 0, 0)}, {line_line(1, 2)}});
        // The three vertices are skipped one by one in the entity loop, yet a name is listed once,
        // in the order of first appearance. SEQEND is passed over without being listed.
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \nPOLYLINE (3D mesh), VERTEX\n\n");
    }
}

// Control points C1 (0,0,0), C2 (1,0,0), C3 (2,0,0); fitted vertices elsewhere.
Groups control(const char* x) { return {{10, x}, {20, "0"}, {30, "0"}, {70, "16"}}; }
// The y of 5 sets these apart from the control points, which lie at y 0; one that slipped into a
// curve would show up as an additional point.
Groups fitted(const char* x) { return {{10, x}, {20, "5"}, {30, "0"}, {70, "8"}}; }

TEST(Polyline, CurvePath) {
    const Lines three = {point_line(0, 0, 0), point_line(1, 0, 0), point_line(2, 0, 0)};
    // The fitted vertices stand between control points, so dropping them must not break the chain.
    // The list ends with a control point, which the closing repeat depends on: with a fitted
    // vertex last, flags 5 adds no repeat.
    const std::vector<Groups> frame = {control("0"), control("1"), fitted("7"), fitted("8"), fitted("9"), control("2")};
    struct Case {
        const char* name;
        Groups body;
        Geometry expected;
    };
    // Points are stored in file order here, unlike the line path, where the second vertex comes
    // first. In the case with two curves, x 0, 1 and 2 become points 1, 2 and 3, and the closed
    // curve with a single vertex is (3, 3). The LINE from x 1 to x 5 then finds point 2 again and
    // adds point 4, hence (2, 4).
    const std::vector<Case> cases = {
        {"spline-fit: the control points in file order", polyline(flags("4"), frame), {three, {}, {curve({1, 2, 3})}}},
        {"closed: the first point repeated", polyline(flags("5"), frame), {three, {}, {curve({1, 2, 3, 1})}}},
        {"curve-fit closed (3)", polyline(flags("3"), frame), {three, {}, {curve({1, 2, 3, 1})}}},
        {"both fit bits (6)", polyline(flags("6"), frame), {three, {}, {curve({1, 2, 3})}}},
        {"closed, last vertex before SEQEND not a control point: no repeat",
         polyline(flags("5"), {control("0"), control("1"), control("2"), fitted("3")}),
         {three, {}, {curve({1, 2, 3})}}},
        {"curve-fit without control points: an empty curve",
         polyline(flags("2"), {{{10, "0"}, {70, "0"}}, {{10, "1"}, {70, "1"}}}),
         {{}, {}, {curve({})}}},
        {"header followed by SEQEND: an empty curve", polyline(flags("4"), {}), {{}, {}, {curve({})}}},
        {"vertex flag 17 has the control bit",
         polyline(flags("4"), {control("0"), concat({control("1"), flags("17")})}),
         {{point_line(0, 0, 0), point_line(1, 0, 0)}, {}, {curve({1, 2})}}},
        // The curve path has no x-read marker: a control point without coordinates repeats the last position.
        {"control points carry coordinates over",
         polyline(flags("4"), {{{10, "1"}, {20, "2"}, {30, "3"}, {70, "16"}}, {{10, "4"}, {70, "16"}}, flags("16")}),
         {{point_line(1, 2, 3), point_line(4, 2, 3)}, {}, {curve({1, 2, 2})}}},
        {"control points that are earlier points",
         concat({{{0, "POINT"}, {10, "2"}}, polyline(flags("4"), {control("0"), control("2")})}),
         {{point_line(2, 0, 0), point_line(0, 0, 0)}, {}, {curve({2, 1})}}},
        {"two curves and a line after them",
         concat({polyline(flags("4"), {control("0"), control("1")}),
                 polyline(flags("5"), {control("2")}),
                 {{0, "LINE"}, {10, "1"}, {11, "5"}}}),
         {{three[0], three[1], three[2], point_line(5, 0, 0)}, {line_line(2, 4)}, {curve({1, 2}), curve({3, 3})}}},
        // The last vertex ends at the LINE's code-0 group: it is not chained.
        {"no SEQEND",
         concat({polyline(flags("5"), {control("0"), control("1"), control("2")}, false),
                 {{0, "LINE"}, {10, "5"}, {11, "6"}}}),
         {{point_line(0, 0, 0), point_line(1, 0, 0), point_line(5, 0, 0), point_line(6, 0, 0)},
          {line_line(3, 4)},
          {curve({1, 2})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_geometry(convert(entities_only(c.body)), 0, c.expected);
    }
}

// Layers 1 "0" (colour 7), 2 "RED" (colour 5). Everything a polyline stores
// takes the header's layer and colour; a vertex's own groups 8 and 62 do not count.
TEST(Polyline, AttributesOfTheHeader) {
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {62, "7"}, {0, "LAYER"}, {2, "RED"}, {62, "5"}};
    // Layer 1 and colour 6 differ from what the first two headers set, so a vertex group that took
    // effect would change the expected columns.
    const Groups own = {{8, "0"}, {62, "6"}};
    // Three ways to get a colour: the first header has its own group 62 and keeps 3 although RED
    // has 5, the second has just the layer and takes its 5, and the third names neither and gets
    // the default colour and layer of the helpers.
    const Groups entities =
        concat({polyline({{62, "3"}, {8, "RED"}, {70, "1"}}, {concat({V1, own}), concat({V2, own})}),
                polyline({{8, "RED"}, {70, "4"}}, {concat({control("5"), own})}),
                polyline({}, {concat({{{10, "7"}}, own}), {{10, "8"}}})});
    Geometry expected;
    // In the third polyline x 8 is stored before x 7, since the line path stores the newer vertex
    // first; so they are points 4 and 5.
    expected.points = {point_line(1, 0, 0, 3, 2), point_line(0, 0, 0, 3, 2), point_line(5, 0, 0, 5, 2),
                       point_line(8, 0, 0), point_line(7, 0, 0)};
    // The first polyline has two vertices and is closed, so its only edge is drawn twice: V2 to V1
    // as an ordinary line and again as the closing line. Equal lines are not merged, unlike equal
    // points.
    expected.lines = {line_line(1, 2, 3, 2), line_line(1, 2, 3, 2), line_line(4, 5)};
    expected.curves = {curve({3}, 5, 2)};
    expect_geometry(convert(drawing(layers, {}, entities)), 0, expected);
}

// Line path: the offset is added as each group is read, so a first vertex
// without group 30 has z 0.0. Curve path: the offsets are added when the
// point is stored, so the same vertex has z 0.0 plus the z offset. A later
// vertex without group 30 repeats the z of the one before on both paths.
TEST(Polyline, OffsetsInABlock) {
    // With the base point (10, 20, 5), the second vertex becomes (1, 0, 2) on both paths: 11 - 10,
    // the carried-over 20 - 20, and 7 - 5. The third repeats y and z and becomes (2, 0, 2). The
    // paths differ just in the first vertex, with z 0 for lines and 0 - 5 = -5 for the curve.
    const std::vector<Groups> vertices = {{{10, "10"}, {20, "20"}}, {{10, "11"}, {30, "7"}}, {{10, "12"}}};
    auto block = [](const char* name, const Groups& entities) {
        return concat({{{0, "BLOCK"}, {2, name}, {10, "10"}, {20, "20"}, {30, "5"}}, entities, {{0, "ENDBLK"}}});
    };
    std::vector<Groups> controls;
    // The control flag is the one thing added, so both blocks read the same coordinates and a
    // difference in the result comes from the path alone.
    for (const Groups& v : vertices) controls.push_back(concat({v, flags("16")}));
    Groups blocks = concat({block("LINES", polyline({}, vertices)), block("CURVE", polyline(flags("4"), controls))});
    RunResult r = convert(drawing({}, blocks, {}));
    // Blocks become parts in the order they are defined, so LINES is part 1 and CURVE part 2. The
    // second vertex leads the point list here, while the curve below keeps file order.
    expect_geometry(r, 1, {{point_line(1, 0, 2), point_line(0, 0, 0), point_line(2, 0, 2)}, kOpen});
    expect_geometry(r, 2, {{point_line(0, 0, -5), point_line(1, 0, 2), point_line(2, 0, 2)}, {}, {curve({1, 2, 3})}});
}

TEST(Polyline, CutOffByTheEndOfTheInput) {
    struct Case {
        const char* name;
        Groups body;
        Geometry expected;
    };
    // A header cut off before the next code-0 group leaves no curve at all, whereas a complete
    // header followed by SEQEND leaves an empty one. In the curve case the first control point is
    // complete because a VERTEX follows it; the second is lost, and with it the closing repeat
    // that flags 5 would give.
    const std::vector<Case> cases = {
        {"inside the header", {{0, "POLYLINE"}, {70, "4"}}, {{}, {}}},
        // What the sequence stored stays; the vertex cut off is not used.
        {"inside the line sequence",
         polyline(flags("1"), {V1, V2, V3}, false),
         {{point_line(1, 0, 0), point_line(0, 0, 0)}, {line_line(1, 2)}}},
        {"inside the curve sequence",
         polyline(flags("5"), {control("0"), control("1")}, false),
         {{point_line(0, 0, 0)}, {}, {curve({1})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The groups end with the body, with no ENDSEC or EOF group behind it, so the reader meets
        // the end of the input inside the polyline. The run must still end with status 0, which
        // expect_geometry checks.
        RunResult r = convert(dxf_from_groups(concat({{{0, "SECTION"}, {2, "ENTITIES"}}, c.body})));
        expect_geometry(r, 0, c.expected);
    }
}

TEST(Polyline, StatusTexts) {
    RunResult r = convert(entities_only(polyline({}, {V1, V2})));
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match just at the start of the string, so this is a prefix test;
    // whatever follows the last comma is left open.
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Polyline,sequence,Writing points,", 0), 0u) << r.err;
    r = convert(entities_only(polyline(flags("4"), {control("0")})));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Polyline,curve,Writing points,", 0), 0u) << r.err;
}

// Allocations: one for each new point, line, curve record and curve vertex,
// and one for the first skipped name.
TEST(Polyline, FailedStores) {
    struct Case {
        const char* name;
        Groups body;
        // Counted from 1 over the allocations listed above. That one request fails and later ones
        // succeed, so the cases can show what is still stored afterwards.
        long long fail_at;
        Geometry expected;
        // The name expected in the list of skipped types. It is "VERTEX" when the curve is given
        // up with vertices still to come, and empty when the sequence was read up to its SEQEND.
        std::string skipped;
    };
    // Appended to each polyline to show that the failure stays local: its two points and its line
    // must still be stored, numbered after whatever the polyline left.
    const Groups line = {{0, "LINE"}, {10, "5"}, {11, "6"}};
    // On the curve path the vertex record is requested before its point, and the two failures
    // differ. A failed record ends the curve: at 4 the chain stays {1} and C3 is skipped as an
    // unknown entity. A failed point drops that vertex alone: at 5 C2 is missing, C3 becomes point
    // 2 and the chain is {1, 2}. The closing repeat uses the first vertex that made it into the
    // chain, and there is none when the chain is empty.
    const std::vector<Case> cases = {
        // Points V2 (1), V1 (2), the line (3), V3 (4), the line (5): the sequence goes on.
        {"a line of the line path",
         concat({polyline({}, {V1, V2, V3}), line}),
         3,
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(1, 1, 0), point_line(5, 0, 0), point_line(6, 0, 0)},
          {line_line(3, 1), line_line(4, 5)}},
         ""},
        // The curve record (1): no curve; the vertices reach the entity loop, which skips them.
        {"the curve record",
         concat({polyline(flags("4"), {control("0"), control("1")}), line}),
         1,
         {{point_line(5, 0, 0), point_line(6, 0, 0)}, {line_line(1, 2)}},
         "VERTEX"},
        // Curve (1), C1 vertex (2) and point (3), C2 vertex (4) and point (5), C3 vertex (6) and point (7).
        {"a curve vertex: the curve keeps the chain so far",
         concat({polyline(flags("4"), {control("0"), control("1"), control("2")}), line}),
         4,
         {{point_line(0, 0, 0), point_line(5, 0, 0), point_line(6, 0, 0)}, {line_line(2, 3)}, {curve({1})}},
         "VERTEX"},
        {"the last curve vertex",
         concat({polyline(flags("4"), {control("0"), control("1"), control("2")}), line}),
         6,
         {{point_line(0, 0, 0), point_line(1, 0, 0), point_line(5, 0, 0), point_line(6, 0, 0)},
          {line_line(3, 4)},
          {curve({1, 2})}},
         ""},
        {"the closing repeat",
         concat({polyline(flags("5"), {control("0"), control("1")}), line}),
         6,
         {{point_line(0, 0, 0), point_line(1, 0, 0), point_line(5, 0, 0), point_line(6, 0, 0)},
          {line_line(3, 4)},
          {curve({1, 2})}},
         ""},
        // A vertex whose point could not be stored is left out: a 0 would end the curve.
        {"the point of a curve vertex",
         concat({polyline(flags("4"), {control("0"), control("1"), control("2")}), line}),
         5,
         {{point_line(0, 0, 0), point_line(2, 0, 0), point_line(5, 0, 0), point_line(6, 0, 0)},
          {line_line(3, 4)},
          {curve({1, 2})}},
         ""},
        {"the point of the first vertex of a closed curve",
         concat({polyline(flags("5"), {control("0"), control("1")}), line}),
         3,
         {{point_line(1, 0, 0), point_line(5, 0, 0), point_line(6, 0, 0)}, {line_line(2, 3)}, {curve({1, 1})}},
         ""},
        {"the point of the only vertex of a closed curve",
         concat({polyline(flags("5"), {control("0")}), line}),
         3,
         {{point_line(5, 0, 0), point_line(6, 0, 0)}, {line_line(1, 2)}, {curve({})}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.fail_alloc_at = c.fail_at;
        RunResult r = convert(entities_only(c.body), options);
        // This also requires status 0: a failed store is reported but does not fail the run.
        expect_geometry(r, 0, c.expected);
        EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos) << r.err;
        // The heading is printed even when nothing was skipped; the list under it is then an empty
        // line.
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \n" + c.skipped + "\n\n");
    }
}

}  // namespace
}  // namespace tarnex::test
