// A whole run of the converter: command line, the four passes over the
// input, filling up the last file, the closing report and instructions.
// All files go through `fs` and all console text through `console`, so a run
// can be carried out entirely in memory.
#pragma once

#include <string>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/console.h"
#include "driver/file_system.h"

namespace tarnex {

// `args` holds the arguments after the program name. Returns the exit status.
int run(const std::vector<std::string>& args, FileSystem& fs, Console& console);
int run(const std::vector<std::string>& args, FileSystem& fs, Console& console, AllocBudget& budget);

// Writes the usage text to the error stream.
void prusage(Console& console);

}  // namespace tarnex
