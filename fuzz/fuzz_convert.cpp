// libFuzzer target: a whole conversion in memory on the fuzzer's bytes. The
// first byte picks the options (tolerance, symbol file, "--extended"), the rest
// is the drawing.
//
// Every run that completes has its TX3 files checked by the TX3 checker; a
// fault aborts, unless the drawing itself explains it by one of these rules:
//   - blocks out of order: some BLOCK group is not followed by its name
//     (group 2) and then an ENDBLK before the next BLOCK, the next ENDSEC or
//     the end of the input. Such blocks run into each other, so the parts
//     written no longer match the part numbers that references were given.
//   - non-finite numbers: some real group of the drawing reads as an infinity
//     or a NaN, which the TX3 file then holds.
//   - huge numbers: some real group has a magnitude of 1e150 or more, so that
//     a sum or product of two such numbers (a base point and a coordinate, a
//     scale and a height) may overflow to an infinity.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check/tx3_check.h"
#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/run.h"
#include "dxf/group_reader.h"

namespace {

constexpr double kHuge = 1e150;

// True when the drawing, read as the converter reads it, breaks one of the
// rules above.
bool explains_faults(const std::string& drawing) {
    tarnex::GroupReader reader(drawing);
    tarnex::dxf_group g;
    enum class Block { outside, unnamed, named } block = Block::outside;
    while (reader.read_group(g) != 0) {
        if (g.kind == tarnex::ValueKind::real && !(std::fabs(g.real_value()) < kHuge)) return true;
        if (g.code == 0) {
            const std::string_view text = g.text_view();
            if (text == "BLOCK" || text == "ENDSEC") {
                if (block != Block::outside) return true;
                if (text == "BLOCK") block = Block::unnamed;
            } else if (text == "ENDBLK") {
                if (block == Block::unnamed) return true;
                block = Block::outside;
            }
        } else if (g.code == 2 && block == Block::unnamed) {
            block = Block::named;
        }
    }
    return block != Block::outside;
}

// The run's TX3 files in order: IN.TX3, IN1.TX3, IN2.TX3 ...
void check_outputs(const tarnex::MemoryFileSystem& fs, const std::string& drawing) {
    std::vector<std::string> names, contents;
    for (int k = 0;; ++k) {
        const std::string name = k == 0 ? "IN.TX3" : "IN" + std::to_string(k) + ".TX3";
        auto it = fs.files.find(name);
        if (it == fs.files.end()) break;
        names.push_back(name);
        contents.push_back(it->second);
    }
    if (names.empty()) __builtin_trap();  // a complete run writes its main file
    const std::vector<tx3check::Fault> faults = tx3check::check_files(names, contents);
    if (faults.empty() || explains_faults(drawing)) return;
    for (const tx3check::Fault& f : faults) std::fprintf(stderr, "%s\n", tx3check::format_fault(f).c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    std::string drawing(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> args;
    static const char* const kTolerances[] = {"0", "0.5", "-1", "1e-300"};
    if (selector & 0x04) args.insert(args.end(), {"-t", kTolerances[selector & 0x03]});
    if (selector & 0x08) args.insert(args.end(), {"-s", "font.dt3"});
    if (selector & 0x10) args.push_back("--extended");
    args.push_back("IN.DXF");

    tarnex::MemoryFileSystem fs;
    fs.files["IN.DXF"] = drawing;
    tarnex::MemoryConsole console;
    int status = tarnex::run(args, fs, console);
    if (status != 0 && status != 1) __builtin_trap();
    if (status == 0) check_outputs(fs, drawing);
    return 0;
}
