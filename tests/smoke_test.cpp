// A first whole conversion: one line in the ENTITIES section.
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// Runs one LINE from drawing text to the written sections. The end's y and both z values never
// occur in the input and come out as zero, and the line record names its ends by their numbers in
// POINTS, counted from 1.
TEST(Smoke, OneLineBecomesTwoPointsAndALine) {
    RunResult r = convert(entities_only({{0, "LINE"}, {8, "0"}, {10, "1.5"}, {20, "-2"}, {11, "3"}, {0, "ENDSEC"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& tx3 = r.files.at("IN.TX3");
    EXPECT_EQ(section(tx3, 0, "POINTS"),
              (std::vector<std::string>{"**** POINTS     2",
                                        "         1.500000E+00       -2.000000E+00        0.000000E+00   1   1",
                                        "         3.000000E+00        0.000000E+00        0.000000E+00   1   1"}));
    EXPECT_EQ(section(tx3, 0, "LINES"),
              (std::vector<std::string>{"**** LINES      1", "          1         2   1   1 0"}));
    EXPECT_EQ(tx3_lines(tx3).size(), 13u + 95u * 2u);
}

}  // namespace
}  // namespace tarnex::test
