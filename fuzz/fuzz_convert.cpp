// libFuzzer target: a whole conversion in memory on the fuzzer's bytes. The
// first byte picks the options (tolerance, symbol file), the rest is the drawing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    std::string drawing(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> args;
    static const char* const kTolerances[] = {"0", "0.5", "-1", "1e-300"};
    if (selector & 0x04) args.insert(args.end(), {"-t", kTolerances[selector & 0x03]});
    if (selector & 0x08) args.insert(args.end(), {"-s", "font.dt3"});
    args.push_back("IN.DXF");

    tarnex::MemoryFileSystem fs;
    fs.files["IN.DXF"] = std::move(drawing);
    tarnex::MemoryConsole console;
    int status = tarnex::run(args, fs, console);
    if (status != 0 && status != 1) __builtin_trap();
    return 0;
}
