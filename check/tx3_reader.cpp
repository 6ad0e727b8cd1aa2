/*
 * Turns the bytes of a TX3 file into Part records, stopping at the first line that breaks the
 * format. split_lines cuts the text into numbered lines; the small parsers turn tokens, section
 * headers and reference lines into values or nothing; PartReader walks the lines once, from part
 * header through the seven sections to the end line. Any failure inside it is thrown as Stop,
 * which read_parts catches and returns as a line number and message. Points are read first because
 * the later sections check their point numbers against them.
 */
#include "check/tx3_reader.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tx3 {

const char* const kKeyword[kKinds] = {"POINTS", "SUBFIL", "SUBPAR", "LINES", "CIRCLE", "PLANES", "CURVES"};

// ---------------------------------------------------------------------------
// Text primitives.

std::vector<TextLine> split_lines(std::string_view bytes) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    long number = 0;
    while (start < bytes.size()) {
        ++number;
        std::size_t lf = bytes.find('\n', start);
        bool has_lf = lf != std::string_view::npos;
        std::string_view raw = bytes.substr(start, has_lf ? lf - start : std::string_view::npos);
        start = has_lf ? lf + 1 : bytes.size();
        bool has_cr = !raw.empty() && raw.back() == '\r';
        // Takes off one CR at most; a second one stays in the text. The views point into `bytes`,
        // which must outlive the result.
        if (has_cr) raw.remove_suffix(1);
        lines.push_back({number, raw, has_cr, has_lf});
    }
    return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        // The views point into `text`, so it must outlive them. Leading, trailing and repeated
        // blanks yield no empty tokens.
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::optional<long> to_long(std::string_view token) {
    long value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be a number: "12x", "+5", an empty token and a value too large for long
    // all give nothing.
    if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

std::optional<double> to_real(std::string_view token) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Tested before the range error, because from_chars moves `end` past a well-formed number even
    // when its value does not fit.
    if (end != token.data() + token.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        std::size_t e = token.find_first_of("eE");
        // from_chars gives no value out of range, so the exponent's sign decides: 1E-400 becomes 0
        // and 1E+400 becomes HUGE_VAL. The token INF is parsed as infinity, so a returned value
        // need not be finite.
        bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
        return tiny ? 0.0 : HUGE_VAL;
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

std::string rtrim(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && is_blank(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

SectionHeader parse_section_header(std::string_view t) {
    SectionHeader h;
    // The minimum keeps substr from throwing on a line shorter than the five characters of "****
    // ". Keyword and field are filled in even when that prefix is wrong; only the kind depends on
    // it.
    std::string_view rest = t.substr(std::min<std::size_t>(5, t.size()));
    std::size_t kw_len = 0;
    while (kw_len < rest.size() && rest[kw_len] >= 'A' && rest[kw_len] <= 'Z') ++kw_len;
    h.keyword = rest.substr(0, kw_len);
    h.field = rest.substr(kw_len);
    if (starts_with(t, "**** ")) {
        for (int k = 0; k < kKinds; ++k) {
            if (h.keyword == kKeyword[k]) h.kind = static_cast<Kind>(k);
        }
    }
    std::vector<std::string_view> toks = tokens(h.field);
    // The count is set only when the field holds exactly one whole number: "**** POINTS     4"
    // gives 4, while "4 5" or an empty field leaves it unset.
    if (toks.size() == 1) h.count = to_long(toks[0]);
    return h;
}

std::optional<ReferenceLine> parse_reference_line(std::string_view t) {
    std::size_t end = t.size();
    std::string_view last[3];
    std::size_t last_start = end;
    // Reads the last three tokens from the right, because the name may contain blanks and tokens
    // from the left would split it. In "1 MY DOOR 131075 4 257" this finds 257, 4 and 131075.
    for (int k = 2; k >= 0; --k) {
        while (end > 0 && is_blank(t[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && !is_blank(t[start - 1])) --start;
        if (start == end) return std::nullopt;
        last[k] = t.substr(start, end - start);
        last_start = start;
        end = start;
    }
    std::size_t first_start = 0;
    while (first_start < last_start && is_blank(t[first_start])) ++first_start;
    std::size_t first_end = first_start;
    while (first_end < last_start && !is_blank(t[first_end])) ++first_end;
    // At least one blank must lie between the file number and the code; this also keeps the name
    // length computed below from wrapping.
    if (first_end == first_start || first_end >= last_start) return std::nullopt;
    std::optional<long> file_num = to_long(t.substr(first_start, first_end - first_start));
    std::optional<long> code = to_long(last[0]);
    std::optional<long> point = to_long(last[1]);
    std::optional<long> tag = to_long(last[2]);
    if (!file_num || !code || !point || !tag) return std::nullopt;
    // One blank after the file number is skipped and the rest up to the code is the name, without
    // its trailing blanks: "MY DOOR" in the example. Blanks before a name stay part of it.
    return ReferenceLine{*file_num, rtrim(t.substr(first_end + 1, last_start - first_end - 1)), *code, *point, *tag};
}

std::optional<long> sub_num_of_code(long code) {
    // The strict comparison refuses sub-part number 0 and negative codes, so a result is at least
    // 1. With the low part 3 that the tests write, 131075 gives 2 and 131076 gives nothing.
    if (code > kSubPartCodeLow && (code - kSubPartCodeLow) % 65536 == 0) return (code - kSubPartCodeLow) / 65536;
    return std::nullopt;
}

// part.name keeps the padding from the file; names in reference lines are already trimmed, so
// comparing the two needs this form.
std::string trimmed_name(const Part& part) { return rtrim(part.name); }

// Maps '1'..'9' to 1..9, '0' to 10 and 'A'..'Z' to 34..59 ('A' is 65, less 31). Other characters,
// lower case included, give 0, which stands for no symbol.
long symbol_number(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c == '0') return 10;
    if (c >= 'A' && c <= 'Z') return c - 31;
    return 0;
}

// ---------------------------------------------------------------------------
// The reader.

namespace {

// Carries the first error out of any reading depth, so the section readers need no error returns.
// It does not leave read_parts.
struct Stop {
    ReadError error;
};

// Holds a reference to the lines, which must outlive the reader. Each read_part call goes on where
// the last one stopped; after a Stop the position is in mid-part, so reading cannot resume.
class PartReader {
public:
    explicit PartReader(const std::vector<TextLine>& lines) : lines_(lines) {}

    bool at_end() const { return i_ >= lines_.size(); }

    Part read_part() {
        Part part;
        const TextLine& header = take("a part header Part name=\"XXXXXXXX\"");
        std::string_view h = header.text;
        // The length test comes before the name is cut out: without it, size minus start minus 1
        // could wrap. The name's length is not checked here, so a short one is accepted.
        if (!starts_with(h, kHeaderStart) || h.size() <= kHeaderStart.size() || h.back() != '"') {
            fail(header, "expected a part header Part name=\"XXXXXXXX\"");
        }
        part.header_line = header.number;
        part.name = std::string(h.substr(kHeaderStart.size(), h.size() - kHeaderStart.size() - 1));
        // An end line right after the header makes the part empty, whatever its name. at_end()
        // must be asked first, since the header may be the last line.
        if (!at_end() && is_end_line(lines_[i_].text)) {
            ++i_;
            part.empty = true;
            return part;
        }
        // section() consumes the header before the reader takes the entries, so these calls must
        // stay in file order.
        read_points(part, section(kPoints));
        read_subfil(part, section(kSubfil));
        read_subpar(part, section(kSubpar));
        read_lines(part, section(kLines));
        read_circles(part, section(kCircle));
        read_planes(part, section(kPlanes));
        read_curves(part, section(kCurves));
        const TextLine& end = take("the end line \"**** END        0\"");
        if (!is_end_line(end.text)) fail(end, "expected the end line \"**** END        0\"");
        return part;
    }

private:
    static bool is_end_line(std::string_view text) { return rtrim(text) == kEndLine; }

    [[noreturn]] static void fail(const TextLine& line, std::string what) {
        throw Stop{{line.number, std::move(what)}};
    }

    const TextLine& take(const std::string& expected) {
        if (at_end()) {
            // At the end there is no line to blame, so the error names the last one, or 0 when
            // there are no lines.
            long last = lines_.empty() ? 0 : lines_.back().number;
            throw Stop{{last, "the file ends where " + expected + " was expected"}};
        }
        return lines_[i_++];
    }

    long section(Kind kind) {
        const TextLine& line = take(std::string("the ") + kKeyword[kind] + " header");
        SectionHeader h = parse_section_header(line.text);
        // A count smaller than the number of entries shows up here: the next surplus entry stands
        // where this header should be.
        if (h.kind != kind || !h.count || *h.count < 0) {
            fail(line, std::string("expected the ") + kKeyword[kind] + " header with its count");
        }
        kind_ = kind;
        return *h.count;
    }

    const TextLine& entry() {
        const TextLine& line = take(std::string("an entry of the ") + kKeyword[kind_] + " section");
        // Lines starting with **** are headers or end lines, so meeting one means the count was
        // too large. This also stops the open-ended loops of faces and curves from running into
        // the next section.
        if (starts_with(line.text, "****")) {
            fail(line, std::string("the ") + kKeyword[kind_] + " section holds fewer entries than its count");
        }
        return line;
    }

    std::vector<long> integers(const TextLine& line, std::size_t count, const char* what) {
        std::vector<std::string_view> toks = tokens(line.text);
        std::vector<long> out;
        for (std::string_view t : toks) {
            std::optional<long> v = to_long(t);
            if (!v) break;
            out.push_back(*v);
        }
        // Both sizes are needed: for a count of 2, "1 2 x" yields two numbers from three tokens,
        // and "1 x" two tokens but one number.
        if (toks.size() != count || out.size() != count) fail(line, std::string("malformed ") + what);
        return out;
    }

    void point_number(const TextLine& line, long number, const Part& part, bool zero_allowed) {
        if (zero_allowed && number == 0) return;
        // In a part without points the range is 1..0, so any number other than an allowed zero
        // fails.
        if (number < 1 || number > static_cast<long>(part.points.size())) {
            fail(line, "point number " + std::to_string(number) + " is out of range 1.." +
                           std::to_string(part.points.size()));
        }
    }

    void read_points(Part& part, long count) {
        for (long k = 0; k < count; ++k) {
            const TextLine& line = entry();
            std::vector<std::string_view> toks = tokens(line.text);
            std::optional<double> c[3];
            std::optional<long> colour, layer;
            if (toks.size() == 5) {
                for (std::size_t j = 0; j < 3; ++j) c[j] = to_real(toks[j]);
                colour = to_long(toks[3]);
                layer = to_long(toks[4]);
            }
            // With a token count other than five nothing above is filled in, so this one test
            // covers both wrong counts and bad numbers.
            if (!c[0] || !c[1] || !c[2] || !colour || !layer) {
                fail(line, "malformed point line; expected x, y, z, colour and layer");
            }
            part.points.push_back({*c[0], *c[1], *c[2], static_cast<int>(*colour), static_cast<int>(*layer)});
        }
    }

    void read_subfil(Part& part, long count) {
        for (long k = 0; k < count; ++k) {
            const TextLine& line = entry();
            std::string name = rtrim(line.text.substr(std::min<std::size_t>(1, line.text.size())));
            // The length test rejects a bare ".DT3" and makes the suffix cut and name[0] valid.
            if (name.size() <= 4 || name.substr(name.size() - 4) != ".DT3" || is_blank(name[0])) {
                fail(line, "file-name line must be a blank and NAME.DT3");
            }
            part.subfil.push_back(std::move(name));
        }
    }

    void read_subpar(Part& part, long count) {
        // The count is in pairs of lines, a matrix and its reference, so a count of 2 consumes
        // four lines.
        for (long k = 0; k < count; ++k) {
            const TextLine& matrix_line = entry();
            std::vector<std::string_view> toks = tokens(matrix_line.text);
            SubPart sub{};
            bool ok = toks.size() == 9;
            for (std::size_t j = 0; ok && j < 9; ++j) {
                std::optional<double> v = to_real(toks[j]);
                ok = v.has_value();
                if (ok) sub.matrix[j] = *v;
            }
            if (!ok) fail(matrix_line, "malformed sub-part matrix line; expected nine values");
            const TextLine& ref_line = entry();
            std::optional<ReferenceLine> ref = parse_reference_line(ref_line.text);
            std::optional<long> sub_num = ref ? sub_num_of_code(ref->code) : std::nullopt;
            if (!ref || !sub_num || ref->tag != kReferenceTag) {
                fail(ref_line,
                     "malformed sub-part reference line; expected file number, name, sub-part code, point and 257");
            }
            point_number(ref_line, ref->point, part, false);
            // File and sub-part numbers are stored as read; whether they name an existing part is
            // not looked up here.
            sub.file_num = ref->file_num;
            sub.name = ref->name;
            sub.sub_num = *sub_num;
            sub.point = ref->point;
            part.subparts.push_back(std::move(sub));
        }
    }

    void read_lines(Part& part, long count) {
        for (long k = 0; k < count; ++k) {
            const TextLine& line = entry();
            std::vector<std::string_view> toks = tokens(line.text);
            // The last field is compared as text, so "00" is refused although its value is zero.
            if (toks.size() != 5 || toks[4] != "0") {
                fail(line, "malformed line entry; expected two point numbers, colour, layer and 0");
            }
            std::vector<long> v;
            for (std::size_t j = 0; j < 4; ++j) {
                std::optional<long> n = to_long(toks[j]);
                if (!n) fail(line, "malformed line entry; expected two point numbers, colour, layer and 0");
                v.push_back(*n);
            }
            point_number(line, v[0], part, false);
            point_number(line, v[1], part, false);
            part.lines.push_back({v[0], v[1], static_cast<int>(v[2]), static_cast<int>(v[3])});
        }
    }

    void read_circles(Part& part, long count) {
        for (long k = 0; k < count; ++k) {
            const TextLine& line = entry();
            std::vector<long> v = integers(line, 7, "circle line; expected five point numbers, colour and layer");
            Circle c{{v[0], v[1], v[2], v[3], v[4]}, static_cast<int>(v[5]), static_cast<int>(v[6])};
            // The first three must be real points, while the last two may be 0. Each is tested
            // alone, so how the last two relate to the others is left open.
            for (std::size_t j = 0; j < 5; ++j) point_number(line, c.points[j], part, j >= 3);
            part.circles.push_back(c);
        }
    }

    void read_planes(Part& part, long count) {
        for (long k = 0; k < count; ++k) {
            const TextLine& face_line = entry();
            long code = integers(face_line, 1, "face line; expected colour + 256 * layer")[0];
            // Keeps the low 16 bits: 263 is 0x107, colour 7 and layer 1. A code written as a
            // negative 16-bit number works too: -32761 becomes 32775, colour 7 and layer 128.
            const auto bits = static_cast<uint16_t>(code);
            Face face{bits & 0xFF, bits >> 8, {}};
            for (;;) {
                const TextLine& pair_line = entry();
                std::vector<long> pair = integers(pair_line, 2, "plane line; expected a pair of point numbers");
                // A zero in second place closes the face, and only then may the first be zero. The
                // quad 1 2, 3 4, 0 0 gives four points and the triangle 1 2, 3 0 three; a pair 0 5
                // fails.
                bool last = pair[1] == 0;
                point_number(pair_line, pair[0], part, last);
                if (pair[0] != 0) face.points.push_back(pair[0]);
                if (last) break;
                point_number(pair_line, pair[1], part, false);
                face.points.push_back(pair[1]);
            }
            part.faces.push_back(std::move(face));
        }
    }

    void read_curves(Part& part, long count) {
        for (long k = 0; k < count; ++k) {
            const TextLine& first = entry();
            std::vector<long> head = integers(first, 3, "curve line; expected 3, colour and layer");
            if (head[0] != 3) fail(first, "malformed curve line; expected 3, colour and layer");
            Curve curve{static_cast<int>(head[1]), static_cast<int>(head[2]), {}};
            for (;;) {
                const TextLine& vertex_line = entry();
                long vertex = integers(vertex_line, 1, "curve vertex line; expected a point number")[0];
                // Zero closes the curve and must be tested before point_number, which would refuse
                // it.
                if (vertex == 0) break;
                point_number(vertex_line, vertex, part, false);
                curve.vertices.push_back(vertex);
            }
            part.curves.push_back(std::move(curve));
        }
    }

    const std::vector<TextLine>& lines_;
    // Index of the next unread line; take() alone reads past a header or entry, and read_part
    // steps over the end line of an empty part.
    std::size_t i_ = 0;
    // The section last opened by section(), used by entry() to name it in messages.
    Kind kind_ = kPoints;
};

}  // namespace

// Parts are appended to whatever `parts` already holds. On an error the parts completed before it
// remain and the broken one is not added. Empty input is no error and adds nothing; the number of
// parts is not checked.
std::optional<ReadError> read_parts(std::string_view bytes, std::vector<Part>& parts) {
    std::vector<TextLine> lines = split_lines(bytes);
    PartReader reader(lines);
    try {
        while (!reader.at_end()) parts.push_back(reader.read_part());
    } catch (const Stop& stop) {
        return stop.error;
    }
    return std::nullopt;
}

}  // namespace tx3
