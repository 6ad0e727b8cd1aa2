// Limits of the formats: values that do not fit their fields, very long
// lines, very many layers, blocks and points. Nothing wraps, nothing
// overflows, and the time stays near linear.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(Limits, ValuesBeyondTheirFieldsSaturate) {
    struct Case {
        const char* what;
        Groups entity;
        std::string point_line;  // the first POINTS entry
    };
    const Case cases[] = {
        // A code beyond 16 bits is an integer code that no converter reads.
        {"code 70000",
         {{0, "POINT"}, {70000, "5"}, {10, "1"}},
         "         1.000000E+00        0.000000E+00        0.000000E+00   1   1"},
        {"code -70000",
         {{0, "POINT"}, {-70000, "5"}, {10, "1"}},
         "         1.000000E+00        0.000000E+00        0.000000E+00   1   1"},
        // 99999999999 saturates to 2147483647, whose low 16 bits are -1: the
        // negated colour is then 1, a colour the entity did not give itself.
        {"colour beyond 32 bits",
         {{0, "POINT"}, {62, "99999999999"}, {10, "1"}},
         "         1.000000E+00        0.000000E+00        0.000000E+00   1   1"},
        // 65543 has the low 16 bits 7.
        {"colour beyond 16 bits",
         {{0, "POINT"}, {62, "65543"}, {10, "1"}},
         "         1.000000E+00        0.000000E+00        0.000000E+00   7   1"},
        {"real overflow",
         {{0, "POINT"}, {10, "1e999"}, {20, "-1e999"}},
         "                  INF                -INF        0.000000E+00   1   1"},
        {"real underflow",
         {{0, "POINT"}, {10, "1e-999"}, {20, "4.9e-324"}},
         "         0.000000E+00       4.940656E-324        0.000000E+00   1   1"},
        {"nan",
         {{0, "POINT"}, {10, "nan"}, {20, "2"}},
         "                  NAN        2.000000E+00        0.000000E+00   1   1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Groups body = c.entity;
        body.push_back({0, "ENDSEC"});
        RunResult r = convert(entities_only(body));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> points = section(r.files.at("IN.TX3"), 0, "POINTS");
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[1], c.point_line);
    }
}

TEST(Limits, AMegabyteLineIsCutAndTheNextLineIsTheNextGroup) {
    std::string huge(1 << 20, 'A');
    std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n999\n" + huge + "\n10\n3\n0\nENDSEC\n0\nEOF\n";
    RunResult r = convert(dxf);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> points = section(r.files.at("IN.TX3"), 0, "POINTS");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], "         3.000000E+00        0.000000E+00        0.000000E+00   1   1");
}

TEST(Limits, APartHoldsAtMost32767Points) {
    Groups body;
    for (int i = 0; i < 32770; ++i) body.insert(body.end(), {{0, "POINT"}, {10, std::to_string(i)}});
    body.insert(body.end(), {{0, "LINE"}, {10, "0"}, {11, "1"}});  // both ends exist: still stored
    body.push_back({0, "ENDSEC"});
    RunResult r = convert(entities_only(body));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, 0, "POINTS").front(), "**** POINTS 32767");
    EXPECT_EQ(section(tx3, 0, "LINES"),
              (std::vector<std::string>{"**** LINES      1", "          1         2   1   1 0"}));
    EXPECT_EQ(count(r.err, "\nERROR: part full: points\n"), 1u);
}

TEST(Limits, ManyLayersAreNumberedInLinearTimeAndCappedAt32767) {
    Groups layers;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        layers.insert(layers.end(), {{0, "LAYER"}, {2, std::string("L").append(std::to_string(i))}, {62, "3"}});
    Groups entities = {{0, "POINT"}, {8, "L32766"}, {10, "1"},  {0, "POINT"}, {8, "L40000"},
                       {10, "2"},    {0, "POINT"},  {8, "NEW"}, {10, "3"}};
    auto start = std::chrono::steady_clock::now();
    RunResult r = convert(drawing(layers, {}, entities));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(count(r.err, "\nERROR: too many layers: layer table full\n"), 1u);
    std::vector<std::string> points = section(r.files.at("IN.TX3"), 0, "POINTS");
    ASSERT_EQ(points.size(), 4u);
    // L32766 is the 32767th layer; layers past the cap and new names share the last number.
    EXPECT_EQ(points[1].substr(61), "   3 32767");
    EXPECT_EQ(points[2].substr(61), "   1 32767");
    EXPECT_EQ(points[3].substr(61), "   1 32767");
}

TEST(Limits, ManySkippedTypesAreReportedOnceEachInLinearTime) {
    Groups entities;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        entities.insert(entities.end(), {{0, std::string("T").append(std::to_string(i))}, {8, "0"}});
    entities.insert(entities.end(), {{0, "T0"}, {8, "0"}, {0, std::string("T").append(std::to_string(n - 1))}});
    auto start = std::chrono::steady_clock::now();
    RunResult r = convert(drawing({}, {}, entities));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0);
    EXPECT_LT(seconds, 10.0);
    const std::string report = "\n\nEntity types skipped: \nT0, T1, T2, ";
    ASSERT_EQ(r.out.compare(0, report.size(), report), 0) << r.out.substr(0, 80);
    EXPECT_EQ(count(r.out, ", T"), static_cast<std::size_t>(n - 1)) << "each type once";
    EXPECT_EQ(r.out.compare(r.out.size() - 9, 9, "T199999\n\n"), 0);
}

TEST(Limits, BlocksPastTheLastPartNumberAreRefused) {
    Groups blocks;
    const int n = 32770;
    for (int i = 0; i < n; ++i)
        blocks.insert(blocks.end(), {{0, "BLOCK"}, {2, std::string("B").append(std::to_string(i))}, {0, "ENDBLK"}});
    Groups entities = {{0, "INSERT"}, {2, "B32765"}, {0, "INSERT"}, {2, "B32766"}, {0, "ENDSEC"}};
    RunResult r = convert(drawing({}, blocks, entities));
    ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() - 500);
    EXPECT_EQ(count(r.err, "\nERROR: too many blocks: blocks after the 32766th are not converted\n"), 1u);
    // 32766 blocks and DATABASE make 32767 parts: the main file and 341 continuation files.
    EXPECT_TRUE(r.files.count("IN341.TX3"));
    EXPECT_FALSE(r.files.count("IN342.TX3"));
    // Part 32767 stands at position 31 of the 341st continuation file, empty parts after it.
    EXPECT_EQ(part_lines(r.files.at("IN341.TX3"), 30).front(), "Part name=\"B32765  \"");
    EXPECT_EQ(part_lines(r.files.at("IN341.TX3"), 31).front(), "Part name=\"        \"");
    // The last block that has a part is referenced as sub-part 31 of file 342; the next is not found.
    std::vector<std::string> subs = section(r.files.at("IN.TX3"), 0, "SUBPAR");
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[2], " 342 B32765   2031619       1     257");
    EXPECT_EQ(count(r.err, "\nERROR: insert not found\n"), 1u);
}

// A part full of the records the "--extended" converters store: each kind
// stops at 32,767, reported once, and the entity after the one that found the
// part full is still converted.
TEST(ExtendedLimits, APartFullOfTheNewRecords) {
    constexpr int kOver = 32770;
    Groups lwpolyline = {{0, "LWPOLYLINE"}};  // two points, a line between them again and again
    for (int i = 0; i < kOver; ++i) lwpolyline.insert(lwpolyline.end(), {{10, i % 2 ? "1" : "0"}, {20, "0"}});
    Groups polyface = {{0, "POLYLINE"}, {70, "64"}};  // three positions, one face many times
    for (const char* x : {"0", "1", "2"}) polyface.insert(polyface.end(), {{0, "VERTEX"}, {10, x}, {70, "192"}});
    for (int i = 0; i < kOver; ++i)
        polyface.insert(polyface.end(), {{0, "VERTEX"}, {70, "128"}, {71, "1"}, {72, "2"}, {73, "3"}});
    polyface.push_back({0, "SEQEND"});
    Groups splines;
    for (int i = 0; i < kOver; ++i) splines.insert(splines.end(), {{0, "SPLINE"}, {10, "0"}});
    const Groups insert = {{0, "INSERT"}, {2, "B"}, {70, "200"}, {71, "200"}, {44, "0"}, {45, "0"}};
    struct Case {
        const char* kind;
        const char* keyword;
        const char* header;
        Groups entities;
    };
    const std::vector<Case> cases = {
        {"lines", "LINES", "**** LINES%7d", lwpolyline},
        {"planes", "PLANES", "**** PLANES%6d", polyface},
        {"curves", "CURVES", "**** CURVES%6d", splines},
        {"subparts", "SUBPAR", "**** SUBPAR%6d", insert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Groups entities = concat({c.entities, {{0, "POINT"}, {10, "7"}}});
        RunResult r = convert_extended(drawing({}, {{0, "BLOCK"}, {2, "B"}, {0, "ENDBLK"}}, entities));
        ASSERT_EQ(r.status, 0) << r.err.substr(0, 500);
        EXPECT_EQ(count(r.err, std::string("\nERROR: part full: ") + c.kind + "\n"), 1u);
        const std::string& tx3 = r.files.at("IN.TX3");
        EXPECT_EQ(section(tx3, 0, c.keyword)[0], section_header(c.header, 32767));
        EXPECT_EQ(section(tx3, 0, "POINTS").back(), point_line(7, 0, 0));
    }
}

}  // namespace
}  // namespace tarnex::test
