// tx3check FILE...: checks the TX3 files of one run (main file first, then the
// continuation files in order). Prints one line per fault to the standard
// error stream; exits 0 when all files are clean, 1 when a fault was found or a
// file could not be read, 2 when no file was named.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "check/tx3_check.h"

namespace {

bool read_whole(const std::string& name, std::string& out) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    out = buffer.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "Usage: tx3check FILE.TX3 [FILE1.TX3 ...]\n"
                     "Checks the TX3 files of one run: the main file first, then its continuation files.\n";
        return 2;
    }
    std::vector<std::string> names(argv + 1, argv + argc);
    std::vector<std::string> contents(names.size());
    bool unreadable = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!read_whole(names[i], contents[i])) {
            std::cerr << names[i] << ": cannot be read\n";
            unreadable = true;
        }
    }
    if (unreadable) return 1;

    std::vector<tx3check::Fault> faults = tx3check::check_files(names, contents);
    for (const tx3check::Fault& f : faults) std::cerr << tx3check::format_fault(f) << '\n';
    return faults.empty() ? 0 : 1;
}
