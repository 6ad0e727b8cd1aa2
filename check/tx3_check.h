// Structural checker for the TX3 part files of one conversion run.
//
// It reads the files as text and reports every place where they depart from
// the TX3 part format: line ends, the 96 parts of a file, part headers and end
// lines, the seven sections with their counts, the form of every entry line,
// point numbers outside the part's points, and sub-part references that name
// no existing part. It needs nothing but the files themselves.
#pragma once

#include <string>
#include <vector>

namespace tx3check {

struct Fault {
    std::string file;
    long line;  // 1-based; 0 when the fault concerns the file as a whole
    std::string what;
};

// Checks one run's set of TX3 files: the main file first, then the
// continuation files in order, as named on the command line. `contents[i]` is
// the raw bytes of the file `names[i]`; both vectors have the same length.
//
// When the names read BASE.TX3, BASE1.TX3, BASE2.TX3 ... the files are checked
// as one run: every part must carry the same SUBFIL list, naming (after an
// optional symbol file) BASE.DT3, BASE1.DT3 ... for exactly these files, and
// every block reference must name a part that exists. Other name sets are
// checked file by file; references then are followed only into files whose
// names the SUBFIL list gives.
//
// The faults come ordered by file (in the order given) and line, at most 50
// per file (a last entry says how many more there were).
std::vector<Fault> check_files(const std::vector<std::string>& names, const std::vector<std::string>& contents);

// "FILE:LINE: what is wrong", or "FILE: what is wrong" when the line is 0.
std::string format_fault(const Fault& fault);

}  // namespace tx3check
