// POLYLINE with "--extended": 2D polylines with bulges, elevation and plane;
// polyface meshes and polygon meshes as faces.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

Groups polyline(const Groups& header, const std::vector<Groups>& vertices) {
    Groups all = concat({{{0, "POLYLINE"}, {66, "1"}, {10, "0"}, {20, "0"}}, header});
    for (const Groups& v : vertices) {
        all.push_back({0, "VERTEX"});
        all.insert(all.end(), v.begin(), v.end());
    }
    all.push_back({0, "SEQEND"});
    return all;
}

// The TX3 part without its header line.
Lines body_of(const RunResult& r, int part) {
    EXPECT_EQ(r.status, 0) << r.err;
    Lines lines = part_lines(r.files.at("IN.TX3"), part);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// A 2D polyline is stored as the LWPOLYLINE of the same vertices, bulges,
// elevation and plane; a 3D polyline (flag 8) still ignores bulges.
TEST(PolylineExtended, TwoDimensionalPolylinesTakeBulgesElevationAndPlane) {
    const Groups plane = {{210, "0"}, {220, "0"}, {230, "-1"}};
    const Groups poly =
        polyline(concat({{{70, "1"}, {30, "5"}}, plane}), {{{10, "0"}, {20, "0"}, {42, "1"}},
                                                           {{10, "2"}, {20, "0"}, {30, "9"}},
                                                           {{10, "2"}, {20, "2"}, {42, "-0.41421356"}}});
    const Groups lw =
        concat({{{0, "LWPOLYLINE"}, {70, "1"}, {38, "5"}},
                plane,
                {{10, "0"}, {20, "0"}, {42, "1"}, {10, "2"}, {20, "0"}, {10, "2"}, {20, "2"}, {42, "-0.41421356"}}});
    RunResult from_polyline = convert_extended(entities_only(poly));
    EXPECT_EQ(body_of(from_polyline, 0), body_of(convert_extended(entities_only(lw)), 0));
    // (0,0) to (2,0) about (1,0), turned: centre (-1,0,-5), start (0,0,-5), end (-2,0,-5).
    EXPECT_EQ(section(from_polyline.files.at("IN.TX3"), 0, "POINTS")[1], point_line(-1, 0, -5));
    EXPECT_EQ(section(from_polyline.files.at("IN.TX3"), 0, "CIRCLE")[1], circle_line(1, 2, 3, 3, 2));
    EXPECT_EQ(section(from_polyline.files.at("IN.TX3"), 0, "LINES"), (Lines{"**** LINES      1", line_line(4, 3)}));

    RunResult three_d = convert_extended(entities_only(
        polyline({{70, "8"}}, {{{10, "0"}, {20, "0"}, {30, "1"}, {42, "1"}}, {{10, "2"}, {20, "0"}, {30, "1"}}})));
    EXPECT_EQ(body_of(three_d, 0),
              body_of(convert(entities_only(polyline({{70, "8"}}, {{{10, "0"}, {20, "0"}, {30, "1"}, {42, "1"}},
                                                                   {{10, "2"}, {20, "0"}, {30, "1"}}}))),
                      0));
    EXPECT_EQ(section(three_d.files.at("IN.TX3"), 0, "CIRCLE"), Lines{"**** CIRCLE     0"});
}

// A cube: 8 positions and 6 four-cornered faces sharing them, the sign of a
// corner number only marking an edge. A record of three corners is a
// triangle; one naming a position never read is no face.
TEST(PolylineExtended, PolyfaceCube) {
    const char* position[8][3] = {{"0", "0", "0"}, {"1", "0", "0"}, {"1", "1", "0"}, {"0", "1", "0"},
                                  {"0", "0", "1"}, {"1", "0", "1"}, {"1", "1", "1"}, {"0", "1", "1"}};
    std::vector<Groups> vertices;
    for (auto& p : position) vertices.push_back({{10, p[0]}, {20, p[1]}, {30, p[2]}, {70, "192"}});
    const std::vector<std::vector<const char*>> faces = {
        {"1", "2", "3", "4"}, {"5", "6", "7", "8"},  {"1", "-2", "6", "5"}, {"2", "3", "7", "-6"},
        {"3", "4", "8", "7"}, {"-4", "1", "5", "8"}, {"1", "2", "7"},       {"1", "2", "9", "3"},
    };
    for (const auto& f : faces) {
        Groups v = {{10, "0"}, {20, "0"}, {30, "0"}, {70, "128"}};
        for (std::size_t k = 0; k < f.size(); ++k) v.push_back({static_cast<int>(71 + k), f[k]});
        vertices.push_back(v);
    }
    RunResult r = convert_extended(
        entities_only(concat({polyline({{70, "64"}, {71, "8"}, {72, "7"}}, vertices), {{0, "POINT"}, {10, "5"}}})));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    Lines points;
    for (auto& p : position) points.push_back(point_line(std::stod(p[0]), std::stod(p[1]), std::stod(p[2])));
    points.push_back(point_line(5, 0, 0));
    EXPECT_EQ(section(tx3, 0, "POINTS"), with_header("**** POINTS%6d", points));
    Lines planes = {"**** PLANES     7"};
    for (const auto& f :
         {std::vector<int>{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}}) {
        planes.insert(planes.end(), {face_line(), pair_line(f[0], f[1]), pair_line(f[2], f[3]), pair_line(0, 0)});
    }
    planes.insert(planes.end(), {face_line(), pair_line(1, 2), pair_line(7, 0)});
    EXPECT_EQ(section(tx3, 0, "PLANES"), planes);
    EXPECT_EQ(r.out, "\n\nEntity types skipped: \n\n\n");
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,Polyline,Mesh,Point,Writing points,", 0), 0u)
        << r.err;
}

// A 3 x 4 polygon mesh, vertex (i, j) at (j, i, i * j) in row order, open and
// closed in M (flag 1) and in N (flag 32): one four-cornered face per cell,
// rows then columns, corners (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j).
TEST(PolylineExtended, PolygonMesh) {
    std::vector<Groups> vertices;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            vertices.push_back(
                {{10, std::to_string(j)}, {20, std::to_string(i)}, {30, std::to_string(i * j)}, {70, "64"}});
    using Cell = std::vector<int>;  // vertex indices i * 4 + j
    const std::vector<Cell> open = {{0, 1, 5, 4}, {1, 2, 6, 5},  {2, 3, 7, 6},
                                    {4, 5, 9, 8}, {5, 6, 10, 9}, {6, 7, 11, 10}};
    const std::vector<Cell> closed_n = {{0, 1, 5, 4}, {1, 2, 6, 5},  {2, 3, 7, 6},   {3, 0, 4, 7},
                                        {4, 5, 9, 8}, {5, 6, 10, 9}, {6, 7, 11, 10}, {7, 4, 8, 11}};
    const std::vector<Cell> closed_m = {{0, 1, 5, 4},   {1, 2, 6, 5}, {2, 3, 7, 6},  {4, 5, 9, 8},  {5, 6, 10, 9},
                                        {6, 7, 11, 10}, {8, 9, 1, 0}, {9, 10, 2, 1}, {10, 11, 3, 2}};
    std::vector<Cell> both = closed_n;
    for (const Cell& c : std::vector<Cell>{{8, 9, 1, 0}, {9, 10, 2, 1}, {10, 11, 3, 2}, {11, 8, 0, 3}})
        both.push_back(c);
    struct Case {
        const char* flags;
        std::vector<Cell> cells;
    };
    for (const Case& c : std::vector<Case>{{"16", open}, {"48", closed_n}, {"17", closed_m}, {"49", both}}) {
        SCOPED_TRACE(c.flags);
        RunResult r = convert_extended(entities_only(polyline({{70, c.flags}, {71, "3"}, {72, "4"}}, vertices)));
        ASSERT_EQ(r.status, 0) << r.err;
        // Points are numbered as the cells first use them.
        std::map<int, int> number;
        Lines points, planes = {section_header("**** PLANES%6d", c.cells.size())};
        for (const Cell& cell : c.cells) {
            int p[4];
            for (std::size_t k = 0; k < 4; ++k) {
                auto [it, fresh] = number.emplace(cell[k], static_cast<int>(number.size()) + 1);
                if (fresh) points.push_back(point_line(cell[k] % 4, cell[k] / 4, (cell[k] / 4) * (cell[k] % 4)));
                p[k] = it->second;
            }
            planes.insert(planes.end(), {face_line(), pair_line(p[0], p[1]), pair_line(p[2], p[3]), pair_line(0, 0)});
        }
        const std::string& tx3 = r.files.at("IN.TX3");
        EXPECT_EQ(section(tx3, 0, "POINTS"), with_header("**** POINTS%6d", points));
        EXPECT_EQ(section(tx3, 0, "PLANES"), planes);
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \n\n\n");
    }
}

TEST(PolylineExtended, MeshEdgeCases) {
    const std::vector<Groups> four = {
        {{10, "0"}, {70, "64"}}, {{10, "1"}, {70, "64"}}, {{10, "2"}, {70, "64"}}, {{10, "3"}, {70, "64"}}};
    struct Case {
        const char* name;
        Groups header;
        std::size_t faces;
    };
    const std::vector<Case> cases = {
        {"2 x 2", {{70, "16"}, {71, "2"}, {72, "2"}}, 1},
        {"a single row has no cells", {{70, "49"}, {71, "1"}, {72, "4"}}, 0},
        {"fewer vertices than M x N: the cells that have them", {{70, "16"}, {71, "3"}, {72, "2"}}, 1},
        {"no counts", {{70, "16"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = convert_extended(entities_only(concat({polyline(c.header, four), {{0, "POINT"}, {10, "9"}}})));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "PLANES")[0], section_header("**** PLANES%6d", c.faces));
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "POINTS").back(), point_line(9, 0, 0));
    }
}

// Allocations: one per new point and one per pair. A failed face leaves no
// pair of it; the mesh goes on with the next face.
TEST(PolylineExtended, FailedStores) {
    const std::vector<Groups> vertices = {{{10, "0"}, {70, "192"}},
                                          {{10, "1"}, {70, "192"}},
                                          {{10, "2"}, {70, "192"}},
                                          {{70, "128"}, {71, "1"}, {72, "2"}, {73, "3"}},
                                          {{70, "128"}, {71, "3"}, {72, "2"}, {73, "1"}}};
    const Groups body = concat({polyline({{70, "64"}}, vertices), {{0, "POINT"}, {10, "9"}}});
    // Points 1-3, the first face's pairs (4, 5), the second face's pairs (6, 7).
    struct Case {
        long long fail_at;
        Lines planes;
    };
    const std::vector<Case> cases = {
        // Point (1,0,0) refused: the first face is lost, the second numbers (2,0,0) 2 and (1,0,0) 3.
        {2, {"**** PLANES     1", face_line(), pair_line(2, 3), pair_line(1, 0)}},
        {5, {"**** PLANES     1", face_line(), pair_line(3, 2), pair_line(1, 0)}},
        {6, {"**** PLANES     1", face_line(), pair_line(1, 2), pair_line(3, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        RunOptions options;
        options.fail_alloc_at = c.fail_at;
        RunResult r = convert_extended(entities_only(body), options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos);
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "PLANES"), c.planes);
        EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "POINTS").back(), point_line(9, 0, 0));
    }
}

}  // namespace
}  // namespace tarnex::test
