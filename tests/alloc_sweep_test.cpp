// The allocation sweep: a drawing that uses every converter (those of
// "--extended" too), blocks, a layer first named by an entity and skipped
// types is converted once for every record allocation the run makes, with
// that allocation refused (and once more with every allocation from it on
// refused), with and without "--extended". Each run must complete with
// status 0 and leave TX3 files the checker accepts; a refused record is
// either reported once as "insuficient memory" on a line of its own or, for
// the two records whose loss is silent by design (a skipped type's name, a
// layer first named by an entity), leaves every output as it was, bar the
// lost name in the list of skipped types (or its later place, when its type
// is skipped again). A refused block record leaves the
// later blocks numbered one lower than their parts (the scan goes on, as the
// directory is designed), so their references are checked for form only.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace tarnex::test {
namespace {

const std::string kMemoryError = "\nERROR: insuficient memory\n";
const std::string kInstructions = "Use FILE READ MULTI on:\n\tIN.TX3 and create IN.DT3\n";
const std::string kReportHead = "\n\nEntity types skipped: \n";

std::string fixture() {
    std::ifstream in(TARNEX_SOURCE_DIR "/tests/data/sweep.dxf", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

RunResult sweep_run(const std::string& dxf, std::vector<std::string> args, long long fail_at, long long limit) {
    RunOptions options;
    args.push_back("IN.DXF");
    options.args = args;
    options.fail_alloc_at = fail_at;
    options.alloc_limit = limit;
    return convert(dxf, options);
}

// The names of the skipped-types report, in its order.
std::vector<std::string> skipped_names(const std::string& out) {
    std::vector<std::string> names;
    if (!out.starts_with(kReportHead) || !out.ends_with("\n\n")) return names;
    const std::string list = out.substr(kReportHead.size(), out.size() - kReportHead.size() - 2);
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t comma = list.find(", ", at);
        names.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? list.size() : comma + 2;
    }
    return names;
}

// True when `got` is `full` but for one name, which is missing or, when its
// type was skipped again later, recorded there instead.
bool all_but_one_name_kept(const std::vector<std::string>& got, const std::vector<std::string>& full) {
    auto without = [](std::vector<std::string> names, const std::string& name) {
        std::erase(names, name);
        return names;
    };
    for (const std::string& name : full)
        if (without(got, name) == without(full, name) && got.size() + 1 >= full.size() && got.size() <= full.size())
            return true;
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

struct Mode {
    const char* name;
    std::vector<std::string> args;
    std::size_t skipped_types;  // in the full run
};

const std::vector<Mode> kModes = {
    {"default", {"-s", "FONT.DT3"}, 12},
    {"--extended", {"--extended", "-s", "FONT.DT3"}, 1},
};

TEST(AllocationSweep, EveryRefusedRecordIsReportedOrLostSilently) {
    const std::string dxf = fixture();
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const RunResult full = sweep_run(dxf, mode.args, 0, -1);
        expect_completed(full);
        ASSERT_EQ(full.err.find("insuficient"), std::string::npos);
        const std::vector<std::string> skipped = skipped_names(full.out);
        ASSERT_EQ(skipped.size(), mode.skipped_types) << full.out;
        // Layers, blocks, points, lines, faces, circles, sub-parts, curves and their vertices.
        ASSERT_GT(full.allocations, 60);

        std::size_t silent = 0;
        for (long long n = 1; n <= full.allocations; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
            const RunResult r = sweep_run(dxf, mode.args, n, -1);
            expect_completed(r);
            const std::size_t shown = occurrences(r.err, kMemoryError);
            if (shown == 1) {
                EXPECT_EQ(occurrences(r.err, "insuficient"), 1u);
                continue;
            }
            EXPECT_EQ(shown, 0u) << r.err;
            ++silent;
            EXPECT_EQ(r.err, full.err);
            EXPECT_EQ(r.files, full.files);
            EXPECT_TRUE(r.out == full.out || all_but_one_name_kept(skipped_names(r.out), skipped)) << r.out;
        }
        // Each skipped type's name and the first use of the entity's layer; every other record is reported.
        EXPECT_EQ(silent, skipped.size() + 1);
    }
}

TEST(AllocationSweep, RunningOutOfMemoryAtAnyPointStillCompletes) {
    const std::string dxf = fixture();
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const RunResult full = sweep_run(dxf, mode.args, 0, -1);
        for (long long n = 0; n <= full.allocations; ++n) {
            SCOPED_TRACE(std::to_string(n) + " allocations granted");
            const RunResult r = sweep_run(dxf, mode.args, 0, n);
            expect_completed(r);
            if (n < full.allocations) {
                EXPECT_NE(r.files, full.files);
            }
        }
    }
}

}  // namespace
}  // namespace tarnex::test
