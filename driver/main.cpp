/*
 * Runs one conversion on disk; its result becomes the exit status.
 */
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/run.h"

int main(int argc, char** argv) {
    tarnex::open_closed_standard_descriptors();
    // An argc of 0 gives an empty list.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    tarnex::DiskFileSystem fs;
    // Must precede run(), which creates the temporary files.
    fs.clean_up_on_signals();
    tarnex::ProcessConsole console;
    int status = tarnex::run(args, fs, console);
    console.flush();
    return status;
}
