/*
 * Checks TX3 drawing files and returns their faults as text with file and line. Each file first
 * goes through FileChecker, which splits it into lines, parts and sections, reports what is wrong
 * inside it and condenses it into a FileInfo. RunChecker then needs the FileInfo of all files at
 * once to compare file lists and follow references from part to part. Both passes append to one
 * shared list through Faults and carry on after a fault, so one call can report many. At the end
 * check_files sorts that list by file and line and cuts it to a limit per file.
 */
#include "check/tx3_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "check/tx3_reader.h"

namespace tx3check {
namespace {

using tx3::is_blank;
using tx3::kCircle;
using tx3::kCurves;
using tx3::kEndLine;
using tx3::kHeaderStart;
using tx3::Kind;
using tx3::kKeyword;
using tx3::kKinds;
using tx3::kLines;
using tx3::kPartsPerFile;
using tx3::kPlanes;
using tx3::kPoints;
using tx3::kSubfil;
using tx3::kSubpar;
using tx3::rtrim;
using tx3::starts_with;
using tx3::to_long;
using tx3::to_real;
using tx3::tokens;

// The limit is applied after sorting, so the faults kept are the first ones by line number,
// whichever pass found them.
constexpr std::size_t kMaxFaultsPerFile = 50;
constexpr long kHighestSymbol = 59;  // text symbols are 1..10 and 34..59

// Compared with the whole quoted name, so a name of seven or nine blanks does not count as the
// empty name.
const std::string kEmptyName(8, ' ');
// Six blanks and a zero. It is compared with the complete line text, so a trailing blank or a
// different indent is reported although the value is still 0.
const std::string kCurveEndLine = "      0";

constexpr std::size_t kSectionHeaderLength = 17;

// ---------------------------------------------------------------------------
// Small text helpers.

bool ends_with(std::string_view text, std::string_view suffix) {
    // The size test must come first: the sizes are unsigned, and a suffix longer than the text
    // would make the subtraction wrap around.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Changes only the letters a to z and does not depend on the locale; all other bytes pass through
// as they are.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The last component of a path (either separator, as the files may come from
// either kind of system).
std::string_view base_name(std::string_view path) {
    // Looks for the last of either separator, so "a/b\C.TX3" gives "C.TX3". A path that ends in a
    // separator gives an empty name.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// All tokens as integers, when the line has exactly `count` of them.
std::optional<std::vector<long>> integers(std::string_view text, std::size_t count) {
    // The result is all or nothing: a single token that is not an integer rejects the line, so
    // callers may index up to count without further tests.
    std::vector<std::string_view> toks = tokens(text);
    if (toks.size() != count) return std::nullopt;
    std::vector<long> out;
    for (std::string_view t : toks) {
        std::optional<long> v = to_long(t);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// ---------------------------------------------------------------------------
// What the per-file pass keeps for the checks that span parts and files.

struct Line {
    long number;
    std::string text;  // without its line end
};

// One sub-part reference, kept because its target can lie in a file that has not been read yet
// when this line is parsed.
struct Reference {
    long line;
    // Counts from 1 and selects an entry of the SUBFIL list of the part that holds the reference.
    long file_num;
    long sub_num;      // 0 when the third value was malformed
    std::string name;  // trailing blanks dropped
};

// The position in FileInfo::parts is the part's number less one, so faulty and empty parts are
// stored too; leaving one out would shift the target of every reference behind it.
struct PartInfo {
    long header_line = 0;
    std::string name;      // the characters between the quotes
    bool empty = false;    // the two-line filler part
    long subfil_line = 0;  // 0: the part has no SUBFIL section
    // Entries in file order, malformed ones included, so that entry number n is found at index n -
    // 1.
    std::vector<std::string> subfil;
    std::vector<Reference> references;
};

struct FileInfo {
    std::vector<PartInfo> parts;
    // Stays 0 for a file without lines; a fault placed there is printed without a line number.
    long last_line = 0;
};

// Holds the file's index rather than its name, so that sorting keeps the caller's order of files
// and equal names do not get mixed.
struct IndexedFault {
    std::size_t file;
    long line;
    std::string what;
};

// Collects faults for both passes. It stores only a reference, so the vector must outlive this
// object and every checker that uses it.
class Faults {
public:
    explicit Faults(std::vector<IndexedFault>& out) : out_(out) {}
    void add(std::size_t file, long line, std::string what) { out_.push_back({file, line, std::move(what)}); }

private:
    std::vector<IndexedFault>& out_;
};

// ---------------------------------------------------------------------------
// Checks of one file on its own.

class FileChecker {
public:
    FileChecker(std::size_t index, Faults& faults) : index_(index), faults_(faults) {}

    // The index i is a cursor shared with parse_part, which consumes at least the header line.
    // Each turn of the loop therefore moves forward, either by a part or by skipping to the next
    // header.
    FileInfo run(std::string_view bytes) {
        FileInfo info;
        std::vector<Line> lines = split_lines(bytes);
        info.last_line = lines.empty() ? 0 : lines.back().number;
        std::size_t i = 0;
        while (i < lines.size()) {
            if (!starts_with(lines[i].text, "Part ")) {
                // Reported once for a whole stretch of lines outside a part; the loop below then
                // skips to the next header.
                fault(lines[i].number, "expected a part header Part name=\"XXXXXXXX\"");
                while (i < lines.size() && !starts_with(lines[i].text, "Part ")) ++i;
                continue;
            }
            info.parts.push_back(parse_part(lines, i));
            // The test is for equality, so a file with 100 parts gets this fault once, at part 97.
            // The surplus parts are still parsed and checked.
            if (info.parts.size() == kPartsPerFile + 1) {
                fault(info.parts.back().header_line, "part 97 begins here: a TX3 file holds exactly 96 parts");
            }
        }
        if (info.parts.size() < kPartsPerFile) {
            fault(info.last_line,
                  "the file holds " + std::to_string(info.parts.size()) + " parts; a TX3 file holds exactly 96");
        }
        check_part_order(info);
        return info;
    }

private:
    void fault(long line, std::string what) { faults_.add(index_, line, std::move(what)); }

    // Splits at line feeds and checks that every line ends in CR LF. A file
    // with the wrong kind of line end usually has it on every line, so bare
    // line feeds are reported once, with their number.
    std::vector<Line> split_lines(std::string_view bytes) {
        // Returns the lines without their line ends, and reports line-end faults on the way so
        // that later checks need not deal with carriage returns.
        std::vector<Line> lines;
        long bare_lf_first = 0;
        long bare_lf_count = 0;
        for (const tx3::TextLine& raw : tx3::split_lines(bytes)) {
            const long number = raw.number;
            if (raw.has_lf && !raw.has_cr) {
                if (bare_lf_count++ == 0) bare_lf_first = number;
            }
            if (!raw.has_lf) {
                fault(number,
                      raw.has_cr ? "the last line ends in CR without LF" : "the last line has no line end (CR LF)");
            }
            // Makes a copy of its own, because stray carriage returns are removed from it and the
            // caller's bytes are only viewed.
            std::string text(raw.text);
            if (text.find('\r') != std::string::npos) {
                fault(number, "stray carriage return inside the line");
                // Removed after the report so that the same character does not cause further
                // faults, such as a header or end line that fails its exact comparison.
                std::erase(text, '\r');
            }
            lines.push_back({number, std::move(text)});
        }
        // Has to wait until the loop is over, since the message holds the total. The final sort
        // puts it back in its place by line number.
        if (bare_lf_count > 0) {
            fault(bare_lf_first, "line ends in LF without CR" +
                                     (bare_lf_count > 1 ? " (" + std::to_string(bare_lf_count) + " lines end like this)"
                                                        : std::string()));
        }
        return lines;
    }

    // On entry i stands on the header line. On return it stands behind the end line, or, when that
    // is absent, on the next "Part " line or at the end of the file.
    PartInfo parse_part(const std::vector<Line>& lines, std::size_t& i) {
        PartInfo part;
        const Line& header = lines[i++];
        part.header_line = header.number;
        std::string_view h = header.text;
        // The size test makes sure that the closing quote is a character of its own behind the
        // start text. With equal sizes the length computed below would wrap around.
        if (starts_with(h, kHeaderStart) && ends_with(h, "\"") && h.size() > kHeaderStart.size()) {
            part.name = std::string(h.substr(kHeaderStart.size(), h.size() - kHeaderStart.size() - 1));
            if (part.name.size() != 8) {
                fault(header.number, "part name " + quoted(part.name) + " has " + std::to_string(part.name.size()) +
                                         " characters between the quotes; it must have exactly 8");
            }
        } else {
            fault(header.number, "malformed part header; expected Part name=\"XXXXXXXX\"");
            // Takes the whole header line as the name, so that later messages about this part
            // still show something that can be found in the file.
            part.name = std::string(h);
        }

        // Pointers into the caller's vector, which does not change while the part is parsed; no
        // text is copied.
        std::vector<const Line*> body;
        // Stopping at "Part " as well confines a missing end line to its own part; otherwise the
        // next part would be swallowed as section lines.
        while (i < lines.size() && !starts_with(lines[i].text, "**** END") && !starts_with(lines[i].text, "Part ")) {
            body.push_back(&lines[i++]);
        }
        if (i < lines.size() && starts_with(lines[i].text, "**** END")) {
            // The prefix is enough to end the part. Deviations in the rest of the line are
            // reported, but the line is consumed all the same.
            if (lines[i].text != kEndLine) {
                fault(lines[i].number, "malformed end line; expected \"" + std::string(kEndLine) + "\"");
            }
            ++i;
        } else {
            fault(header.number, "part " + quoted(part.name) + " is not ended by \"" + std::string(kEndLine) + "\"");
        }

        // Only a part with both no lines and the name of 8 blanks counts as empty. A part with
        // blanks for a name but with sections is checked like any other.
        if (body.empty()) {
            part.empty = part.name == kEmptyName;
            if (!part.empty) {
                fault(header.number,
                      "part " + quoted(part.name) + " has no sections; only a part named with 8 blanks may be empty");
            }
            return part;
        }
        parse_sections(body, part);
        return part;
    }

    // A known section header with the lines that follow it. Nothing is filtered here, so the
    // number of entries is the number of lines actually present.
    struct Section {
        Kind kind;
        long header_line;
        long count;  // -1 when the header's count could not be read
        std::vector<const Line*> entries;
    };

    // Reads a section header line; reports its faults and returns nothing when
    // the keyword is not one of the seven.
    std::optional<Section> parse_header(const Line& line) {
        std::string_view t = line.text;
        tx3::SectionHeader h = tx3::parse_section_header(t);
        if (!h.kind) {
            fault(line.number, "unknown section header");
            return std::nullopt;
        }
        std::string_view keyword = h.keyword;
        // The count starts at -1 and is replaced only by a valid count that is not negative, which
        // lets check_count skip its comparison after a header fault.
        Section s{*h.kind, line.number, -1, {}};
        std::string_view field = h.field;
        std::optional<long> count = h.count;
        // Right-aligned means at least one blank in front and none behind: " 12" passes, "12 "
        // does not. The test for an empty field protects the access to its first and last
        // character.
        bool right_aligned = !field.empty() && field[0] == ' ' && !is_blank(field.back());
        if (!count) {
            fault(line.number, std::string(keyword) + " header has no valid count");
        } else if (t.size() != kSectionHeaderLength || !right_aligned || field.find('\t') != std::string_view::npos) {
            fault(line.number, std::string(keyword) + " header must be 17 characters with the count right-aligned");
        }
        // Tested apart from the layout, so a negative count in a badly aligned header gives two
        // faults.
        if (count && *count < 0) {
            fault(line.number, std::string(keyword) + " count is negative");
        } else if (count) {
            s.count = *count;
        }
        return s;
    }

    // Works in three steps: lines are grouped under their headers, one section of each kind is
    // chosen, and the chosen ones are checked. Repeated and misplaced sections are reported but
    // their entries are not checked.
    void parse_sections(const std::vector<const Line*>& body, PartInfo& part) {
        std::vector<Section> found;
        bool in_unknown = false;
        bool stray_reported = false;
        for (const Line* line : body) {
            if (starts_with(line->text, "****")) {
                std::optional<Section> s = parse_header(*line);
                // Lines under an unknown header are dropped until a known one comes. Otherwise
                // they would be added to the section before and spoil its count.
                in_unknown = !s;
                if (s) found.push_back(std::move(*s));
            } else if (!found.empty() && !in_unknown) {
                found.back().entries.push_back(line);
            } else if (found.empty() && !stray_reported) {
                fault(line->number, "line before the POINTS header");
                stray_reported = true;
            }
        }

        // Keep the sections that come in order; report missing, repeated and
        // misplaced ones.
        const Section* by_kind[kKinds] = {};
        // The lowest kind that may still come. If it is 2 and a section of kind 4 arrives, kinds 2
        // and 3 are reported missing and it becomes 5; a later section of kind 2 is out of order,
        // a second one of kind 4 is repeated.
        int next = 0;
        for (const Section& s : found) {
            if (s.kind >= next) {
                for (int k = next; k < s.kind; ++k) {
                    fault(s.header_line,
                          std::string("section ") + kKeyword[k] + " is missing before " + kKeyword[s.kind]);
                }
                by_kind[s.kind] = &s;
                next = s.kind + 1;
            } else {
                fault(s.header_line, std::string("section ") + kKeyword[s.kind] +
                                         (by_kind[s.kind] ? " is repeated" : " is out of order"));
            }
        }
        // There is at least one line here, because parse_part returns early for a part without
        // any.
        long last = body.back()->number;
        for (int k = next; k < kKinds; ++k) {
            fault(last, std::string("section ") + kKeyword[k] + " is missing at the end of part " + quoted(part.name));
        }

        // The points come first because their number is the upper limit for the point numbers in
        // the other sections. Without a POINTS section the limit is 0 and any point number is out
        // of range.
        long points = by_kind[kPoints] ? check_points(*by_kind[kPoints]) : 0;
        if (by_kind[kSubfil]) check_subfil(*by_kind[kSubfil], part);
        if (by_kind[kSubpar]) check_subpar(*by_kind[kSubpar], points, part);
        if (by_kind[kLines]) check_lines(*by_kind[kLines], points);
        if (by_kind[kCircle]) check_circles(*by_kind[kCircle], points);
        if (by_kind[kPlanes]) check_planes(*by_kind[kPlanes], points);
        if (by_kind[kCurves]) check_curves(*by_kind[kCurves], points);
    }

    void check_count(const Section& s, long actual, const char* what) {
        // A count of -1 stands for a header that was already reported, so no second fault is
        // raised for it.
        if (s.count >= 0 && s.count != actual) {
            fault(s.header_line, std::string(kKeyword[s.kind]) + " count is " + std::to_string(s.count) +
                                     " but the section holds " + std::to_string(actual) + " " + what);
        }
    }

    // Every entry line begins with a blank; reports it once per section.
    bool entry_start_ok(const Line& line, bool& reported) {
        // An empty line fails too. The caller owns the flag and goes on to examine the line
        // whatever the result.
        if (!line.text.empty() && line.text[0] == ' ') return true;
        if (!reported) fault(line.number, "entry line does not begin with a blank");
        reported = true;
        return false;
    }

    void check_point_number(long line, long number, long points, const char* where) {
        // Point numbers start at 1. The upper limit is the number of lines found in the section,
        // not the count its header claims.
        if (number < 1 || number > points) {
            fault(line, "point number " + std::to_string(number) + " " + where + " is out of range 1.." +
                            std::to_string(points));
        }
    }

    long check_points(const Section& s) {
        bool reported = false;
        for (const Line* line : s.entries) {
            entry_start_ok(*line, reported);
            std::vector<std::string_view> toks = tokens(line->text);
            // The size test guards the access to the fourth and fifth token, which must be
            // integers.
            bool ok = toks.size() == 5 && to_long(toks[3]) && to_long(toks[4]);
            bool finite = true;
            // Stops at the first unreadable value but goes on after a non-finite one, so a line
            // with both problems is reported as malformed.
            for (std::size_t k = 0; ok && k < 3; ++k) {
                std::optional<double> v = to_real(toks[k]);
                if (!v)
                    ok = false;
                else if (!std::isfinite(*v))
                    finite = false;
            }
            if (!ok) {
                fault(line->number, "malformed point line; expected x, y, z, colour and layer");
            } else if (!finite) {
                fault(line->number, "non-finite coordinate");
            }
        }
        // Malformed lines count as well. A point's number is its position, so leaving one out
        // would cause false range faults in later sections.
        long points = static_cast<long>(s.entries.size());
        check_count(s, points, "point lines");
        return points;
    }

    void check_subfil(const Section& s, PartInfo& part) {
        // Set even when the section has no entries: a non-zero value marks that the section
        // exists, and the checks across files rely on that.
        part.subfil_line = s.header_line;
        bool reported = false;
        for (const Line* line : s.entries) {
            entry_start_ok(*line, reported);
            // Drops the leading blank. The minimum keeps the start position within an empty line,
            // where substr would throw for position 1.
            std::string_view name = std::string_view(line->text).substr(std::min<std::size_t>(1, line->text.size()));
            // The order matters: the suffix and length tests prove that there is a first character
            // before it is read. That character must not be another blank.
            if (!ends_with(name, ".DT3") || name.size() <= 4 || is_blank(name[0])) {
                fault(line->number, "file-name line must be a blank and NAME.DT3");
            }
            // Stored even if malformed, so that the entries behind it keep their numbers.
            part.subfil.emplace_back(name);
        }
        check_count(s, static_cast<long>(s.entries.size()), "file-name lines");
    }

    // Only asks whether there are nine readable values. Infinite values and NaN pass here and are
    // reported by check_subpar, which keeps the pairing of lines intact.
    bool is_matrix_line(const Line& line) {
        std::vector<std::string_view> toks = tokens(line.text);
        if (toks.size() != 9) return false;
        for (std::string_view t : toks) {
            if (!to_real(t)) return false;
        }
        return true;
    }

    // The second line of a sub-part: file number, name (any text, possibly
    // blank), the packed sub-part number, the insertion point and 257. The
    // name is what remains between the first and the last three values.
    std::optional<Reference> parse_reference(const Line& line, long points) {
        // A line that does not fit gives no fault here, because check_subpar may still try it as a
        // matrix line. Wrong values in a line that does fit are reported at once and the reference
        // is kept.
        std::optional<tx3::ReferenceLine> parsed = tx3::parse_reference_line(line.text);
        if (!parsed) return std::nullopt;
        const long code = parsed->code;
        Reference ref{line.number, parsed->file_num, 0, std::move(parsed->name)};
        if (ref.name.size() > 8) {
            fault(line.number, "sub-part name " + quoted(ref.name) + " is longer than 8 characters");
        }
        // For example 327683 is 5 * 65536 + 3 and belongs to sub-part 5. If the code does not fit,
        // sub_num stays 0 and check_reference later skips the target.
        if (std::optional<long> sub_num = tx3::sub_num_of_code(code)) {
            ref.sub_num = *sub_num;
        } else {
            fault(line.number, "third value " + std::to_string(code) + " is not sub-part number * 65536 + 3");
        }
        check_point_number(line.number, parsed->point, points, "of a sub-part insertion point");
        if (parsed->tag != tx3::kReferenceTag) {
            fault(line.number,
                  "last value of a sub-part reference is " + std::to_string(parsed->tag) + "; it must be 257");
        }
        return ref;
    }

    void check_subpar(const Section& s, long points, PartInfo& part) {
        bool reported = false;
        long subparts = 0;
        // This pointer is the state of the loop: null means that a matrix line is expected,
        // otherwise a reference line. The state decides which form is tried first, since a
        // reference whose name consists of five numbers would also read as nine values.
        const Line* open_matrix = nullptr;  // a matrix line still waiting for its reference
        for (const Line* line : s.entries) {
            entry_start_ok(*line, reported);
            if (!open_matrix) {
                if (is_matrix_line(*line)) {
                    ++subparts;
                    open_matrix = line;
                    for (std::string_view t : tokens(line->text)) {
                        // The value can be dereferenced because is_matrix_line has already
                        // accepted each token. One fault per line is enough, hence the break.
                        if (!std::isfinite(*to_real(t))) {
                            fault(line->number, "non-finite matrix value");
                            break;
                        }
                    }
                } else if (std::optional<Reference> ref = parse_reference(*line, points)) {
                    // Counted and kept although its matrix is absent, so the section count stays
                    // meaningful and the target is still checked.
                    ++subparts;
                    fault(line->number, "sub-part reference line without its matrix line");
                    part.references.push_back(std::move(*ref));
                } else {
                    fault(line->number, "malformed sub-part matrix line; expected nine values");
                }
                continue;
            }
            if (std::optional<Reference> ref = parse_reference(*line, points)) {
                part.references.push_back(std::move(*ref));
                open_matrix = nullptr;
            } else if (is_matrix_line(*line)) {
                // The fault belongs to the earlier matrix line; the new one takes its place.
                // Matrix, matrix, reference thus counts as two sub-parts with one fault.
                fault(open_matrix->number, "sub-part matrix line is not followed by its reference line");
                ++subparts;
                open_matrix = line;
            } else {
                fault(line->number,
                      "malformed sub-part reference line; expected file number, name, sub-part code, "
                      "point and 257");
                // The unreadable line is taken as the second half of the pair, so the next line is
                // expected to be a matrix again and one bad line causes one fault.
                open_matrix = nullptr;
            }
        }
        if (open_matrix) {
            fault(open_matrix->number, "sub-part matrix line is not followed by its reference line");
        }
        check_count(s, subparts, "sub-parts");
    }

    void check_lines(const Section& s, long points) {
        bool reported = false;
        for (const Line* line : s.entries) {
            entry_start_ok(*line, reported);
            std::vector<std::string_view> toks = tokens(line->text);
            // The last value is compared as text, so "00" is rejected. The size test also covers
            // the tokens read in the loop below.
            bool ok = toks.size() == 5 && toks[4] == "0";
            for (std::size_t k = 0; ok && k < 4; ++k) ok = to_long(toks[k]).has_value();
            if (!ok) {
                fault(line->number, "malformed line entry; expected two point numbers, colour, layer and 0");
                // Leaves before the conversions below, which dereference their results without
                // another test.
                continue;
            }
            check_point_number(line->number, *to_long(toks[0]), points, "at the start of a line");
            check_point_number(line->number, *to_long(toks[1]), points, "at the end of a line");
        }
        check_count(s, static_cast<long>(s.entries.size()), "line entries");
    }

    // A full circle is c, a, b, 0, 0; an arc repeats its two curve points
    // backwards: c, a, b, b, a.
    void check_circles(const Section& s, long points) {
        bool reported = false;
        for (const Line* line : s.entries) {
            entry_start_ok(*line, reported);
            std::optional<std::vector<long>> v = integers(line->text, 7);
            if (!v) {
                fault(line->number, "malformed circle line; expected five point numbers, colour and layer");
                continue;
            }
            const std::vector<long>& p = *v;
            // Only the first three are range-checked; the other two must be 0 or repeats of these.
            for (std::size_t k = 0; k < 3; ++k) check_point_number(line->number, p[k], points, "in a circle");
            bool full = p[3] == 0 && p[4] == 0;
            // With points 5, 6, 7 an arc continues with 7, 6, while a full circle continues with
            // 0, 0.
            bool arc = p[3] == p[2] && p[4] == p[1];
            if (!full && !arc) {
                fault(line->number,
                      "circle points 4 and 5 must be 0, 0 (full circle) or repeat points 3 and 2 "
                      "(arc)");
            }
        }
        check_count(s, static_cast<long>(s.entries.size()), "circle lines");
    }

    // A face is its attribute line and pairs of point numbers; the pair whose
    // second number is 0 ends it, and only that pair may hold a first 0.
    void check_planes(const Section& s, long points) {
        // The pairs "4 5" and "6 0" name three points; "4 5", "6 7" and "0 0" name four. The state
        // is the open face and the number of points named so far.
        bool reported = false;
        long faces = 0;
        const Line* open_face = nullptr;
        long face_points = 0;
        for (const Line* line : s.entries) {
            entry_start_ok(*line, reported);
            std::vector<std::string_view> toks = tokens(line->text);
            // A single number starts a face even if the previous one is still open. That one is
            // reported at its own first line.
            if (toks.size() == 1 && to_long(toks[0])) {
                if (open_face) fault(open_face->number, "face is not terminated by a pair ending in 0");
                ++faces;
                open_face = line;
                face_points = 0;
                continue;
            }
            std::optional<std::vector<long>> pair = integers(line->text, 2);
            if (!pair) {
                fault(line->number, "malformed plane line; expected a face line or a pair of point numbers");
                continue;
            }
            if (!open_face) {
                // The pair opens a face of its own, so that the pairs behind it are checked as
                // usual and do not repeat this fault.
                fault(line->number, "pair of point numbers outside a face (no face line before it)");
                ++faces;
                open_face = line;
                face_points = 0;
            }
            long first = (*pair)[0];
            long second = (*pair)[1];
            bool last = second == 0;
            // The pair 0, 0 only ends the face and names no point. In any other pair a first
            // number of 0 goes to the range check and is reported there.
            if (!(last && first == 0)) {
                check_point_number(line->number, first, points, "in a face");
                ++face_points;
            }
            if (!last) {
                check_point_number(line->number, second, points, "in a face");
                ++face_points;
                continue;
            }
            // Tested only when the face is properly ended; an unterminated face gets just the
            // fault about its end.
            if (face_points < 3) {
                fault(line->number, "face names " + std::to_string(face_points) + " points; a face has at least 3");
            }
            open_face = nullptr;
        }
        if (open_face) fault(open_face->number, "face is not terminated by a pair ending in 0");
        check_count(s, faces, "faces");
    }

    // A curve is "3 colour layer", its vertex lines and the line "      0".
    void check_curves(const Section& s, long points) {
        bool reported = false;
        long curves = 0;
        const Line* open_curve = nullptr;
        for (const Line* line : s.entries) {
            entry_start_ok(*line, reported);
            std::vector<std::string_view> toks = tokens(line->text);
            // Three values open a curve even when they are wrong. Otherwise each vertex line
            // behind a bad start line would be reported as lying outside a curve.
            if (toks.size() == 3) {
                std::optional<std::vector<long>> v = integers(line->text, 3);
                if (!v) {
                    fault(line->number, "malformed curve line; expected 3, colour and layer");
                } else if ((*v)[0] != 3) {
                    fault(line->number, "curve line begins with " + std::to_string((*v)[0]) + "; it must begin with 3");
                }
                if (open_curve) fault(open_curve->number, "curve is not closed by the line \"      0\"");
                ++curves;
                open_curve = line;
                continue;
            }
            std::optional<long> vertex = toks.size() == 1 ? to_long(toks[0]) : std::nullopt;
            if (!vertex) {
                fault(line->number, "malformed curve line; expected a curve start or a vertex number");
                continue;
            }
            // Holds for a closing 0 as well: without an open curve there is nothing to close.
            if (!open_curve) {
                fault(line->number, "curve vertex line outside a curve");
                continue;
            }
            if (*vertex != 0) {
                check_point_number(line->number, *vertex, points, "in a curve");
                continue;
            }
            // The value 0 closes the curve whatever its layout; a different number of blanks is
            // reported but does not leave the curve open.
            if (line->text != kCurveEndLine) {
                fault(line->number, "curve end line must be exactly \"      0\"");
            }
            open_curve = nullptr;
        }
        if (open_curve) fault(open_curve->number, "curve is not closed by the line \"      0\"");
        check_count(s, curves, "curves");
    }

    // Empty parts only fill up the end of a file.
    void check_part_order(const FileInfo& info) {
        // Remembers the first empty part so that the message can name its line.
        const PartInfo* first_empty = nullptr;
        for (const PartInfo& p : info.parts) {
            if (p.empty && !first_empty) first_empty = &p;
            if (!p.empty && first_empty) {
                fault(p.header_line, "part " + quoted(p.name) + " follows an empty part (line " +
                                         std::to_string(first_empty->header_line) +
                                         "); empty parts only fill up the end of a file");
                // One report per file is enough, since every later part with content would repeat
                // it.
                return;
            }
        }
    }

    // Position of the file in the caller's list; it travels with each fault and is turned back
    // into a name at the end.
    std::size_t index_;
    Faults& faults_;
};

// ---------------------------------------------------------------------------
// Checks across parts and files.

// The part of a TX3 name before ".TX3" (any case), or nothing.
std::optional<std::string> tx3_stem(std::string_view name) {
    // Needs at least one character before the extension. The case of the stem is kept: "plan.tx3"
    // gives "plan".
    if (name.size() <= 4 || upper(name.substr(name.size() - 4)) != ".TX3") return std::nullopt;
    return std::string(name.substr(0, name.size() - 4));
}

bool ends_in_digit(std::string_view text) { return !text.empty() && text.back() >= '0' && text.back() <= '9'; }

// Treats the files either as one run, a main file with its numbered continuations, or as separate
// files. The choice decides how a SUBFIL entry is matched with a given file.
class RunChecker {
public:
    RunChecker(const std::vector<std::string>& names, const std::vector<FileInfo>& files, Faults& faults)
        : names_(names), files_(files), faults_(faults) {}

    void run() {
        if (files_.empty()) return;
        std::optional<std::string> stem = tx3_stem(names_[0]);
        // A single name passes names_look_like_run without any comparison. So a file such as
        // HOUSE2.TX3 whose first part is not DATABASE is taken as a lone continuation and not as
        // the main file of a run.
        bool run = stem && names_look_like_run(*stem) &&
                   !(first_part_name(0) != "DATABASE" && ends_in_digit(base_name(*stem)));
        if (run) {
            std::pair<std::size_t, const PartInfo*> first = check_same_subfil(0, files_.size());
            check_run_layout();
            // Skipped when no part has a SUBFIL section. Then no entry is linked to a file, and
            // each reference fails the range test in check_reference.
            if (first.second) check_run_subfil(*stem, first.first, *first.second);
        } else {
            for (std::size_t f = 0; f < files_.size(); ++f) check_same_subfil(f, f + 1);
            map_by_name();
        }
        // Must come last, as it reads symbol_ and the entry maps that the branches above fill in.
        check_references();
    }

private:
    void fault(std::size_t file, long line, std::string what) { faults_.add(file, line, std::move(what)); }

    std::string where(std::size_t file, long line) const { return names_[file] + ":" + std::to_string(line); }

    bool names_look_like_run(const std::string& stem) const {
        // Taken from the first name with its own case, so "plan.tx3" must be followed by
        // "plan1.tx3" and "plan2.tx3", in this order and with the same directory.
        std::string extension = names_[0].substr(stem.size());
        for (std::size_t f = 1; f < names_.size(); ++f) {
            if (names_[f] != stem + std::to_string(f) + extension) return false;
        }
        return true;
    }

    std::string first_part_name(std::size_t file) const {
        return files_[file].parts.empty() ? std::string() : files_[file].parts[0].name;
    }

    // Every part of files [begin, end) carries the SUBFIL list of the first part
    // that has one; returns that part and its file.
    std::pair<std::size_t, const PartInfo*> check_same_subfil(std::size_t begin, std::size_t end) {
        const PartInfo* reference = nullptr;
        std::size_t reference_file = 0;
        for (std::size_t f = begin; f < end; ++f) {
            for (const PartInfo& p : files_[f].parts) {
                if (p.subfil_line == 0) continue;
                // The first list found is the standard for the range; the others must have the
                // same entries in the same order. If none is found the returned pointer is null
                // and the file index has no meaning.
                if (!reference) {
                    reference = &p;
                    reference_file = f;
                } else if (p.subfil != reference->subfil) {
                    fault(f, p.subfil_line,
                          "SUBFIL list differs from the one at " + where(reference_file, reference->subfil_line));
                }
            }
        }
        return {reference_file, reference};
    }

    // The main file begins with "DATABASE"; a continuation file begins with a
    // block; only the last file holds empty parts.
    void check_run_layout() {
        if (!files_[0].parts.empty() && files_[0].parts[0].name != "DATABASE") {
            fault(0, files_[0].parts[0].header_line, "the first part of the main file must be named DATABASE");
        }
        for (std::size_t f = 0; f < files_.size(); ++f) {
            const std::vector<PartInfo>& parts = files_[f].parts;
            if (f > 0 && !parts.empty() && parts[0].empty) {
                fault(f, parts[0].header_line, "a continuation file must begin with a block part, not an empty part");
            }
            // The last file is exempt, because the filler parts belong there.
            if (f + 1 == files_.size()) continue;
            for (const PartInfo& p : parts) {
                if (p.empty) {
                    fault(f, p.header_line, "empty part in a file that is not the last of the run");
                    break;
                }
            }
        }
    }

    // Without a symbol file the list is BASE.DT3, BASE1.DT3 ... one entry per
    // file; a symbol file adds one entry in front.
    void check_run_subfil(const std::string& stem, std::size_t list_file, const PartInfo& list_part) {
        const std::vector<std::string>& list = list_part.subfil;
        const long list_line = list_part.subfil_line;
        std::size_t n = files_.size();
        if (list.size() != n && list.size() != n + 1) {
            fault(list_file, list_line,
                  "SUBFIL lists " + std::to_string(list.size()) + " files but the run has " + std::to_string(n) +
                      " TX3 files (expected " + std::to_string(n) + ", or " + std::to_string(n + 1) +
                      " with a symbol file)");
        }
        // Two files with three entries mean that entry 1 is the symbol file and entries 2 and 3
        // are the files. After a wrong length, already reported, a longer list is still read this
        // way.
        symbol_ = list.size() > n;
        std::size_t own = symbol_ ? 1 : 0;
        // Happens with an empty list, which has no main entry to compare.
        if (own >= list.size()) return;
        std::string main_entry = list[own];
        std::string expected_base = upper(base_name(stem)) + ".DT3";
        if (base_name(main_entry) != expected_base) {
            fault(list_file, list_line,
                  "SUBFIL entry " + std::to_string(own + 1) + " is " + main_entry + "; expected " + expected_base +
                      " for " + names_[0]);
        }
        // Cuts off the last four characters, normally ".DT3". Malformed entries are stored too, so
        // the minimum guards against one that is shorter.
        std::string prefix = main_entry.substr(0, main_entry.size() - std::min<std::size_t>(4, main_entry.size()));
        // Continuation names are built from the main entry as written, not from the TX3 name. A
        // wrong main entry therefore does not cause a fault for each entry behind it.
        for (std::size_t k = 1; own + k < list.size(); ++k) {
            std::string expected = prefix + std::to_string(k) + ".DT3";
            if (list[own + k] != expected) {
                fault(
                    list_file, list_line,
                    "SUBFIL entry " + std::to_string(own + k + 1) + " is " + list[own + k] + "; expected " + expected);
            }
        }
        // Links by position, even where a name was wrong. With a symbol file, entry 2 leads to
        // file index 0; the bound on n leaves surplus entries without a file.
        for (std::size_t e = own; e < list.size() && e - own < n; ++e)
            file_of_entry_[static_cast<long>(e + 1)] = e - own;
    }

    // Outside a run, a SUBFIL entry leads to a given file only when it names it.
    void map_by_name() {
        for (std::size_t f = 0; f < files_.size(); ++f) {
            const PartInfo* with_list = nullptr;
            // The first list stands for the whole file; parts that differ from it have been
            // reported by check_same_subfil.
            for (const PartInfo& p : files_[f].parts) {
                if (p.subfil_line != 0) {
                    with_list = &p;
                    break;
                }
            }
            if (!with_list) continue;
            for (std::size_t e = 0; e < with_list->subfil.size(); ++e) {
                std::string_view entry = base_name(with_list->subfil[e]);
                entry.remove_suffix(std::min<std::size_t>(4, entry.size()));
                for (std::size_t g = 0; g < files_.size(); ++g) {
                    std::optional<std::string> stem = tx3_stem(names_[g]);
                    // Only the TX3 name is put in capitals, so the entry has to be in capitals to
                    // match. When two given files share a base name, the later one wins. An entry
                    // without a match stays out of the map.
                    if (stem && upper(base_name(*stem)) == entry) per_file_map_[f][static_cast<long>(e + 1)] = g;
                }
            }
        }
    }

    void check_references() {
        for (std::size_t f = 0; f < files_.size(); ++f) {
            const std::map<long, std::size_t>& map = entry_map(f);
            for (const PartInfo& p : files_[f].parts) {
                for (const Reference& r : p.references) check_reference(f, p, r, map);
            }
        }
    }

    const std::map<long, std::size_t>& entry_map(std::size_t f) {
        auto it = per_file_map_.find(f);
        // In a run the per-file maps are empty and the shared map is used. Otherwise the shared
        // map is empty, so a file without its own map simply has no known targets.
        return it != per_file_map_.end() ? it->second : file_of_entry_;
    }

    void check_reference(std::size_t f, const PartInfo& part, const Reference& r,
                         const std::map<long, std::size_t>& map) {
        // Uses the list of the referring part itself. A part without a SUBFIL section has 0
        // entries, so any reference in it is reported.
        long entries = static_cast<long>(part.subfil.size());
        if (r.file_num < 1 || r.file_num > entries) {
            fault(f, r.line,
                  "file number " + std::to_string(r.file_num) + " is outside the SUBFIL list (1.." +
                      std::to_string(entries) + ")");
            return;
        }
        if (r.sub_num == 0) return;  // already reported as a malformed code
        // The symbol file is not among the given files, so only the highest number can be tested,
        // not the name.
        if (symbol_ && r.file_num == 1) {
            if (r.sub_num > kHighestSymbol) {
                fault(f, r.line, "symbol number " + std::to_string(r.sub_num) + " is outside 1..59");
            }
            return;
        }
        if (r.sub_num > kPartsPerFile) {
            fault(f, r.line, "sub-part number " + std::to_string(r.sub_num) + " is outside 1..96");
            return;
        }
        auto it = map.find(r.file_num);
        // The entry names a file that was not given. That is no fault; the target just cannot be
        // followed.
        if (it == map.end()) return;
        const std::size_t target_file = it->second;
        const std::vector<PartInfo>& parts = files_[target_file].parts;
        std::string target = "part " + std::to_string(r.sub_num) + " of " + names_[target_file];
        // Has to precede the access below; the file may hold fewer parts than the number allows.
        if (static_cast<std::size_t>(r.sub_num) > parts.size()) {
            fault(f, r.line, "sub-part refers to " + target + ", which the file does not hold");
            return;
        }
        const PartInfo& t = parts[static_cast<std::size_t>(r.sub_num - 1)];
        if (t.empty) {
            fault(f, r.line, "sub-part refers to " + target + ", which is an empty part");
        } else if (rtrim(t.name) != r.name) {
            fault(f, r.line,
                  "sub-part named " + quoted(r.name) + " refers to " + target + ", which is named " +
                      quoted(rtrim(t.name)));
        }
    }

    // Both vectors belong to the caller and have the same length; one index serves for both.
    const std::vector<std::string>& names_;
    const std::vector<FileInfo>& files_;
    Faults& faults_;
    // Set only for a run whose SUBFIL list is longer than the number of files.
    bool symbol_ = false;
    std::map<long, std::size_t> file_of_entry_;                        // run: entry number -> file index
    std::map<std::size_t, std::map<long, std::size_t>> per_file_map_;  // otherwise, per file
};

}  // namespace

std::vector<Fault> check_files(const std::vector<std::string>& names, const std::vector<std::string>& contents) {
    std::vector<IndexedFault> found;
    Faults faults(found);
    std::vector<FileInfo> files;
    // Names and contents are paired by index; whatever one vector holds beyond the length of the
    // other is ignored.
    std::size_t count = std::min(names.size(), contents.size());
    for (std::size_t f = 0; f < count; ++f) {
        files.push_back(FileChecker(f, faults).run(contents[f]));
    }
    // Cut to the same length as files, since names_look_like_run walks through all names and would
    // otherwise count one without contents.
    std::vector<std::string> used_names(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
    RunChecker(used_names, files, faults).run();

    // A stable sort keeps faults of the same line in the order they were found, so those from the
    // file's own check stand before those from the checks across files.
    std::stable_sort(found.begin(), found.end(), [](const IndexedFault& a, const IndexedFault& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    std::vector<Fault> out;
    std::map<std::size_t, std::size_t> per_file;
    for (std::size_t k = 0; k < found.size(); ++k) {
        const IndexedFault& x = found[k];
        std::size_t n = ++per_file[x.file];
        if (n <= kMaxFaultsPerFile) {
            out.push_back({names[x.file], x.line, x.what});
        } else if (n == kMaxFaultsPerFile + 1) {
            std::size_t more = 0;
            // Can stop at the first other file because sorting has put the faults of one file next
            // to each other.
            for (std::size_t j = k; j < found.size() && found[j].file == x.file; ++j) ++more;
            out.push_back({names[x.file], x.line, std::to_string(more) + " further faults in this file not shown"});
        }
    }
    return out;
}

std::string format_fault(const Fault& fault) {
    if (fault.line <= 0) return fault.file + ": " + fault.what;
    return fault.file + ":" + std::to_string(fault.line) + ": " + fault.what;
}

}  // namespace tx3check
