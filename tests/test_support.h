// Helpers for tests: whole conversions run in memory, small drawings written
// group by group, and the lines of a part of a TX3 file.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/file_system.h"

namespace tarnex::test {

struct RunResult {
    int status = -1;
    std::string err;                           // standard error stream
    std::string out;                           // standard output stream
    std::map<std::string, std::string> files;  // every file after the run, inputs included
    long long allocations = 0;                 // record allocations the run asked for
};

struct RunOptions {
    std::vector<std::string> args = {"IN.DXF"};  // after the program name
    std::string input_name = "IN.DXF";
    // Called before the run, for instance to make outputs unwritable.
    std::function<void(MemoryFileSystem&)> setup;
    // Record allocations allowed before every further one is refused; -1: no limit.
    long long alloc_limit = -1;
    // Refuse only this allocation (1 = the first of the run); 0: none.
    long long fail_alloc_at = 0;
};

// Runs a whole conversion of `dxf` (stored under options.input_name) in memory.
RunResult convert(const std::string& dxf, const RunOptions& options = {});
// Shorthand: extra arguments before the input name, such as {"-t", "0.5"}.
RunResult convert_with(const std::string& dxf, std::vector<std::string> options_before_input);
// A conversion with "--extended" (and the modifiers given) before the input name.
RunResult convert_extended(const std::string& dxf, RunOptions options = {}, std::vector<std::string> more_options = {});

// The first two lines of every run's error stream, and the usage text.
extern const std::string kBanner;
extern const std::string kUsage;

// A drawing from (code, value) pairs, one line each, LF line ends.
using Groups = std::vector<std::pair<int, std::string>>;
Groups concat(std::initializer_list<Groups> pieces);
std::string dxf_from_groups(const Groups& groups);
// A drawing with only an ENTITIES section holding `body`.
std::string entities_only(const Groups& body);
// A drawing with a LAYER table, a BLOCKS section and an ENTITIES section;
// each argument is the inside of its table or section.
std::string drawing(const Groups& layer_entries, const Groups& blocks, const Groups& entities);

// The lines of a TX3 file without their CR LF (which the function checks).
std::vector<std::string> tx3_lines(const std::string& tx3);
// The lines of part `index` (0 = the first part of the file), header to end line.
std::vector<std::string> part_lines(const std::string& tx3, int index);
// The entry lines of one section ("POINTS", "SUBFIL", "SUBPAR", "LINES", "CIRCLE",
// "PLANES", "CURVES") of a part, its header line first.
std::vector<std::string> section(const std::string& tx3, int part, const std::string& keyword);

// Expected TX3 entry lines, without CR LF, formed with the format's own conversions.
using Lines = std::vector<std::string>;
std::string point_line(double x, double y, double z, int colour = 1, int layer = 1);
std::string line_line(int start, int end, int colour = 1, int layer = 1);
std::string circle_line(int p1, int p2, int p3, int p4, int p5, int colour = 1, int layer = 1);
std::string face_line(int colour = 1, int layer = 1);  // colour + 256 * layer, formed in 16 bits
std::string pair_line(int first, int second);
// A section header of `format` (such as "**** LINES%7d") with its count.
std::string section_header(const char* format, std::size_t count);
// A section header of `format` followed by the entries, counted.
Lines with_header(const char* format, const Lines& entries);

// A test failure for every fault the TX3 checker finds in the run's files
// `names` (the main file first), checked as one run.
void expect_checker_accepts(const RunResult& r, const std::vector<std::string>& names);

// How often `piece` occurs in `text`, overlapping occurrences included.
std::size_t occurrences(const std::string& text, const std::string& piece);

// Everything the status line wrote after the given heading, up to the next line feed.
std::string status_after(const std::string& err, const std::string& heading);

}  // namespace tarnex::test
