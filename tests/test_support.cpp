/*
 * Turns lists of DXF groups into drawing text, runs the converter on it in memory and takes the
 * TX3 result apart for comparison. The drawing builders all finish in dxf_from_groups, and
 * convert_with and convert_extended only assemble arguments before handing over to convert. On the
 * reading side section works on what part_lines returns, and part_lines on what tx3_lines returns,
 * so the line-end check applies to every lookup. Each conversion gets its own file system, console
 * and budget, so nothing carries over between runs.
 */
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "check/tx3_check.h"
#include "driver/console.h"
#include "driver/run.h"

namespace tarnex::test {

// A const at namespace scope is local to its file unless declared extern first, so the header's
// declaration is what lets other test files link to this string and the next.
const std::string kBanner =
    "DXF to VELM converter version 1.01 14 Jan 1991\n"
    "tarnex: ASCII DXF drawings to TX3 part files\n";

const std::string kUsage =
    "Usage: tarnex [modifier[s]] {input file} [output file]\n"
    "where [modifier[s]] can be:\n"
    "\t-t\t(tolerance) followed by a real number size\n"
    "\t-s\t(text symbol) followed by the .DT3 file for text symbols\n"
    "\t{input file}\tis the input file name\n"
    "\t[output file]\tis the output file name (if left off, defaults\n"
    "\t\tto the input file name with a different extension).\n";

Groups concat(std::initializer_list<Groups> pieces) {
    Groups all;
    for (const Groups& p : pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
}

RunResult convert(const std::string& dxf, const RunOptions& options) {
    MemoryFileSystem fs;
    fs.files[options.input_name] = dxf;
    // Runs after the input is stored, so the hook can also replace or remove the input.
    if (options.setup) options.setup(fs);
    MemoryConsole console;
    AllocBudget budget;
    // Zero is a real limit, refusing even the first allocation; only a negative value leaves the
    // budget unlimited.
    if (options.alloc_limit >= 0) budget.limit(options.alloc_limit);
    if (options.fail_alloc_at > 0) budget.fail_once_at(options.fail_alloc_at);
    RunResult result;
    result.status = run(options.args, fs, console, budget);
    result.err = console.err_text();
    result.out = console.out_text();
    result.files = fs.files;
    result.allocations = budget.asked();
    return result;
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    // Moving on by one character rather than by the length of the piece is what counts overlaps:
    // "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

void expect_checker_accepts(const RunResult& r, const std::vector<std::string>& names) {
    std::vector<std::string> contents;
    for (const std::string& name : names) {
        auto it = r.files.find(name);
        // A missing file ends the check here, because names and contents must stay parallel for
        // the checker.
        if (it == r.files.end()) {
            ADD_FAILURE() << name << " was not written";
            return;
        }
        contents.push_back(it->second);
    }
    for (const tx3check::Fault& fault : tx3check::check_files(names, contents))
        ADD_FAILURE() << tx3check::format_fault(fault);
}

RunResult convert_with(const std::string& dxf, std::vector<std::string> options_before_input) {
    RunOptions options;
    options_before_input.push_back("IN.DXF");
    options.args = options_before_input;
    return convert(dxf, options);
}

RunResult convert_extended(const std::string& dxf, RunOptions options, std::vector<std::string> more_options) {
    // Replaces whatever arguments the caller set; the other options are kept.
    options.args = {"--extended"};
    options.args.insert(options.args.end(), more_options.begin(), more_options.end());
    options.args.push_back(options.input_name);
    return convert(dxf, options);
}

std::string dxf_from_groups(const Groups& groups) {
    std::string text;
    // Each pair becomes two lines, so {0, "EOF"} gives "0", LF, "EOF", LF.
    for (const auto& [code, value] : groups) {
        text += std::to_string(code);
        text += '\n';
        text += value;
        text += '\n';
    }
    return text;
}

std::string entities_only(const Groups& body) {
    Groups g = {{0, "SECTION"}, {2, "ENTITIES"}};
    g.insert(g.end(), body.begin(), body.end());
    g.push_back({0, "ENDSEC"});
    g.push_back({0, "EOF"});
    return dxf_from_groups(g);
}

std::string drawing(const Groups& layer_entries, const Groups& blocks, const Groups& entities) {
    Groups g = {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}};
    g.insert(g.end(), layer_entries.begin(), layer_entries.end());
    g.insert(g.end(), {{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}});
    g.insert(g.end(), blocks.begin(), blocks.end());
    g.insert(g.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    g.insert(g.end(), entities.begin(), entities.end());
    g.insert(g.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    return dxf_from_groups(g);
}

std::vector<std::string> tx3_lines(const std::string& tx3) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < tx3.size()) {
        std::size_t end = tx3.find("\r\n", pos);
        if (end == std::string::npos) throw std::runtime_error("TX3 text does not end in CR LF");
        std::string line = tx3.substr(pos, end - pos);
        // The line was cut at the first CR LF pair, so a CR or LF still in it stands alone.
        if (line.find_first_of("\r\n") != std::string::npos) throw std::runtime_error("stray CR or LF: " + line);
        lines.push_back(line);
        pos = end + 2;
    }
    return lines;
}

std::vector<std::string> part_lines(const std::string& tx3, int index) {
    std::vector<std::string> all = tx3_lines(tx3);
    // Starting at -1 keeps lines before the first part header out of part 0. An index past the
    // last part gives an empty result.
    int current = -1;
    std::vector<std::string> part;
    for (const std::string& line : all) {
        if (line.rfind("Part name=\"", 0) == 0) ++current;
        if (current == index) part.push_back(line);
        if (current > index) break;
    }
    return part;
}

std::vector<std::string> section(const std::string& tx3, int part, const std::string& keyword) {
    std::vector<std::string> lines = part_lines(tx3, part);
    std::vector<std::string> result;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line.rfind("**** ", 0) == 0) {
            // The next header of any kind ends the wanted section; a keyword that never appears
            // gives an empty result.
            if (inside) break;
            inside = line.rfind("**** " + keyword, 0) == 0;
        }
        if (inside) result.push_back(line);
    }
    return result;
}

namespace {

// The arguments reach snprintf unconverted, so their types must match the conversions in the
// format; section_header casts its size_t count to int for that reason.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

}  // namespace

std::string point_line(double x, double y, double z, int colour, int layer) {
    return formatted(" %20.6E%20.6E%20.6E %3d %3d", x, y, z, colour, layer);
}

std::string line_line(int start, int end, int colour, int layer) {
    return formatted(" %10d%10d %3d %3d 0", start, end, colour, layer);
}

std::string circle_line(int p1, int p2, int p3, int p4, int p5, int colour, int layer) {
    return formatted(" %10d%10d%10d%10d%10d %3d %3d", p1, p2, p3, p4, p5, colour, layer);
}

// The 16-bit cast makes large layers negative: colour 1 on layer 1 gives 257, but colour 1 on
// layer 128 gives 32769, which becomes -32767.
std::string face_line(int colour, int layer) { return formatted(" %6d", static_cast<int16_t>(colour + 256 * layer)); }

std::string pair_line(int first, int second) { return formatted(" %6d %6d", first, second); }

std::string section_header(const char* format, std::size_t count) { return formatted(format, static_cast<int>(count)); }

Lines with_header(const char* format, const Lines& entries) {
    Lines all{section_header(format, entries.size())};
    all.insert(all.end(), entries.begin(), entries.end());
    return all;
}

std::string status_after(const std::string& err, const std::string& heading) {
    std::size_t at = err.find("\n" + heading + "\n");
    // The marker text makes a comparison fail with a readable reason instead of an empty string.
    if (at == std::string::npos) return "<heading not found>";
    // The match begins at the line feed before the heading, so the 2 skips that one and the one
    // after it.
    std::size_t start = at + heading.size() + 2;
    std::size_t end = err.find('\n', start);
    return err.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace tarnex::test
