// Settings of one run, fixed before the first pass over the input.
#pragma once

#include <string>

namespace tarnex {

// A name as the settings keep it: cut at its first "." and upper-cased
// ("font.dt3" gives "FONT", ".FONT" gives nothing).
inline std::string base_name(std::string name) {
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

struct RunSettings {
    double tolerance = 0.0;     // points closer than this are merged; negative: never
    std::string symbol_file;    // base name of the text-symbol .DT3 file; empty: none
    std::string file_out_name;  // output base name: upper case, no extension
    bool extended = false;      // the entity types of "--extended" are converted too
};

}  // namespace tarnex
