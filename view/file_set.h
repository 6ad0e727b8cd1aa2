// The TX3 files of one look at a run: read in the order given, and the place
// each sub-part reference leads to.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/tx3_reader.h"
#include "driver/file_system.h"

namespace tarnex::view {

struct Tx3File {
    std::string name;  // as given, or as found beside the first file
    std::vector<tx3::Part> parts;
};

// Where a sub-part reference leads.
struct Target {
    enum Kind {
        part,     // a non-empty part of one of the files
        symbol,   // a character of the text-symbol file, which is not among the files
        missing,  // anything else: a file that is not there, a position it does not hold, an empty part
    };
    Kind kind = missing;
    bool file_absent = false;  // the reference's file is not among the files
    std::size_t file = 0;
    std::size_t part_index = 0;  // 0-based position in that file
};

class FileSet {
public:
    // With `search_beside`, a file that a SUBFIL list names and that was not
    // given is looked for beside the first file.
    FileSet(FileSystem& fs, bool search_beside) : fs_(fs), search_beside_(search_beside) {}

    // Reads the files in order. At the first one that cannot be read or that
    // departs from the format, returns the line "FILE:LINE: what" (or
    // "FILE: cannot be read"); the files and parts before it stay.
    std::optional<std::string> load(const std::vector<std::string>& names);

    // A deque: parts stay where they are while files are added.
    const std::deque<Tx3File>& files() const { return files_; }

    // The target of a sub-part of `part`. May read a file beside the first
    // one; its fault, if any, is kept in `error`.
    Target resolve(const tx3::Part& part, const tx3::SubPart& sub);

    // The first fault met by resolve() in a file read beside the first one.
    const std::optional<std::string>& error() const { return error_; }

private:
    std::optional<std::string> add(const std::string& name, std::string_view bytes);
    // The file index for a SUBFIL entry "STEM.DT3"; none when it is not there.
    std::optional<std::size_t> file_for(const std::string& entry);

    FileSystem& fs_;
    bool search_beside_;
    std::deque<Tx3File> files_;
    std::vector<std::string> stems_;       // upper-case base names without ".TX3", per file
    std::vector<std::string> looked_for_;  // entries already searched beside the first file
    std::optional<std::string> error_;
};

// Upper-case base name of a path without its extension.
std::string stem_of(const std::string& path);

}  // namespace tarnex::view
