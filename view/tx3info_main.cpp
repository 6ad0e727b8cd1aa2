/*
 * Runs tx3info on the real disk and console, flushing the console before the tool's status is
 * returned.
 */
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/file_system.h"
#include "view/view.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    tarnex::DiskFileSystem fs;
    tarnex::ProcessConsole console;
    int status = tarnex::view::tx3info(args, fs, console);
    console.flush();
    return status;
}
