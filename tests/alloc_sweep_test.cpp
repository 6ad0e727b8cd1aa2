// The allocation sweep: a drawing that uses every converter, blocks, a layer
// first named by an entity and skipped types is converted once for every
// record allocation the run makes, with that allocation refused (and once
// more with every allocation from it on refused). Each run must complete
// with status 0 and leave TX3 files the checker accepts; a refused record is
// either reported once as "insuficient memory" on a line of its own or, for
// the two records whose loss is silent by design (a skipped type's name, a
// layer first named by an entity), leaves every output as it was, bar the
// lost name in the list of skipped types. A refused block record leaves the
// later blocks numbered one lower than their parts (the scan goes on, as the
// directory is designed), so their references are checked for form only.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

const std::string kMemoryError = "\nERROR: insuficient memory\n";
const std::string kInstructions = "Use FILE READ MULTI on:\n\tIN.TX3 and create IN.DT3\n";

std::string fixture() {
    std::ifstream in(TARNEX_SOURCE_DIR "/tests/data/sweep.dxf", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

RunResult sweep_run(const std::string& dxf, long long fail_at, long long limit) {
    RunOptions options;
    options.args = {"-s", "FONT.DT3", "IN.DXF"};
    options.fail_alloc_at = fail_at;
    options.alloc_limit = limit;
    return convert(dxf, options);
}

// The skipped-types report of the full run without one of its names.
bool lacks_one_skipped_name(const std::string& out, const std::string& full_out) {
    for (const std::string name : {"SOLID", "TRACE"}) {
        std::string without = full_out;
        if (auto at = without.find(name + ", "); at != std::string::npos)
            without.erase(at, name.size() + 2);
        else if (auto last = without.find(", " + name); last != std::string::npos)
            without.erase(last, name.size() + 2);
        if (out == without) return true;
    }
    return false;
}

// True when the memory error was shown while the block names were scanned.
bool block_record_refused(const std::string& err) {
    const std::size_t error = err.find(kMemoryError);
    return error != std::string::npos && error > err.find("\nscanning blocks\n") &&
           error < err.find("\nEntities section\n");
}

void expect_completed(const RunResult& r) {
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with(kInstructions)) << r.err;
    ASSERT_EQ(r.files.size(), 2u) << "IN.DXF and IN.TX3 only";
    if (!block_record_refused(r.err)) {
        expect_checker_accepts(r, {"IN.TX3"});
    } else {
        // Under a name that no SUBFIL list gives, the references are not followed.
        RunResult form_only;
        form_only.files["form-only"] = r.files.at("IN.TX3");
        expect_checker_accepts(form_only, {"form-only"});
    }
}

TEST(AllocationSweep, EveryRefusedRecordIsReportedOrLostSilently) {
    const std::string dxf = fixture();
    const RunResult full = sweep_run(dxf, 0, -1);
    expect_completed(full);
    ASSERT_EQ(full.err.find("insuficient"), std::string::npos);
    ASSERT_EQ(full.out, "\n\nEntity types skipped: \nSOLID, TRACE\n\n");
    // Layers, blocks, points, lines, faces, circles, sub-parts, curves and their vertices.
    ASSERT_GT(full.allocations, 60);

    std::size_t reported = 0, silent = 0;
    for (long long n = 1; n <= full.allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        const RunResult r = sweep_run(dxf, n, -1);
        expect_completed(r);
        const std::size_t shown = occurrences(r.err, kMemoryError);
        if (shown == 1) {
            ++reported;
            EXPECT_EQ(occurrences(r.err, "insuficient"), 1u);
        } else {
            EXPECT_EQ(shown, 0u) << r.err;
            ++silent;
            EXPECT_EQ(r.err, full.err);
            EXPECT_EQ(r.files, full.files);
            EXPECT_TRUE(r.out == full.out || lacks_one_skipped_name(r.out, full.out)) << r.out;
        }
    }
    // The two skipped names and the two uses of the entity's layer; every other record is reported.
    EXPECT_EQ(silent, 3u);
    EXPECT_EQ(reported, static_cast<std::size_t>(full.allocations) - silent);
}

TEST(AllocationSweep, RunningOutOfMemoryAtAnyPointStillCompletes) {
    const std::string dxf = fixture();
    const RunResult full = sweep_run(dxf, 0, -1);
    for (long long n = 0; n <= full.allocations; ++n) {
        SCOPED_TRACE(std::to_string(n) + " allocations granted");
        const RunResult r = sweep_run(dxf, 0, n);
        expect_completed(r);
        if (n < full.allocations) {
            EXPECT_NE(r.files, full.files);
        }
    }
}

}  // namespace
}  // namespace tarnex::test
