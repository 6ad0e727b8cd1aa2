// INSERT arrays with "--extended": one reference per cell, rows then columns,
// spaced along the insert's rotated axes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

const Groups kBlock = {{0, "BLOCK"}, {2, "DOOR"}, {0, "LINE"}, {11, "1"}, {0, "ENDBLK"}};

Groups array_insert(const char* name) {
    return {{0, "INSERT"}, {2, name}, {10, "1"}, {20, "2"},  {30, "3"}, {41, "2"},
            {50, "90"},    {70, "3"}, {71, "2"}, {44, "10"}, {45, "5"}};
}

// Rotation 90 with the x scale 2: the cells step 10 along y (columns) and 5
// along -x (rows), unscaled. Every reference has the insert's matrix.
TEST(InsertArray, TwoRowsOfThreeColumnsTurned90) {
    const Groups entities = concat({array_insert("DOOR"), {{0, "POINT"}, {10, "9"}}});
    RunResult r = convert_extended(drawing({}, kBlock, entities));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, 0, "POINTS"),
              (Lines{"**** POINTS     7", point_line(1, 2, 3), point_line(1, 12, 3), point_line(1, 22, 3),
                     point_line(-4, 2, 3), point_line(-4, 12, 3), point_line(-4, 22, 3), point_line(9, 0, 0)}));
    const Lines subpar = section(tx3, 0, "SUBPAR");
    ASSERT_EQ(subpar.size(), 13u);
    EXPECT_EQ(subpar[0], "**** SUBPAR     6");
    for (std::size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(
            subpar[1 + 2 * k],
            "    0.00000    2.00000    0.00000   -1.00000    0.00000    0.00000    0.00000    0.00000    1.00000");
        char line[64];
        std::snprintf(line, sizeof line, "   1 DOOR      131075 %7zu     257", k + 1);
        EXPECT_EQ(subpar[2 + 2 * k], line);
    }

    // Without the modifier the same INSERT is one reference at its insertion point.
    RunResult plain = convert(drawing({}, kBlock, entities));
    EXPECT_EQ(section(plain.files.at("IN.TX3"), 0, "SUBPAR")[0], "**** SUBPAR     1");
    EXPECT_EQ(section(plain.files.at("IN.TX3"), 0, "POINTS"),
              (Lines{"**** POINTS     2", point_line(1, 2, 3), point_line(9, 0, 0)}));
}

TEST(InsertArray, MissingBlockCountsAndFailedStore) {
    RunResult missing = convert_extended(drawing({}, kBlock, array_insert("NONE")));
    ASSERT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(section(missing.files.at("IN.TX3"), 0, "SUBPAR")[0], "**** SUBPAR     0");
    const std::string not_found = "\nERROR: insert not found\n";
    EXPECT_EQ(missing.err.find(not_found), missing.err.rfind(not_found));  // reported once
    EXPECT_NE(missing.err.find(not_found), std::string::npos);

    // Counts below 1 are 1.
    RunResult single = convert_extended(
        drawing({}, kBlock, {{0, "INSERT"}, {2, "DOOR"}, {70, "0"}, {71, "-2"}, {44, "10"}, {45, "10"}}));
    EXPECT_EQ(section(single.files.at("IN.TX3"), 0, "SUBPAR")[0], "**** SUBPAR     1");

    // Allocations: the block's name, then a point and a reference per cell;
    // the third cell's point is refused: two cells stay and the POINT after
    // the insert is converted.
    RunOptions options;
    options.fail_alloc_at = 6;
    RunResult failed =
        convert_extended(drawing({}, kBlock, concat({array_insert("DOOR"), {{0, "POINT"}, {10, "9"}}})), options);
    ASSERT_EQ(failed.status, 0) << failed.err;
    EXPECT_EQ(section(failed.files.at("IN.TX3"), 0, "SUBPAR")[0], "**** SUBPAR     2");
    EXPECT_EQ(section(failed.files.at("IN.TX3"), 0, "POINTS").back(), point_line(9, 0, 0));
    EXPECT_NE(failed.err.find("\nERROR: insuficient memory\n"), std::string::npos);
}

}  // namespace
}  // namespace tarnex::test
