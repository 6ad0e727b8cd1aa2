/*
 * Builds small TX3 files in memory, damages them in one way at a time and expects the checker to
 * report exactly that damage. part_lines writes one part, single_file_run and two_file_run join
 * parts into valid 96-part files held as lines in a TxRun, and contents() turns those into raw
 * bytes for check_files. Each entry of kCases starts from a fresh valid run, edits it and returns
 * the file, line and message piece to expect. The edits find their target by exact line text, so
 * the formats used there must stay in step with part_lines.
 */
#include "check/tx3_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// printf into a std::string, as the TX3 writer formats its lines.
template <typename... Args>
std::string fmt(const char* format, Args... args) {
    // snprintf cuts longer text to 255 characters, so the buffer must stay above the longest line;
    // the matrix line, nine values of 11 characters, takes 99. Arguments must match the format in
    // type, hence c_str() for %s and 1L for %ld.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

using Lines = std::vector<std::string>;

struct Point {
    double x, y, z;
};
// file_num is the 1-based position in the SUBFIL list, sub_num the 1-based part within that file,
// and point a number among the points of the part that holds the reference.
struct Ref {
    int file_num;
    const char* name;
    long sub_num;
    int point;
};

// The lines of one non-empty part, in the TX3 formats.
struct PartContent {
    std::string name;
    std::vector<Point> points;
    Lines subfil;
    std::vector<Ref> refs;
    bool geometry = false;  // one line, a circle and an arc, a quad and a triangle, a curve
};

// Each count is taken from the data written after it, so an unedited part agrees with itself. The
// geometry is fixed and uses points 1 to 4, so a part that sets the flag needs at least four
// points.
Lines part_lines(const PartContent& p) {
    Lines out{fmt("Part name=\"%-8s\"", p.name.c_str())};
    out.push_back(fmt("**** POINTS%6d", static_cast<int>(p.points.size())));
    for (const Point& q : p.points) out.push_back(fmt(" %20.6lE%20.6lE%20.6lE %3d %3d", q.x, q.y, q.z, 7, 1));
    out.push_back(fmt("**** SUBFIL%6d", static_cast<int>(p.subfil.size())));
    for (const std::string& s : p.subfil) out.push_back(" " + s);
    out.push_back(fmt("**** SUBPAR%6d", static_cast<int>(p.refs.size())));
    for (const Ref& r : p.refs) {
        out.push_back(fmt(" %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf", 1.0, 0.0, 0.0,
                          0.0, 1.0, 0.0, 0.0, 0.0, 1.0));
        // The sub-part number is packed as number * 65536 + 3: part 2 is written as 131075.
        out.push_back(fmt(" %3d %-8s %7ld %7d %7d", r.file_num, r.name, r.sub_num * 65536 + 3, r.point, 257));
    }
    int n = p.geometry ? 1 : 0;
    // LINES is one letter shorter than the other keywords, so its count is seven wide instead of
    // six; both ways give the 17 characters of a header (5 + 5 + 7 and 5 + 6 + 6).
    out.push_back(fmt("**** LINES%7d", n));
    if (p.geometry) out.push_back(fmt(" %10ld%10ld %3d %3d %c", 1L, 2L, 7, 1, '0'));
    out.push_back(fmt("**** CIRCLE%6d", 2 * n));
    if (p.geometry) {
        // Zeros as fourth and fifth point make a full circle; the next line makes an arc by
        // repeating the third and second point, in that order.
        out.push_back(fmt(" %10ld%10ld%10ld%10ld%10ld %3d %3d", 1L, 2L, 3L, 0L, 0L, 7, 1));
        out.push_back(fmt(" %10ld%10ld%10ld%10ld%10ld %3d %3d", 1L, 2L, 3L, 3L, 2L, 7, 1));
    }
    out.push_back(fmt("**** PLANES%6d", 2 * n));
    if (p.geometry) {
        // A quadrilateral 1 2 3 4 and a triangle 1 2 3, colour 7 on layer 1.
        const std::vector<std::vector<std::pair<long, long>>> faces{{{1, 2}, {3, 4}, {0, 0}}, {{1, 2}, {3, 0}}};
        // Points go two to a line and a zero in second place ends the face. Four points fill two
        // lines, so the quad needs the extra pair 0 0; the triangle has a free place and ends with
        // 3 0.
        for (const auto& face : faces) {
            out.push_back(fmt(" %6d", 7 + 256 * 1));
            for (auto [a, b] : face) out.push_back(fmt(" %6ld %6ld", a, b));
        }
    }
    out.push_back(fmt("**** CURVES%6d", n));
    if (p.geometry) {
        out.push_back(fmt(" %3d %3d %3d", 3, 7, 1));
        for (int v : {1, 2, 3}) out.push_back(fmt(" %6d", v));
        out.push_back("      0");
    }
    out.push_back("**** END        0");
    return out;
}

// The filler that pads a file to 96 parts. Cases that add or cut one part count on its two lines,
// and the cap test on the header being the first of them.
const Lines kEmptyPart{"Part name=\"        \"", "**** END        0"};

// names[i] belongs to files[i], so both must grow and shrink together. Lines are stored without
// their ends, which contents() adds.
struct TxRun {
    std::vector<std::string> names;
    std::vector<Lines> files;
    bool final_line_end = true;

    std::vector<std::string> contents() const {
        std::vector<std::string> out;
        for (const Lines& file : files) {
            std::string text;
            for (const std::string& line : file) text += line + "\r\n";
            // Takes off the two characters CR LF that the loop put after the last line.
            if (!final_line_end && !text.empty()) text.resize(text.size() - 2);
            out.push_back(text);
        }
        return out;
    }

    // 1-based number of the `nth` line of file `f` equal to `text`.
    long line_of(std::size_t f, const std::string& text, int nth = 1) const {
        for (std::size_t i = 0; i < files[f].size(); ++i) {
            // The short circuit lets --nth run on matching lines alone, so it counts matches, not
            // lines.
            if (files[f][i] == text && --nth == 0) return static_cast<long>(i + 1);
        }
        // A text that is not there fails the test at once, so a case cannot pass by leaving its
        // run undamaged. The 0 tells replace and erase to change nothing.
        ADD_FAILURE() << "no line \"" << text << "\" in " << names[f];
        return 0;
    }
};

const std::vector<Point> kSquare{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

void append(Lines& to, const Lines& part) { to.insert(to.end(), part.begin(), part.end()); }

// OUT.TX3 alone: DATABASE with one of every kind of entry, inserting the block
// DOOR (part 2), then 94 empty parts.
TxRun single_file_run() {
    Lines subfil{"OUT.DT3"};
    Lines file = part_lines({"DATABASE", kSquare, subfil, {{1, "DOOR", 2, 4}}, true});
    append(file, part_lines({"DOOR", {}, subfil, {}, false}));
    for (int i = 0; i < 94; ++i) append(file, kEmptyPart);
    return {{"OUT.TX3"}, {file}};
}

// A run with the symbol file FONT and 96 blocks: OUT.TX3 holds DATABASE and
// blocks B002..B096, OUT1.TX3 the block LAST and 95 empty parts. DATABASE
// places the text symbol A (34), the block B002 and the block LAST (part 97).
TxRun two_file_run() {
    // The symbol file takes position 1 and shifts the run's own files to 2 and 3, so file number 2
    // means OUT.TX3 here, where in the single-file run it is 1.
    Lines subfil{"FONT.DT3", "OUT.DT3", "OUT1.DT3"};
    Lines main =
        part_lines({"DATABASE", kSquare, subfil, {{1, "A", 34, 1}, {2, "B002", 2, 2}, {3, "LAST", 1, 3}}, true});
    for (int n = 2; n <= 96; ++n) append(main, part_lines({fmt("B%03d", n), {}, subfil, {}, false}));
    Lines cont = part_lines({"LAST", {{5, 5, 5}}, subfil, {}, false});
    for (int i = 0; i < 95; ++i) append(cont, kEmptyPart);
    return {{"OUT.TX3", "OUT1.TX3"}, {main, cont}};
}

std::vector<tx3check::Fault> check(const TxRun& run) { return tx3check::check_files(run.names, run.contents()); }

// One line per fault, so an empty string means no fault, and a failed expectation shows the full
// list.
std::string all(const std::vector<tx3check::Fault>& faults) {
    std::string out;
    for (const tx3check::Fault& f : faults) out += tx3check::format_fault(f) + "\n";
    return out;
}

TEST(Tx3Check, ValidRunsHaveNoFault) {
    // The SUBFIL list still names three files though one is given. Under the name OUT1.TX3 that
    // must pass; the same shortage under OUT.TX3 is a fault in a later case.
    TxRun alone = two_file_run();
    alone.names = {"OUT1.TX3"};  // a continuation file on its own: internal checks only
    alone.files.erase(alone.files.begin());
    for (const TxRun& run : {single_file_run(), two_file_run(), alone}) {
        EXPECT_EQ(all(check(run)), "") << "run of " << run.names.size() << " file(s), first " << run.names[0];
    }
}

// Each case corrupts a valid run and names the fault it must produce: file,
// line and a piece of the message.
struct Expect {
    std::string file;
    long line;
    std::string what;
};

struct Case {
    const char* name;
    TxRun (*base)();
    // Edits the run in place. The line it returns refers to the edited file, so a lookup made
    // before lines are removed above the target would be off.
    std::function<Expect(TxRun&)> corrupt;
};

// Replaces the `nth` line equal to `from` in file `f`; returns its number.
long replace(TxRun& run, std::size_t f, const std::string& from, const std::string& to, int nth = 1) {
    long line = run.line_of(f, from, nth);
    if (line > 0) run.files[f][static_cast<std::size_t>(line - 1)] = to;
    return line;
}

long erase(TxRun& run, std::size_t f, const std::string& text, int nth = 1) {
    long line = run.line_of(f, text, nth);
    if (line > 0) run.files[f].erase(run.files[f].begin() + (line - 1));
    return line;
}

// Must equal, byte for byte, the line part_lines writes for the DOOR reference, or the cases that
// replace it fail in line_of.
const std::string kDoorRef = fmt(" %3d %-8s %7ld %7d %7d", 1, "DOOR", 2L * 65536 + 3, 4, 257);
const std::string kQuadEnd = fmt(" %6ld %6ld", 0L, 0L);
const std::string kFace = fmt(" %6d", 263);

const Case kCases[] = {
    {"bare LF", single_file_run,
     [](TxRun& r) {
         // Lines 2 and 3 joined by a lone LF: line 2 ends without CR.
         r.files[0][1] += "\n" + r.files[0][2];
         // The joined text now sits in one entry, so the old third entry goes. contents() adds CR
         // LF after the joined text only, and later line numbers stay as they were.
         r.files[0].erase(r.files[0].begin() + 2);
         return Expect{"OUT.TX3", 2, "LF without CR"};
     }},
    {"stray CR", single_file_run,
     [](TxRun& r) {
         // contents() adds its own CR LF, so the line ends in CR CR LF and one CR is left inside
         // the text.
         r.files[0][0] += "\r";
         return Expect{"OUT.TX3", 1, "stray carriage return"};
     }},
    {"no final line end", single_file_run,
     [](TxRun& r) {
         r.final_line_end = false;
         return Expect{"OUT.TX3", static_cast<long>(r.files[0].size()), "no line end"};
     }},
    {"95 parts", single_file_run,
     [](TxRun& r) {
         // Two lines are one filler: 229 lines become 227, and the fault is expected on the last
         // of them.
         r.files[0].resize(r.files[0].size() - 2);
         return Expect{"OUT.TX3", static_cast<long>(r.files[0].size()), "holds 95 parts"};
     }},
    {"97 parts", single_file_run,
     [](TxRun& r) {
         append(r.files[0], kEmptyPart);
         return Expect{"OUT.TX3", static_cast<long>(r.files[0].size()) - 1, "part 97"};
     }},
    {"part name not 8 characters", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3", replace(r, 0, "Part name=\"DOOR    \"", "Part name=\"DOOR\""), "exactly 8"};
     }},
    {"named part without sections", single_file_run,
     [](TxRun& r) {
         long header = r.line_of(0, "Part name=\"DOOR    \"");
         long end = r.line_of(0, "**** END        0", 2);
         r.files[0].erase(r.files[0].begin() + header, r.files[0].begin() + (end - 1));
         return Expect{"OUT.TX3", header, "has no sections"};
     }},
    {"missing end line", single_file_run,
     [](TxRun& r) {
         erase(r, 0, "**** END        0");
         return Expect{"OUT.TX3", 1, "is not ended"};
     }},
    {"count mismatch", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3", replace(r, 0, "**** POINTS     4", "**** POINTS     5"),
                       "POINTS count is 5 but the section holds 4"};
     }},
    {"header not 17 characters", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3", replace(r, 0, "**** LINES      1", "**** LINES     1"), "17 characters"};
     }},
    {"missing section", single_file_run,
     [](TxRun& r) {
         long line = erase(r, 0, "**** CURVES     0");
         return Expect{"OUT.TX3", line - 1, "CURVES is missing"};
     }},
    {"point number out of range in a line", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3",
                       replace(r, 0, fmt(" %10ld%10ld %3d %3d %c", 1L, 2L, 7, 1, '0'),
                               fmt(" %10ld%10ld %3d %3d %c", 1L, 5L, 7, 1, '0')),
                       "point number 5 at the end of a line is out of range 1..4"};
     }},
    {"circle neither full nor arc", single_file_run,
     [](TxRun& r) {
         // Swapping 3 2 to 2 3 keeps both numbers within 1..4, so the range check stays quiet and
         // the arc rule alone is hit.
         return Expect{"OUT.TX3",
                       replace(r, 0, fmt(" %10ld%10ld%10ld%10ld%10ld %3d %3d", 1L, 2L, 3L, 3L, 2L, 7, 1),
                               fmt(" %10ld%10ld%10ld%10ld%10ld %3d %3d", 1L, 2L, 3L, 2L, 3L, 7, 1)),
                       "circle points 4 and 5"};
     }},
    {"unterminated face", single_file_run,
     [](TxRun& r) {
         // Without 0 0 the quad's pairs run into the next face. kFace occurs twice; the first
         // match is the quad's own line, where the fault is expected.
         erase(r, 0, kQuadEnd);
         return Expect{"OUT.TX3", r.line_of(0, kFace), "face is not terminated"};
     }},
    {"face of two points", single_file_run,
     [](TxRun& r) {
         // The triangle becomes 1 2 and then 0 0, properly closed but with two points; the fault
         // falls on the closing pair.
         return Expect{"OUT.TX3", replace(r, 0, fmt(" %6ld %6ld", 3L, 0L), kQuadEnd), "face names 2 points"};
     }},
    {"unclosed curve", single_file_run,
     [](TxRun& r) {
         erase(r, 0, "      0");
         return Expect{"OUT.TX3", r.line_of(0, fmt(" %3d %3d %3d", 3, 7, 1)), "curve is not closed"};
     }},
    {"non-finite coordinate", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3",
                       replace(r, 0, fmt(" %20.6lE%20.6lE%20.6lE %3d %3d", 1.0, 0.0, 0.0, 7, 1),
                               fmt(" %20.6lE%20.6lE%20.6lE %3d %3d", 1.0, HUGE_VAL, 0.0, 7, 1)),
                       "non-finite coordinate"};
     }},
    {"SUBFIL mismatch between parts", single_file_run,
     [](TxRun& r) {
         replace(r, 0, " OUT.DT3", " OTHER.DT3", 2);
         return Expect{"OUT.TX3", r.line_of(0, "**** SUBFIL     1", 2), "differs from the one at OUT.TX3:7"};
     }},
    {"SUBFIL names another base", single_file_run,
     [](TxRun& r) {
         // Renaming the file alone is enough, since its lists still say OUT.DT3.
         r.names[0] = "PLAN.TX3";
         return Expect{"PLAN.TX3", 7, "expected PLAN.DT3"};
     }},
    {"sub-part naming a filler part", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3",
                       replace(r, 0, kDoorRef, fmt(" %3d %-8s %7ld %7d %7d", 1, "DOOR", 3L * 65536 + 3, 4, 257)),
                       "part 3 of OUT.TX3, which is an empty part"};
     }},
    {"sub-part name differs from the part", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3",
                       replace(r, 0, kDoorRef, fmt(" %3d %-8s %7ld %7d %7d", 1, "WINDOW", 2L * 65536 + 3, 4, 257)),
                       "which is named \"DOOR\""};
     }},
    {"sub-part code not n*65536+3", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3",
                       replace(r, 0, kDoorRef, fmt(" %3d %-8s %7ld %7d %7d", 1, "DOOR", 2L * 65536 + 4, 4, 257)),
                       "not sub-part number * 65536 + 3"};
     }},
    {"sub-part file number outside the list", single_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3",
                       replace(r, 0, kDoorRef, fmt(" %3d %-8s %7ld %7d %7d", 2, "DOOR", 2L * 65536 + 3, 4, 257)),
                       "file number 2 is outside the SUBFIL list"};
     }},
    {"main file given without its continuation", two_file_run,
     [](TxRun& r) {
         r.names.pop_back();
         r.files.pop_back();
         return Expect{"OUT.TX3", 7, "SUBFIL lists 3 files but the run has 1"};
     }},
    {"wrong continuation name in SUBFIL", two_file_run,
     [](TxRun& r) {
         // The entry changes in both files and in each part that has a list, so the lists still
         // agree with each other and one fault remains, at the first of them.
         for (std::size_t f = 0; f < 2; ++f) {
             for (std::string& line : r.files[f]) {
                 if (line == " OUT1.DT3") line = " OUT2.DT3";
             }
         }
         return Expect{"OUT.TX3", 7, "SUBFIL entry 3 is OUT2.DT3; expected OUT1.DT3"};
     }},
    {"reference into the continuation file at a filler", two_file_run,
     [](TxRun& r) {
         return Expect{"OUT.TX3",
                       replace(r, 0, fmt(" %3d %-8s %7ld %7d %7d", 3, "LAST", 1L * 65536 + 3, 3, 257),
                               fmt(" %3d %-8s %7ld %7d %7d", 3, "LAST", 2L * 65536 + 3, 3, 257)),
                       "part 2 of OUT1.TX3, which is an empty part"};
     }},
    {"symbol number above 59", two_file_run,
     [](TxRun& r) {
         // The last symbol is Z, 90 - 31 = 59, so 60 is the first number past the range.
         return Expect{"OUT.TX3",
                       replace(r, 0, fmt(" %3d %-8s %7ld %7d %7d", 1, "A", 34L * 65536 + 3, 1, 257),
                               fmt(" %3d %-8s %7ld %7d %7d", 1, "A", 60L * 65536 + 3, 1, 257)),
                       "symbol number 60 is outside 1..59"};
     }},
    {"empty part before the last file", two_file_run,
     [](TxRun& r) {
         // Block B096 (the last part of OUT.TX3) becomes a filler.
         long header = r.line_of(0, "Part name=\"B096    \"");
         // Cuts from B096's header to the end of the file; the filler's header then takes the same
         // line number.
         r.files[0].resize(static_cast<std::size_t>(header - 1));
         append(r.files[0], kEmptyPart);
         return Expect{"OUT.TX3", header, "empty part in a file that is not the last of the run"};
     }},
};

TEST(Tx3Check, CorruptedRunsReportTheFault) {
    for (const Case& c : kCases) {
        TxRun run = c.base();
        Expect e = c.corrupt(run);
        std::vector<tx3check::Fault> faults = check(run);
        std::string prefix = e.file + ":" + std::to_string(e.line) + ": ";
        bool found = false;
        for (const tx3check::Fault& f : faults) {
            std::string text = tx3check::format_fault(f);
            // rfind with position 0 matches at the start only, so file and line must lead the
            // message.
            if (text.rfind(prefix, 0) == 0 && text.find(e.what) != std::string::npos) found = true;
        }
        // The corruption is reported, and only it: no follow-on noise.
        EXPECT_TRUE(found && faults.size() == 1)
            << c.name << ": expected only " << prefix << "..." << e.what << "\ngot:\n"
            << all(faults);
    }
}

TEST(Tx3Check, FaultsAreCappedPerFile) {
    // 96 parts with 4-character names: one fault per part in the first file,
    // while the second file's own fault still shows.
    TxRun run = single_file_run();
    for (std::string& line : run.files[0]) {
        // Four blanks instead of eight break the name length in each of the 94 fillers, well above
        // the limit of 50.
        if (line == kEmptyPart[0]) line = "Part name=\"    \"";
    }
    run.names.push_back("OUT1.TX3");
    run.files.push_back({"junk"});
    std::vector<tx3check::Fault> faults = check(run);
    std::size_t first = 0;
    for (const tx3check::Fault& f : faults) first += f.file == "OUT.TX3";
    // 50 faults and the closing entry that counts the rest. ASSERT stops the test here because
    // faults[50] is read next.
    ASSERT_EQ(first, 51u) << all(faults);
    EXPECT_NE(faults[50].what.find("further faults"), std::string::npos) << faults[50].what;
    EXPECT_EQ(faults.back().file, "OUT1.TX3");
    EXPECT_EQ(tx3check::format_fault({"X.TX3", 0, "cannot be read"}), "X.TX3: cannot be read");
}

}  // namespace
