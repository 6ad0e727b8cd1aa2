// A part full of the records the "--extended" converters store: each kind
// stops at 32,767, reported once, and the entity after the one that found the
// part full is still converted.
#include <gtest/gtest.h>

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
