// Reading TX3 part files: the text primitives that the checker and the
// viewing tools share (lines and their ends, blank-separated tokens, numbers,
// section headers, the reference line of a sub-part), and a reader that turns
// a well-formed file into its parts and stops at the first line that departs
// from the format.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tx3 {

constexpr int kPartsPerFile = 96;
constexpr long kSubPartCodeLow = 3;  // low 16 bits of the third reference value
constexpr long kReferenceTag = 257;  // last value of a reference line

// The first line of a part (its name and a closing quote follow) and its last line.
inline constexpr std::string_view kHeaderStart = "Part name=\"";
inline constexpr std::string_view kEndLine = "**** END        0";

// The sections of a non-empty part, in their required order.
enum Kind { kPoints, kSubfil, kSubpar, kLines, kCircle, kPlanes, kCurves, kKinds };
extern const char* const kKeyword[kKinds];

// ---------------------------------------------------------------------------
// Text primitives.

struct TextLine {
    long number;            // 1-based
    std::string_view text;  // without the line feed and a carriage return before it
    bool has_cr;            // a carriage return stood before the line feed (or at the very end)
    bool has_lf;            // false only for a last line without a line feed
};

inline bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// Splits at line feeds; views point into `bytes`.
std::vector<TextLine> split_lines(std::string_view bytes);

bool is_blank(char c);
std::vector<std::string_view> tokens(std::string_view text);
std::optional<long> to_long(std::string_view token);
// Any printf real output, "INF" and "NAN" included; a value too large is
// infinite, one below the subnormals zero.
std::optional<double> to_real(std::string_view token);
std::string rtrim(std::string_view text);

// A section header "**** KEYWORD count": the keyword (when it is one of the
// seven), the text after it and the count read from that text.
struct SectionHeader {
    std::optional<Kind> kind;  // none when the line does not begin "**** " and a keyword
    std::string_view keyword;
    std::string_view field;     // after the keyword
    std::optional<long> count;  // the field as one integer
};
SectionHeader parse_section_header(std::string_view line);

// The second line of a sub-part: file number, name (any text, possibly
// blank, between the first value and the last three), the packed sub-part
// number, the insertion point and 257. None when the values are not there.
struct ReferenceLine {
    long file_num;
    std::string name;  // trailing blanks dropped
    long code;         // sub-part number * 65536 + 3
    long point;
    long tag;
};
std::optional<ReferenceLine> parse_reference_line(std::string_view text);

// The sub-part number packed into a reference's third value; none when the
// value is not of that form.
std::optional<long> sub_num_of_code(long code);

// ---------------------------------------------------------------------------
// The parts of a file.

struct Point {
    double x, y, z;
    int colour, layer;
};

struct Line {
    long start, end;
    int colour, layer;
};

struct Circle {
    std::array<long, 5> points;  // centre first; 0 where none is stored
    int colour, layer;
    bool is_arc() const { return points[3] != 0; }
};

struct Face {
    int colour, layer;  // from the face line's 16-bit colour + 256 * layer
    std::vector<long> points;
};

struct Curve {
    int colour, layer;
    std::vector<long> vertices;
};

struct SubPart {
    std::array<double, 9> matrix;  // rows: the images of the part's x, y and z axes
    long file_num;                 // position in the SUBFIL list
    std::string name;
    long sub_num;  // position of the part in its file, or a symbol number
    long point;    // insertion point
};

struct Part {
    long header_line = 0;
    std::string name;    // as between the quotes, 8 characters
    bool empty = false;  // the two-line filler part
    std::vector<Point> points;
    std::vector<std::string> subfil;  // file names as listed, "NAME.DT3"
    std::vector<SubPart> subparts;
    std::vector<Line> lines;
    std::vector<Circle> circles;
    std::vector<Face> faces;
    std::vector<Curve> curves;
};

struct ReadError {
    long line;  // 0 when the fault concerns the file as a whole
    std::string what;
};

// Reads the parts of one file into `parts`, in order. Stops at the first line
// that is not of the format (or at a point number outside its part) and
// returns what is wrong there; the parts complete before it stay in `parts`.
// Both CR LF and bare LF line ends are accepted.
std::optional<ReadError> read_parts(std::string_view bytes, std::vector<Part>& parts);

// The name of a part without its trailing blanks.
std::string trimmed_name(const Part& part);

// The symbol number of a character in the text-symbol file (1 to 9 for the
// digits, 10 for 0, 34 to 59 for the capital letters), 0 for none.
long symbol_number(char c);

}  // namespace tx3
