// Settings of one run, fixed before the first pass over the input.
#pragma once

#include <string>

namespace tarnex {

struct RunSettings {
    double tolerance = 0.0;     // points closer than this are merged; negative: never
    std::string symbol_file;    // base name of the text-symbol .DT3 file; empty: none
    std::string file_out_name;  // output base name: upper case, no extension
    bool extended = false;      // the entity types of "--extended" are converted too
};

}  // namespace tarnex
