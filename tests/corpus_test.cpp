// Every drawing of the shared corpus of real DXF files, converted in memory
// three ways (no option, "-t 0.01", "-s FONT"). Each run must end cleanly, its
// TX3 files must pass the checker, and the section counts of every part must
// match the counts of a small scanner of its own, which walks the drawing as
// the converter does but only counts. The folder is a setting of the run
// (TARNEX_CORPUS); without it the tests are skipped, or fail under CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/tx3_check.h"
#include "tests/test_support.h"

namespace tarnex::test {
namespace {

namespace fs = std::filesystem;

// The corpus folder: the environment variable TARNEX_CORPUS, or the shared
// corpus beside the source tree.
fs::path corpus_dir() {
    const char* set = std::getenv("TARNEX_CORPUS");
    return set != nullptr && *set != '\0' ? fs::path(set) : fs::path(TARNEX_DEFAULT_CORPUS_DIR);
}

const fs::path kCorpusDir = corpus_dir();

// Files the converter must refuse as not being ASCII DXF: the three binary
// files, the binary file whose sentinel lost its CR (neither binary nor text),
// and the pre-group-code interchange file whose first line ("EXTENTS,1") is no
// group code.
const std::set<std::string> kNotAscii = {
    "r12_twin_binary.dxf",         "netdxf_sample_r2018_binary.dxf", "r2000_example_binary.dxf",
    "binary_dxf_damaged_crlf.dxf", "acad_r1_4_pre_groupcode.dxf",
};

// ---------------------------------------------------------------------------
// The scanner: groups of two lines, read the way the converter reads them.

struct Group {
    int code = 0;
    long int_value = 0;
    double real_value = 0.0;
    std::string text;

    bool is(int c, const char* t) const { return code == c && text == t; }
};

std::optional<long> leading_long(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    long v = std::strtol(begin, &end, 10);
    if (end == begin) return std::nullopt;
    return v;
}

std::optional<double> leading_double(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    return v;
}

int16_t low16(long v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v) & 0xFFFFu)); }

class Stream {
public:
    explicit Stream(const std::string& raw) : data_(raw.substr(0, raw.find('\x1a'))) { std::erase(data_, '\r'); }

    // One group; false at the end of the input, at a missing value line and
    // at a code line that is not a number (which ends the pass for good).
    bool next(Group& g) {
        if (pushed_) {
            pushed_ = false;
            g = last_;
            return true;
        }
        std::string code_line, value_line;
        if (!line(code_line)) return false;
        auto code = leading_long(code_line);
        if (!code) {
            pos_ = data_.size();
            return false;
        }
        if (!line(value_line)) return false;
        std::size_t a = value_line.find_first_not_of(' ');
        std::size_t b = value_line.find_last_not_of(' ');
        g.code = static_cast<int>(std::clamp<long>(*code, INT16_MIN, INT16_MAX));
        g.text = a == std::string::npos ? "" : value_line.substr(a, b - a + 1);
        if (auto v = leading_long(g.text)) g.int_value = std::clamp<long>(*v, INT32_MIN, INT32_MAX);
        if (auto v = leading_double(g.text)) g.real_value = *v;
        last_ = g;
        return true;
    }

    void push_back() { pushed_ = true; }

    // From the start: the group (0, SECTION) followed by (2, name). The group
    // after SECTION is never taken as a keyword itself.
    bool seek_section(const char* name) {
        pos_ = 0;
        Group g;
        for (;;) {
            do {
                if (!next(g)) return false;
            } while (!g.is(0, "SECTION"));
            if (!next(g)) return false;
            if (g.is(2, name)) return true;
        }
    }

private:
    // A line without its LF, cut to 99 characters and at a NUL byte.
    bool line(std::string& out) {
        if (pos_ >= data_.size()) return false;
        std::size_t lf = data_.find('\n', pos_);
        std::size_t end = lf == std::string::npos ? data_.size() : lf;
        out = data_.substr(pos_, std::min<std::size_t>(end - pos_, 99));
        if (auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
        pos_ = lf == std::string::npos ? data_.size() : lf + 1;
        return true;
    }

    std::string data_;
    std::size_t pos_ = 0;
    bool pushed_ = false;
    Group last_;
};

struct Counts {
    long lines = 0;
    long circles = 0;
    long planes = 0;
    long subparts = 0;    // INSERT and DIMENSION of a known block
    long text_chars = 0;  // letters and digits of TEXT entities (only with a symbol file)
    long curves = 0;
};

struct ScannedPart {
    std::string name;  // block name; "DATABASE" for the first part
    Counts counts;
};

struct Scan {
    std::vector<std::string> directory;  // block names as the block directory records them
    std::vector<ScannedPart> parts;      // DATABASE, then the block parts in the order written
    long inserts_not_found = 0;
    long zero_radius = 0;
};

class Scanner {
public:
    explicit Scanner(const std::string& raw) : s_(raw) {}

    Scan run() {
        read_directory();
        Scan& r = result_;
        r.parts.push_back({"DATABASE", {}});
        if (s_.seek_section("ENTITIES")) r.parts[0].counts = part();
        if (s_.seek_section("BLOCKS")) block_pass();
        return r;
    }

private:
    // Block names in section order. The search for a name passes over code-0
    // groups, so a block without one takes the next group 2 in the file.
    void read_directory() {
        if (!s_.seek_section("BLOCKS")) return;
        Group g;
        while (s_.next(g)) {
            if (g.is(0, "BLOCK")) {
                bool named = false;
                while (s_.next(g)) {
                    if (g.code == 2) {
                        result_.directory.push_back(g.text);
                        named = true;
                        break;
                    }
                }
                if (!named) return;
            } else if (g.is(0, "ENDSEC")) {
                return;
            }
        }
    }

    void block_pass() {
        Group g;
        while (s_.next(g)) {
            if (g.is(0, "BLOCK")) {
                if (!block()) return;
            } else if (g.is(0, "ENDSEC")) {
                return;
            }
        }
    }

    // One block: false when the input ended before its name.
    bool block() {
        Group g;
        std::optional<std::string> name;
        bool header_ended = false;
        while (s_.next(g)) {
            if (g.code == 2 && !name) {
                name = g.text;
            } else if (g.code == 0) {
                if (name) {
                    header_ended = true;
                    break;
                }
                if (g.text == "ENDSEC") return true;
            }
        }
        if (!name) return false;
        if (header_ended) s_.push_back();
        result_.parts.push_back({*name, {}});
        Counts c = part();
        result_.parts.back().counts = c;
        s_.push_back();  // the group that ended the part is met again by the block pass
        return true;
    }

    // The groups of one entity up to the code-0 group that ends it, which is
    // pushed back. False when the input ends first: the entity then counts for nothing.
    template <typename F>
    bool entity(F&& on_group) {
        Group g;
        while (s_.next(g)) {
            if (g.code == 0) {
                s_.push_back();
                return true;
            }
            on_group(g);
        }
        return false;
    }

    bool find_block(const std::string& name) const {
        const auto& d = result_.directory;
        return std::find(d.begin(), d.end(), name) != d.end();
    }

    void reference() {
        bool found = false;
        if (entity([&](const Group& g) {
                if (g.code == 2) found = find_block(g.text);
            })) {
            if (found)
                ++counts_.subparts;
            else
                ++result_.inserts_not_found;
        }
    }

    static long symbols_in(const std::string& text) {
        long n = 0;
        for (char ch : text) n += (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        return n;
    }

    // The vertices and SEQEND of a polyline drawn as lines; returns the lines.
    long polyline_lines(int16_t flags) {
        long lines = 0;
        long used = 0;
        bool has_x = false;
        int16_t vertex_flags = 0;
        Group g;
        while (s_.next(g)) {
            if (g.code == 10) {
                has_x = true;
            } else if (g.code == 70) {
                vertex_flags = low16(g.int_value);
            } else if (g.code == 0) {
                const bool seqend = g.text == "SEQEND";
                if (g.text != "VERTEX" && !seqend) {
                    s_.push_back();
                    break;
                }
                if (has_x && (vertex_flags & (16 | 64)) == 0) {
                    if (used > 0) ++lines;
                    ++used;
                    if ((flags & 1) != 0 && seqend) ++lines;
                }
                has_x = false;
                vertex_flags = 0;
            }
        }
        return lines;
    }

    // The vertices and SEQEND of a curve: they only have to be passed over.
    void pass_sequence() {
        Group g;
        while (s_.next(g)) {
            if (g.code == 0 && g.text != "VERTEX" && g.text != "SEQEND") {
                s_.push_back();
                return;
            }
        }
    }

    void polyline() {
        int16_t flags = 0;
        if (!entity([&](const Group& g) {
                if (g.code == 70) flags = low16(g.int_value);
            }))
            return;
        if (flags >= 16) return;  // a mesh: its vertices reach the entity loop as entities
        if ((flags & (2 | 4)) != 0) {
            ++counts_.curves;
            pass_sequence();
        } else {
            counts_.lines += polyline_lines(flags);
        }
    }

    // The entities of one part, up to ENDSEC or ENDBLK or the end of the input.
    Counts part() {
        counts_ = {};
        Group g;
        while (s_.next(g)) {
            if (g.code != 0) continue;
            const std::string t = g.text;
            if (t == "LINE") {
                if (entity([](const Group&) {})) ++counts_.lines;
            } else if (t == "3DFACE") {
                if (entity([](const Group&) {})) ++counts_.planes;
            } else if (t == "CIRCLE" || t == "ARC") {
                double radius = 0.0;
                if (entity([&](const Group& e) {
                        if (e.code == 40) radius = e.real_value;
                    })) {
                    if (radius != 0.0)
                        ++counts_.circles;
                    else
                        ++result_.zero_radius;
                }
            } else if (t == "INSERT" || t == "DIMENSION") {
                reference();
            } else if (t == "POLYLINE") {
                polyline();
            } else if (t == "TEXT") {
                std::string text;
                if (entity([&](const Group& e) {
                        if (e.code == 1) text = e.text;
                    }))
                    counts_.text_chars += symbols_in(text);
            } else if (t == "ENDBLK" || t == "ENDSEC") {
                break;
            }
        }
        return counts_;
    }

    Stream s_;
    Scan result_;
    Counts counts_;
};

// ---------------------------------------------------------------------------
// The section counts of the parts of a TX3 file.

struct Tx3Part {
    std::string name;
    std::map<std::string, long> counts;  // section keyword -> count of its header line
};

std::vector<Tx3Part> tx3_parts(const std::string& tx3) {
    std::vector<Tx3Part> parts;
    std::size_t pos = 0;
    while (pos < tx3.size()) {
        std::size_t end = tx3.find("\r\n", pos);
        if (end == std::string::npos) end = tx3.size();
        const std::string line = tx3.substr(pos, end - pos);
        pos = end + 2;
        if (line.rfind("Part name=\"", 0) == 0) {
            std::size_t close = line.find('"', 11);
            parts.push_back({line.substr(11, close == std::string::npos ? std::string::npos : close - 11), {}});
        } else if (line.rfind("**** ", 0) == 0 && !parts.empty()) {
            std::size_t k = 5;
            while (k < line.size() && std::isupper(static_cast<unsigned char>(line[k]))) ++k;
            const std::string keyword = line.substr(5, k - 5);
            if (keyword != "END") parts.back().counts[keyword] = std::strtol(line.c_str() + k, nullptr, 10);
        }
    }
    return parts;
}

// ---------------------------------------------------------------------------

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> corpus_files() {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(kCorpusDir, ec)) return {};
    for (const auto& entry : fs::directory_iterator(kCorpusDir, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && ext == ".dxf") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A corpus without drawings skips the test that calls this, naming the
// folder, and fails it when CI is set, so that CI never passes without the
// corpus. The caller returns when the test is skipped or has failed.
void require_corpus() {
    if (!corpus_files().empty()) return;
    const std::string why = "no DXF files in the corpus folder " + kCorpusDir.string() + " (set TARNEX_CORPUS)";
    if (std::getenv("CI") != nullptr) FAIL() << why << "; CI is set";
    GTEST_SKIP() << why;
}

long occurrences(const std::string& text, const std::string& what) {
    long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

struct Variant {
    const char* label;
    std::vector<std::string> options;
    bool symbols;
};

const std::vector<Variant> kVariants = {
    {"no option", {}, false},
    {"-t 0.01", {"-t", "0.01"}, false},
    {"-s FONT", {"-s", "FONT"}, true},
};

RunResult convert_file(const std::string& raw, const Variant& v) {
    RunOptions options;
    options.args = v.options;
    options.args.push_back("IN.DXF");
    return convert(raw, options);
}

// One drawing of the corpus, converted the three ways.
void check_drawing(const std::string& file) {
    const std::string raw = read_file(kCorpusDir / file);
    ASSERT_FALSE(raw.empty()) << "cannot read " << file;

    if (kNotAscii.count(file) != 0) {
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(v.label);
            RunResult r = convert_file(raw, v);
            EXPECT_EQ(r.status, 1);
            // The banner's two lines, then the refusal and nothing else.
            std::size_t after_banner = r.err.find('\n', r.err.find('\n') + 1);
            ASSERT_NE(after_banner, std::string::npos) << r.err;
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "DXF to VELM converter version 1.01 14 Jan 1991\n");
            EXPECT_EQ(r.err.substr(after_banner + 1), "IN.DXF is not an ASCII DXF file\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.files.size(), 1u) << "an output file was written";
        }
        return;
    }

    const Scan scan = Scanner(raw).run();
    // The files follow from the parts the block pass writes, 96 to a file;
    // the SUBFIL list of every part from the names the directory holds.
    const std::size_t file_count = (scan.parts.size() + 95) / 96;

    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.label);
        RunResult r = convert_file(raw, v);
        ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
        EXPECT_EQ(r.err.find("ERROR: insuficient memory"), std::string::npos);
        EXPECT_EQ(r.err.find("part full"), std::string::npos);
        EXPECT_EQ(occurrences(r.err, "\nERROR: insert not found\n"), scan.inserts_not_found);
        EXPECT_EQ(occurrences(r.err, "\nERROR: zero radius\n"), scan.zero_radius);

        std::vector<std::string> names, contents;
        std::string instructions = "Use FILE READ MULTI on:\n\tIN.TX3 and create IN.DT3\n";
        for (std::size_t k = 0; k < file_count; ++k) {
            const std::string n = k == 0 ? "" : std::to_string(k);
            names.push_back("IN" + n + ".TX3");
            if (k > 0) instructions += "\tIN" + n + ".TX3 and create IN" + n + ".DT3\n";
            auto it = r.files.find(names.back());
            ASSERT_NE(it, r.files.end()) << names.back() << " was not written";
            contents.push_back(it->second);
        }
        EXPECT_EQ(r.files.size(), file_count + 1) << "files other than IN.DXF and the expected TX3 files";
        EXPECT_TRUE(r.err.ends_with(instructions))
            << r.err.substr(r.err.size() - std::min<std::size_t>(r.err.size(), 300));

        std::vector<tx3check::Fault> faults = tx3check::check_files(names, contents);
        std::string fault_text;
        for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 10); ++i)
            fault_text += tx3check::format_fault(faults[i]) + "\n";
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << fault_text;

        std::string mismatches;
        long mismatch_count = 0;
        auto expect_count = [&](std::size_t number, const Tx3Part& got, const std::string& keyword, long want) {
            auto it = got.counts.find(keyword);
            long have = it == got.counts.end() ? -1 : it->second;
            if (have != want && ++mismatch_count <= 12)
                mismatches += "part " + std::to_string(number) + " (" + got.name + ") " + keyword + ": TX3 " +
                              std::to_string(have) + ", drawing " + std::to_string(want) + "\n";
        };
        for (std::size_t k = 0; k < file_count; ++k) {
            SCOPED_TRACE(names[k]);
            std::vector<Tx3Part> parts = tx3_parts(contents[k]);
            ASSERT_EQ(parts.size(), 96u);
            for (std::size_t p = 0; p < 96; ++p) {
                const std::size_t index = k * 96 + p;  // part number - 1
                if (index >= scan.parts.size()) {
                    EXPECT_EQ(parts[p].name, std::string(8, ' ')) << "fill part " << p + 1;
                    EXPECT_TRUE(parts[p].counts.empty()) << "fill part " << p + 1 << " has sections";
                    continue;
                }
                const ScannedPart& want = scan.parts[index];
                std::string want_name = want.name.substr(0, 8);
                want_name.resize(8, ' ');
                EXPECT_EQ(parts[p].name, index == 0 ? "DATABASE" : want_name) << "part " << index + 1;
                const Counts& c = want.counts;
                expect_count(index + 1, parts[p], "LINES", c.lines);
                expect_count(index + 1, parts[p], "CIRCLE", c.circles);
                expect_count(index + 1, parts[p], "PLANES", c.planes);
                expect_count(index + 1, parts[p], "SUBPAR", c.subparts + (v.symbols ? c.text_chars : 0));
                expect_count(index + 1, parts[p], "CURVES", c.curves);
                expect_count(index + 1, parts[p], "SUBFIL",
                             static_cast<long>(scan.directory.size() / 96) + 1 + (v.symbols ? 1 : 0));
            }
        }
        EXPECT_EQ(mismatch_count, 0) << mismatches;
    }
}

// Every drawing of the folder, found when the test runs; the drawings that
// must be refused among them.
TEST(Corpus, EveryDrawingConvertsCleanlyAndItsCountsMatch) {
    require_corpus();
    if (IsSkipped() || HasFailure()) return;
    const std::vector<std::string> files = corpus_files();
    for (const std::string& name : kNotAscii)
        EXPECT_TRUE(std::binary_search(files.begin(), files.end(), name)) << name << " is not in " << kCorpusDir;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        check_drawing(file);
    }
}

std::string point_line(double x, double y, double z, int colour, int layer) {
    char buf[96];
    std::snprintf(buf, sizeof buf, " %20.6E%20.6E%20.6E %3d %3d", x, y, z, colour, layer);
    return buf;
}

std::string line_line(long start, long end, int colour, int layer) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %10ld%10ld %3d %3d 0", start, end, colour, layer);
    return buf;
}

std::string circle_line(const std::vector<long>& p, int colour, int layer) {
    char buf[96];
    std::snprintf(buf, sizeof buf, " %10ld%10ld%10ld%10ld%10ld %3d %3d", p[0], p[1], p[2], p[3], p[4], colour, layer);
    return buf;
}

std::string header(const char* keyword, long count) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "**** %s%*ld", keyword, static_cast<int>(12 - std::strlen(keyword)), count);
    return buf;
}

// The drawings whose faults stop or bend the conversion, with what the
// conversion must make of them.
TEST(CorpusMalformed, FaultyDrawingsConvertAsTheReaderRulesSay) {
    require_corpus();
    if (IsSkipped() || HasFailure()) return;
    using Lines = std::vector<std::string>;
    struct Case {
        const char* file;
        std::function<void(const RunResult&)> check;
    };
    const std::vector<Case> cases = {
        // Numbers with a decimal comma are read up to the comma: "2,5" is 2
        // and "0,1" is 0. The four LINEs become the edges of a 2 x 2 square,
        // in colour 0 (the explicit colour, equal to that of layer "0").
        {"decimal_comma_values.dxf",
         [](const RunResult& r) {
             const std::string& tx3 = r.files.at("IN.TX3");
             EXPECT_EQ(section(tx3, 0, "POINTS"),
                       (Lines{header("POINTS", 4), point_line(0, 0, 0, 0, 1), point_line(2, 0, 0, 0, 1),
                              point_line(2, 2, 0, 0, 1), point_line(0, 2, 0, 0, 1)}));
             EXPECT_EQ(section(tx3, 0, "LINES"),
                       (Lines{header("LINES", 4), line_line(1, 2, 0, 1), line_line(2, 3, 0, 1), line_line(3, 4, 0, 1),
                              line_line(4, 1, 0, 1)}));
         }},
        // The VERTEX alone in ENTITIES is an unconverted entity type; ENDSEC
        // ends the part, and the "EOF" line that lacks its code is never a
        // group (the later passes stop at it as a code line that is no number).
        {"eof_without_group_code.dxf",
         [](const RunResult& r) {
             EXPECT_EQ(section(r.files.at("IN.TX3"), 0, "POINTS"), (Lines{header("POINTS", 0)}));
             EXPECT_EQ(r.out, "\n\nEntity types skipped: \nVERTEX\n\n");
         }},
        // Only the first of the 397 ENTITIES sections is converted. It holds
        // TEXT entities only, so without a symbol file the part is empty,
        // although later sections hold 1441 LINEs.
        {"repeated_entities_sections_no_eof.dxf",
         [](const RunResult& r) {
             const std::string& tx3 = r.files.at("IN.TX3");
             EXPECT_EQ(section(tx3, 0, "POINTS"), (Lines{header("POINTS", 0)}));
             EXPECT_EQ(section(tx3, 0, "LINES"), (Lines{header("LINES", 0)}));
             EXPECT_EQ(r.out, "\n\nEntity types skipped: \nTEXT\n\n");
         }},
        // The junk after EOF begins with a code line that is no number; the
        // CIRCLE before it (radius 1.5 at the origin, on a layer the drawing
        // has no table for) is converted whole.
        {"trash_after_eof_r12.dxf",
         [](const RunResult& r) {
             const std::string& tx3 = r.files.at("IN.TX3");
             EXPECT_EQ(section(tx3, 0, "POINTS"), (Lines{header("POINTS", 3), point_line(0, 0, 0, 1, 1),
                                                         point_line(1.5, 0, 0, 1, 1), point_line(0, -1.5, 0, 1, 1)}));
             EXPECT_EQ(section(tx3, 0, "CIRCLE"), (Lines{header("CIRCLE", 1), circle_line({1, 2, 3, 0, 0}, 1, 1)}));
         }},
        // The search for a block's name passes over code-0 groups: the third,
        // nameless block takes "ENTITIES" from the next section as its name,
        // so the directory holds three names. The block pass, which stops at
        // ENDSEC while a name is still due, writes only the two named blocks.
        {"r12_blocks_without_names.dxf",
         [](const RunResult& r) {
             const std::string& tx3 = r.files.at("IN.TX3");
             EXPECT_EQ(part_lines(tx3, 1).front(), "Part name=\"$Model_S\"");
             EXPECT_EQ(part_lines(tx3, 2).front(), "Part name=\"$Paper_S\"");
             EXPECT_EQ(part_lines(tx3, 3), (Lines{"Part name=\"        \"", "**** END        0"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string raw = read_file(kCorpusDir / c.file);
        ASSERT_FALSE(raw.empty()) << "cannot read " << c.file;
        RunResult r = convert(raw);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.files.count("IN.TX3"), 1u);
        c.check(r);
    }
}

// With "--extended" and a symbol file: every drawing converts cleanly or is
// refused as without the modifier, every output passes the checker, and the
// entity types still reported as skipped hold at most 2% of the entities of
// the ENTITIES and BLOCKS sections (VERTEX and SEQEND, which belong to a
// polyline, not counted).
TEST(CorpusExtended, ConvertsAllButAFewPercentOfTheEntities) {
    require_corpus();
    if (IsSkipped() || HasFailure()) return;
    long entities = 0, skipped = 0;
    std::map<std::string, long> skipped_by_type;
    for (const std::string& file : corpus_files()) {
        SCOPED_TRACE(file);
        const std::string raw = read_file(kCorpusDir / file);
        RunOptions options;
        options.args = {"--extended", "-s", "FONT.DT3", "IN.DXF"};
        RunResult r = convert(raw, options);
        if (kNotAscii.count(file) != 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.ends_with("IN.DXF is not an ASCII DXF file\n")) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);

        std::vector<std::string> names, contents;
        for (const auto& [name, content] : r.files) {
            if (name == "IN.DXF") continue;
            names.push_back(name);
            contents.push_back(content);
        }
        std::vector<tx3check::Fault> faults = tx3check::check_files(names, contents);
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << tx3check::format_fault(faults[0]);

        // The entities of the drawing by type, counted on the groups themselves.
        std::map<std::string, long> by_type;
        for (const char* name : {"ENTITIES", "BLOCKS"}) {
            Stream s(raw);
            if (!s.seek_section(name)) continue;
            Group g;
            while (s.next(g) && !g.is(0, "ENDSEC")) {
                if (g.code != 0 || g.text == "BLOCK" || g.text == "ENDBLK" || g.text == "VERTEX" || g.text == "SEQEND")
                    continue;
                ++by_type[g.text];
                ++entities;
            }
        }
        // The closing report: the skipped types on one line, separated by ", ".
        const std::string heading = "Entity types skipped: \n";
        const std::size_t at = r.out.find(heading);
        ASSERT_NE(at, std::string::npos) << r.out;
        std::string list = r.out.substr(at + heading.size());
        list = list.substr(0, list.find('\n'));
        for (std::size_t start = 0; start < list.size();) {
            std::size_t comma = list.find(", ", start);
            const std::string type = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            EXPECT_NE(type, "POLYLINE (3D mesh)");
            if (type != "VERTEX" && type != "SEQEND") {
                skipped += by_type[type];
                skipped_by_type[type] += by_type[type];
            }
            start = comma == std::string::npos ? list.size() : comma + 2;
        }
    }
    std::string detail;
    for (const auto& [type, n] : skipped_by_type) detail += type + " " + std::to_string(n) + "\n";
    EXPECT_GT(entities, 0);
    EXPECT_LE(static_cast<double>(skipped), 0.02 * static_cast<double>(entities))
        << skipped << " of " << entities << " entities skipped:\n"
        << detail;
    RecordProperty("skipped_entities", std::to_string(skipped) + " of " + std::to_string(entities));
}

}  // namespace
}  // namespace tarnex::test
