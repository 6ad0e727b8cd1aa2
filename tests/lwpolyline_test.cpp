// LWPOLYLINE with "--extended": straight segments as the polyline line path
// stores them, bulged segments as arcs, closing segments, the entity's plane,
// elevation and block offsets, and failed stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// An LWPOLYLINE of vertices (x, y, bulge) after its own groups.
struct V {
    const char* x;
    const char* y;
    const char* bulge = nullptr;
};
Groups lwpolyline(const Groups& own, const std::vector<V>& vertices) {
    Groups all = concat({{{0, "LWPOLYLINE"}, {90, std::to_string(vertices.size())}}, own});
    for (const V& v : vertices) {
        all.insert(all.end(), {{10, v.x}, {20, v.y}});
        if (v.bulge) all.push_back({42, v.bulge});
    }
    return all;
}

struct Expected {
    Lines points, lines, circles;
};

void expect_part(const RunResult& r, int part, const Expected& e) {
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, part, "POINTS"), with_header("**** POINTS%6d", e.points));
    EXPECT_EQ(section(tx3, part, "LINES"), with_header("**** LINES%7d", e.lines));
    EXPECT_EQ(section(tx3, part, "CIRCLE"), with_header("**** CIRCLE%6d", e.circles));
}

TEST(LwPolyline, SegmentsLinesAndArcs) {
    struct Case {
        const char* name;
        Groups body;
        Expected expected;
    };
    const std::vector<Case> cases = {
        // As the polyline line path: (V2, V1), (V3, V2), and closed (V3, V1).
        {"open, straight",
         lwpolyline({}, {{"0", "0"}, {"1", "0"}, {"1", "1"}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(1, 1, 0)}, {line_line(1, 2), line_line(3, 1)}, {}}},
        {"closed, straight",
         lwpolyline({{70, "1"}}, {{"0", "0"}, {"1", "0"}, {"1", "1"}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(1, 1, 0)},
          {line_line(1, 2), line_line(3, 1), line_line(3, 2)},
          {}}},
        // Bulge 1 from (0,0) to (2,0) runs counter-clockwise about (1,0):
        // centre, start (0,0), end (2,0). Bulge -1 from (2,0) to (4,0) runs
        // clockwise, so it is stored from (4,0) to (2,0).
        {"half circles, bulge 1 and -1",
         lwpolyline({}, {{"0", "0", "1"}, {"2", "0", "-1"}, {"4", "0"}}),
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(2, 0, 0), point_line(3, 0, 0), point_line(4, 0, 0)},
          {},
          {circle_line(1, 2, 3, 3, 2), circle_line(4, 5, 3, 3, 5)}}},
        // Quarter circles about (10,10) and (11,11).
        {"quarter circles, bulge 0.41421356 and -0.41421356",
         lwpolyline({}, {{"11", "10", "0.41421356"}, {"10", "11"}, {"11", "10", "-0.41421356"}, {"10", "11"}}),
         {{point_line(10, 10, 0), point_line(11, 10, 0), point_line(10, 11, 0), point_line(11, 11, 0)},
          {line_line(2, 3)},
          {circle_line(1, 2, 3, 3, 2), circle_line(4, 3, 2, 2, 3)}}},
        // The closing segment takes the last vertex's bulge: (2,0) back to (0,0) about (1,0).
        {"closed, the closing segment bulges",
         lwpolyline({{70, "1"}}, {{"0", "0"}, {"2", "0", "1"}}),
         {{point_line(2, 0, 0), point_line(0, 0, 0), point_line(1, 0, 0)},
          {line_line(1, 2)},
          {circle_line(3, 1, 2, 2, 1)}}},
        {"a single vertex is a point", lwpolyline({{70, "1"}}, {{"3", "4", "1"}}), {{point_line(3, 4, 0)}, {}, {}}},
        {"no vertex: nothing", lwpolyline({{70, "1"}}, {}), {{}, {}, {}}},
        // Widths and the vertex count have no effect; a segment of no length is a line whatever its bulge.
        {"widths ignored, a bulged segment of no length",
         lwpolyline({{40, "2"}, {41, "3"}, {43, "1"}}, {{"5", "5", "1"}, {"5", "5"}}),
         {{point_line(5, 5, 0)}, {line_line(1, 1)}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_part(convert_extended(entities_only(c.body)), 0, c.expected);
    }
}

// Extrusion (0, 0, -1) turns the plane half a turn about its y axis: (x, y, z)
// becomes (-x, y, -z); the elevation 5 is the z of every vertex in the plane;
// the block's base point (10, 20, 30) is subtracted after the turn.
TEST(LwPolyline, PlaneElevationAndBlockOffsets) {
    const Groups entity =
        lwpolyline({{38, "5"}, {210, "0"}, {220, "0"}, {230, "-1"}}, {{"1", "2"}, {"2", "3", "1"}, {"4", "3"}});
    const Groups blocks =
        concat({{{0, "BLOCK"}, {2, "B"}, {10, "10"}, {20, "20"}, {30, "30"}}, entity, {{0, "ENDBLK"}}});
    RunResult r = convert_extended(drawing({}, blocks, {}));
    expect_part(
        r, 1,
        {{point_line(-12, -17, -35), point_line(-11, -18, -35), point_line(-13, -17, -35), point_line(-14, -17, -35)},
         {line_line(1, 2)},
         {circle_line(3, 1, 4, 4, 1)}});
}

TEST(LwPolyline, LayerColourStatusAndTheEntityAfter) {
    const Groups layers = {{0, "LAYER"}, {2, "0"}, {62, "7"}, {0, "LAYER"}, {2, "RED"}, {62, "5"}};
    RunResult r = convert_extended(drawing(
        layers, {}, concat({lwpolyline({{8, "RED"}}, {{"0", "0", "1"}, {"2", "0"}}), {{0, "POINT"}, {10, "7"}}})));
    expect_part(r, 0,
                {{point_line(1, 0, 0, 5, 2), point_line(0, 0, 0, 5, 2), point_line(2, 0, 0, 5, 2), point_line(7, 0, 0)},
                 {},
                 {circle_line(1, 2, 3, 3, 2, 5, 2)}});
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,LwPolyline,Point,Writing points,", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \n\n\n");
}

TEST(LwPolyline, WithoutTheModifierItIsSkipped) {
    RunResult r = convert(entities_only(lwpolyline({}, {{"0", "0"}, {"1", "0"}})));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "POINTS"), Lines{"**** POINTS     0"});
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \nLWPOLYLINE\n\n");
}

// Allocations: one per new point, line and circle. A failed store ends the
// entity; what it stored stays and the entity after it is converted.
TEST(LwPolyline, FailedStores) {
    const Groups body = concat({lwpolyline({}, {{"0", "0", "1"}, {"2", "0"}, {"3", "0"}}), {{0, "POINT"}, {10, "9"}}});
    struct Case {
        const char* name;
        long long fail_at;
        Expected expected;
    };
    const std::vector<Case> cases = {
        // Centre (1), start (2), end (3), circle (4), then the line's new end (5).
        {"the centre", 1, {{point_line(9, 0, 0)}, {}, {}}},
        {"the circle",
         4,
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(2, 0, 0), point_line(9, 0, 0)}, {}, {}}},
        {"the line",
         6,
         {{point_line(1, 0, 0), point_line(0, 0, 0), point_line(2, 0, 0), point_line(3, 0, 0), point_line(9, 0, 0)},
          {},
          {circle_line(1, 2, 3, 3, 2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.fail_alloc_at = c.fail_at;
        RunResult r = convert_extended(entities_only(body), options);
        expect_part(r, 0, c.expected);
        EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tarnex::test
