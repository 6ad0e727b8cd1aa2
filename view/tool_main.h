// The entry point of each tool: the arguments, the disk and the process's
// console handed to the tool's function.
#pragma once

#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/file_system.h"

namespace tarnex::view {

using Tool = int (*)(const std::vector<std::string>& args, FileSystem& fs, Console& console);

inline int tool_main(int argc, char** argv, Tool tool) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    DiskFileSystem fs;
    fs.clean_up_on_signals();  // an interrupted tool leaves no temporary file
    ProcessConsole console;
    int status = tool(args, fs, console);
    console.flush();
    return status;
}

}  // namespace tarnex::view
