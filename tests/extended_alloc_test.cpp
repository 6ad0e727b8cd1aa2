// Every allocation of a conversion with "--extended" refused in turn: the run
// still ends with status 0, reports the missing memory and writes TX3 files
// that pass the checker (no face left without its end, no curve vertex 0).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/tx3_check.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

// Converts one drawing again and again, refusing allocation n and counting n up from 1, until a
// run no longer reports missing memory. The drawing holds the same list of entities twice, once in
// block B and once in the entities section, so the refusals fall on a block as well as on the main
// part. The output of each run that reported a refusal goes to the checker, so the test needs no
// expected text.
Groups every_new_type() {
    return {
        {0, "LWPOLYLINE"}, {70, "1"},     {10, "0"},     {20, "0"},       {42, "1"},     {10, "2"},
        {20, "0"},         {10, "2"},     {20, "2"},     {0, "POLYLINE"}, {70, "1"},     {0, "VERTEX"},
        {10, "5"},         {42, "-0.5"},  {0, "VERTEX"}, {10, "6"},       {20, "1"},     {0, "SEQEND"},
        {0, "POLYLINE"},   {70, "64"},    {0, "VERTEX"}, {10, "0"},       {70, "192"},   {0, "VERTEX"},
        {10, "1"},         {70, "192"},   {0, "VERTEX"}, {20, "1"},       {70, "192"},   {0, "VERTEX"},
        {70, "128"},       {71, "1"},     {72, "2"},     {73, "3"},       {0, "SEQEND"}, {0, "POLYLINE"},
        {70, "49"},        {71, "2"},     {72, "2"},     {0, "VERTEX"},   {10, "0"},     {0, "VERTEX"},
        {10, "1"},         {0, "VERTEX"}, {10, "2"},     {0, "VERTEX"},   {10, "3"},     {20, "3"},
        {0, "SEQEND"},     {0, "SOLID"},  {10, "0"},     {11, "1"},       {12, "0"},     {22, "1"},
        {13, "1"},         {23, "1"},     {0, "TRACE"},  {10, "3"},       {11, "4"},     {12, "3"},
        {22, "1"},         {13, "3"},     {23, "1"},     {0, "3DLINE"},   {10, "9"},     {11, "8"},
        {0, "SPLINE"},     {70, "1"},     {10, "0"},     {10, "4"},       {20, "4"},     {10, "7"},
        {0, "ELLIPSE"},    {10, "1"},     {11, "2"},     {40, "0.5"},     {41, "0"},     {42, "0.5"},
        {0, "ELLIPSE"},    {10, "1"},     {11, "2"},     {40, "1"},       {41, "0"},     {42, "1"},
        {0, "LEADER"},     {10, "0"},     {10, "3"},     {20, "3"},       {10, "4"},     {0, "MTEXT"},
        {40, "2"},         {71, "5"},     {1, "A\\PBC"}, {0, "INSERT"},   {66, "1"},     {2, "B"},
        {70, "2"},         {71, "2"},     {44, "1"},     {45, "1"},       {0, "ATTRIB"}, {1, "X1"},
        {0, "SEQEND"},
    };
}

TEST(ExtendedAllocations, EveryRefusalLeavesAValidOutput) {
    const Groups blocks = concat({{{0, "BLOCK"}, {2, "B"}, {10, "1"}, {20, "1"}}, every_new_type(), {{0, "ENDBLK"}}});
    const std::string dxf = drawing({}, blocks, every_new_type());
    int refused = 0;
    // The options are new in each pass, so a run has one refusal position. SCOPED_TRACE names that
    // n when an assertion ends the test.
    for (long long n = 1; n < 5000; ++n) {
        SCOPED_TRACE(n);
        RunOptions options;
        options.fail_alloc_at = n;
        RunResult r = convert_extended(dxf, options, {"-s", "FONT"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The search text must match the program's message letter for letter, its spelling
        // included; otherwise the loop stops at n = 1.
        if (r.err.find("ERROR: insuficient memory") == std::string::npos) break;  // past the last allocation
        ++refused;
        const std::vector<tx3check::Fault> faults = tx3check::check_files({"IN.TX3"}, {r.files.at("IN.TX3")});
        ASSERT_TRUE(faults.empty()) << tx3check::format_fault(faults[0]);
    }
    // Guards against a loop that stopped early: without this floor, a changed message would let
    // the test pass with no output checked.
    EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace tarnex::test
