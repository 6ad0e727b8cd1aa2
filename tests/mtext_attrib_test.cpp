// MTEXT and ATTRIB with "--extended" and a symbol file: MTEXT's format codes,
// the placing of its lines, and visible and invisible attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/text_layout.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

RunResult with_symbols(const Groups& entities, RunOptions options = {}) {
    return convert_extended(entities_only(entities), options, {"-s", "FONT"});
}

// The names of the character references of the part "DATABASE", in order.
std::string characters(const RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    const Lines subpar = section(r.files.at("IN.TX3"), 0, "SUBPAR");
    std::string names;
    for (std::size_t i = 2; i < subpar.size(); i += 2) names += subpar[i].substr(5, 1);
    return names;
}

Lines points(const RunResult& r) { return section(r.files.at("IN.TX3"), 0, "POINTS"); }

TEST(MText, FormatCodes) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"AB", {"AB"}},
        {"A\\PB\\P", {"A", "B", ""}},
        {"A\\~B", {"A B"}},
        {"\\\\\\{\\}", {"\\{}"}},
        {"{A{B}}", {"AB"}},
        {"\\LA\\lB\\OC\\oD\\KE\\kF", {"ABCDEF"}},
        {"\\A1;\\fArial|b1|i0;X\\FSimplex;\\H2.5x;\\W0.8;\\Q15;\\T1.1;\\C1;\\c255;Y", {"XY"}},
        {"1\\S1^2; 2\\S3/4; 3\\S5#6;", {"11/2 23/4 35/6"}},
        {"\\H2.5", {""}},  // an argument without its ";" runs to the end
        {"\\pxqc;A\\pi-1,l1,t2;B", {"AB"}},
        {"\\U+0041\\N", {"\\U+0041\\N"}},
        {"A\\", {"A\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mtext_lines(c.text), c.lines);
    }
}

// "AB" of height 10 at (100, 200): two cells of 10, one line of 10. The
// attachment point places the line's top, middle or bottom and its left,
// centre or right there; the first character stands at its baseline's left.
TEST(MText, AttachmentPoints) {
    const double x[3] = {100, 90, 80}, y[3] = {190, 195, 200};
    for (int attachment = 1; attachment <= 9; ++attachment) {
        SCOPED_TRACE(attachment);
        const int row = (attachment - 1) / 3, column = (attachment - 1) % 3;
        RunResult r = with_symbols(
            {{0, "MTEXT"}, {10, "100"}, {20, "200"}, {40, "10"}, {71, std::to_string(attachment)}, {1, "AB"}});
        EXPECT_EQ(characters(r), "AB");
        EXPECT_EQ(points(r), (Lines{"**** POINTS     2", point_line(x[column], y[row], 0),
                                    point_line(x[column] + 10, y[row], 0)}));
    }
}

// Groups 3 in order, then 1. Height 3 and spacing factor 2: lines 10 apart;
// bottom left (7): the last baseline at the insertion point. The direction
// (1, 0) wins over the rotation 90.
TEST(MText, LinesTextAndDirection) {
    RunResult r = with_symbols({{0, "MTEXT"},
                                {3, "A\\"},
                                {1, "C"},
                                {3, "PB"},
                                {40, "3"},
                                {44, "2"},
                                {71, "7"},
                                {50, "90"},
                                {11, "1"},
                                {21, "0"},
                                {31, "0"}});
    EXPECT_EQ(characters(r), "ABC");
    EXPECT_EQ(points(r), (Lines{"**** POINTS     3", point_line(0, 10, 0), point_line(0, 0, 0), point_line(3, 0, 0)}));
    const Lines subpar = section(r.files.at("IN.TX3"), 0, "SUBPAR");
    EXPECT_EQ(subpar[1],
              "    0.03000    0.00000    0.00000   -0.00000    0.03000    0.00000    0.00000    0.00000    0.03000");
    EXPECT_EQ(status_after(r.err, "Entities section").rfind("Part,MText,Writing points,", 0), 0u) << r.err;
}

// The text is the whole of every group 3 and of group 1: pieces of up to 250
// characters, a blank at a piece's end or start keeping its cell.
TEST(MText, WholeValuesOfGroupsThreeAndOne) {
    const std::string a250(250, 'A');
    RunResult r = with_symbols({{0, "MTEXT"}, {40, "1"}, {3, a250}, {3, "BC "}, {1, " D"}});
    EXPECT_EQ(characters(r), a250 + "BCD");
    const Lines p = points(r);
    ASSERT_EQ(p.size(), 254u);
    EXPECT_EQ(p[250], point_line(249, -1, 0));
    EXPECT_EQ(p[253], point_line(254, -1, 0)) << "D in the fifth cell after the A's";
}

TEST(MText, SkippedWithoutTheModifierOrASymbolFile) {
    const std::string dxf = entities_only({{0, "MTEXT"}, {1, "AB"}, {0, "ATTRIB"}, {1, "CD"}});
    for (const RunResult& r : {convert_with(dxf, {"-s", "FONT"}), convert_with(dxf, {"--extended"})}) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(points(r), Lines{"**** POINTS     0"});
        EXPECT_EQ(r.out, "\n\nEntity types skipped: \nMTEXT, ATTRIB\n\n");
    }
}

// Allocations: a point and a reference per character; the third, B's point,
// is refused. A failed store ends the entity; the entity after it is converted.
TEST(MText, FailedStore) {
    RunOptions options;
    options.fail_alloc_at = 3;
    RunResult r = with_symbols({{0, "MTEXT"}, {40, "10"}, {1, "AB\\PC"}, {0, "POINT"}, {10, "7"}}, options);
    EXPECT_EQ(characters(r), "A");
    EXPECT_EQ(points(r), (Lines{"**** POINTS     2", point_line(0, -10, 0), point_line(7, 0, 0)}));
    EXPECT_NE(r.err.find("\nERROR: insuficient memory\n"), std::string::npos);
}

// The attributes after an INSERT: a visible one is placed as a TEXT of the
// same groups, an invisible one (flag 1) draws nothing, ATTDEF stays skipped.
TEST(Attrib, VisibleAndInvisible) {
    const Groups groups = {{8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "5"}, {41, "2"}, {50, "30"}, {1, "Ab1"}};
    const Groups blocks = {{0, "BLOCK"}, {2, "B"}, {0, "ATTDEF"}, {2, "TAG"}, {0, "ENDBLK"}};
    const Groups insert = {{0, "INSERT"}, {66, "1"}, {2, "B"}, {10, "4"}};
    RunResult attrib = convert_extended(drawing({}, blocks,
                                                concat({insert,
                                                        {{0, "ATTRIB"}, {2, "TAG"}, {70, "0"}},
                                                        groups,
                                                        {{0, "ATTRIB"}, {70, "9"}, {1, "XY"}},
                                                        {{0, "SEQEND"}}})),
                                        {}, {"-s", "FONT"});
    RunResult text = convert_with(drawing({}, blocks, concat({insert, {{0, "TEXT"}}, groups})), {"-s", "FONT"});
    ASSERT_EQ(attrib.status, 0) << attrib.err;
    for (const char* keyword : {"POINTS", "SUBPAR"})
        EXPECT_EQ(section(attrib.files.at("IN.TX3"), 0, keyword), section(text.files.at("IN.TX3"), 0, keyword));
    EXPECT_EQ(section(attrib.files.at("IN.TX3"), 0, "SUBPAR")[0], "**** SUBPAR     4");  // the block and A, b, 1
    EXPECT_EQ(attrib.out, "\n\nEntity types skipped: \nATTDEF\n\n");
    EXPECT_NE(status_after(attrib.err, "Entities section").find("Insert,B,Attribs,"), std::string::npos) << attrib.err;
}

}  // namespace
}  // namespace tarnex::test
