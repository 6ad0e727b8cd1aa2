// Counting what a run wrote (per part, file and run) and what the drawing
// held (entities by type), and the two forms of the report: an aligned table
// and one JSON document.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/file_system.h"
#include "view/file_set.h"

namespace tarnex::view {

struct Counts {
    long points = 0, lines = 0, circles = 0, arcs = 0, faces = 0, curves = 0;
    long to_parts = 0, to_symbols = 0, to_missing = 0;  // sub-part references by target
    std::set<int> layers, colours;
    void add(const Counts& other);
};

struct PartRow {
    std::size_t file;
    int position;  // 1-based position in the file
    std::string name;
    Counts counts;
};

struct FileTotal {
    long parts = 0, empty_parts = 0;
    Counts counts;
};

struct RunReport {
    std::vector<PartRow> rows;  // the non-empty parts
    std::vector<FileTotal> files;
    FileTotal total;
};

// Counts every part of the files read so far.
RunReport count_run(FileSet& files);

// Entities of the drawing's ENTITIES and BLOCKS sections by type.
struct TypeCount {
    long entities = 0, blocks = 0;  // entities of the type in each section
    long coordinates = 0;           // their coordinate groups (codes 10 to 37)
    bool converted = false;         // with the modifiers given
};

struct DrawingReport {
    std::string file;
    std::vector<std::string> modifiers;
    std::map<std::string, TypeCount> types;  // by name
    long entities = 0, entities_converted = 0;
    long coordinates = 0, coordinates_converted = 0;
};

// Reads the drawing with the project's group reader; the modifiers are those
// of a tarnex command line ("-s FONT", "-t TOL", "--extended"). Returns the
// fault line when the drawing cannot be read.
std::optional<std::string> count_drawing(FileSystem& fs, const std::string& name,
                                         const std::vector<std::string>& modifiers, DrawingReport& out);

std::string format_table(const FileSet& files, const RunReport& run, const DrawingReport* drawing);
std::string format_json(const FileSet& files, const RunReport& run, const DrawingReport* drawing);

// Numbers as the compact list "1-3,7"; "-" when there are none.
std::string ranges(const std::set<int>& numbers);

}  // namespace tarnex::view
