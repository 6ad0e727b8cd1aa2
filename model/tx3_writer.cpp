#include "model/tx3_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "driver/fatal_error.h"
#include "model/number_format.h"

namespace tarnex {

namespace {

// " %3d %3d" of a colour or layer outside 0 to 999, which the table of
// put_colour_layer below does not hold.
[[gnu::noinline]] char* put_wide_colour_layer(char* e, int16_t colour, int16_t layer) {
    *e++ = ' ';
    e = put_int16(e, colour, 3);
    *e++ = ' ';
    return put_int16(e, layer, 3);
}

// " %3d %3d" of a record's colour and layer: two fields of four characters
// from the table, a wider one by digits. The pair is formed for every record
// without a test of whether it changed: records of other pairs come mixed, and
// the branch of such a test was mispredicted more often than copying costs.
[[gnu::always_inline]] inline char* put_colour_layer(char* e, int16_t colour, int16_t layer) {
    if (static_cast<uint16_t>(colour) >= 1000 || static_cast<uint16_t>(layer) >= 1000)
        return put_wide_colour_layer(e, colour, layer);
    std::memcpy(e, kSpaceAndThreeWide.data() + 4 * colour, 4);
    std::memcpy(e + 4, kSpaceAndThreeWide.data() + 4 * layer, 4);
    return e + 8;
}

// The longest line of each kind, and the blanks a field may write past it.
constexpr std::size_t kSlack = 16;
constexpr std::size_t kPointLine = 1 + 3 * 20 + 2 * 7 + 2;  // a colour or a layer is at most 6 characters
constexpr std::size_t kLineLine = 1 + 2 * 10 + 2 * 7 + 4;
constexpr std::size_t kCircleLine = 1 + 5 * 10 + 2 * 7 + 2;
constexpr std::size_t kPlaneLines = (1 + 6 + 2) + (1 + 6 + 1 + 6 + 2);  // a face line and a pair
constexpr std::size_t kCurveHeadLine = 4 + 2 * 7 + 2;
constexpr std::size_t kCurveVertexLine = 1 + 6 + 2;
constexpr std::size_t kMatrixRow = 9 * (1 + kMaxField) + 2;  // room for the quick fields of every entry
constexpr std::size_t kSubpartLine = 1 + 6 + 1 + 8 + 1 + 11 + 1 + 7 + 10;

}  // namespace

Tx3Output::~Tx3Output() { abandon(); }

bool Tx3Output::open(const std::string& name) {
    if (fs_.same_file(input_name_, name))
        throw FatalError("Error opening " + name + " for output: it is the input file\n");
    if (!set_) set_ = fs_.output_set();
    fpout_ = set_->create(name);
    name_ = name;
    // Room for two batches: what is pending (under a batch) and a part of up to a batch after it, without a move.
    if (fpout_) pending_.reserve(2 * kBatch);
    return fpout_ != nullptr;
}

void Tx3Output::write(std::string_view data) {
    if (!fpout_) return;
    pending_.append(data);
    hand_on_full_batch();
}

void Tx3Output::hand_on_full_batch() {
    if (pending_.size() >= kBatch) flush();
}

void TextBuffer::grow(std::size_t bytes) {
    const std::size_t capacity = std::max(size_ + bytes, 2 * capacity_ + 4096);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void Tx3Output::flush() {
    if (fpout_ && !pending_.empty()) fpout_->write(pending_.view());
    pending_.clear();
}

void Tx3Output::throw_if_failed() {
    if (fpout_ && fpout_->failed()) {
        abandon();
        throw FatalError("Error writing " + name_ + ": write failed\n");
    }
}

void Tx3Output::close() {
    flush();
    if (!fpout_) return;
    std::string reason;
    const bool ok = fpout_->finish(reason);
    fpout_ = nullptr;
    if (!ok) {
        abandon();
        throw FatalError("Error writing " + name_ + ": " + reason + "\n");
    }
}

void Tx3Output::put_in_place() {
    if (!set_) return;
    std::string failed_name, reason;
    const bool ok = set_->commit(failed_name, reason);
    set_.reset();
    if (!ok) throw FatalError("Error writing " + failed_name + ": " + reason + "\n");
}

void Tx3Output::abandon() {
    pending_.clear();
    fpout_ = nullptr;
    set_.reset();
}

namespace {

constexpr std::string_view kEnd = "\r\n";

// A section's first line: its 11-character name, then "%6d" of its count and CR LF.
void put_header(TextBuffer& out, std::string_view name, int16_t count) {
    char* e = out.room(11 + 6 + 2 + kSlack);
    std::memcpy(e, name.data(), 11);
    e = put_int16(e + 11, count, 6);
    std::memcpy(e, "\r\n", 2);
    out.end_at(e + 2);
}

// " x y z colour layer" and CR LF, the coordinates formed by `put_xyz`.
template <typename Points, typename PutXyz>
char* put_point_lines(char* e, Points from, Points to, PutXyz put_xyz) {
    for (Points p = from; p != to; ++p) {
        *e++ = ' ';
        e = put_xyz(e, p->x, p->y, p->z);
        e = put_colour_layer(e, p->colour, p->layer);
        *e++ = '\r';
        *e++ = '\n';
    }
    return e;
}

// The first points of a part are formed through the memo; the others too when
// it held at least one in four of their coordinates, else each is formed anew,
// as the memo costs more than it saves where coordinates rarely repeat.
constexpr std::size_t kProbePoints = 32;

void write_points(const PartModel& model, TextBuffer& out) {
    put_header(out, "**** POINTS", model.point_count);
    char* e = out.room(kPointLine * model.points.size() + kSlack);
    E20Memo& memo = out.coordinates();
    memo.make_ready();
    const auto begin = model.points.begin();
    const auto end = model.points.end();
    const auto probed = begin + static_cast<std::ptrdiff_t>(std::min(model.points.size(), kProbePoints));
    const auto through_memo = [&memo](char* at, double x, double y, double z) {
        return memo.put(memo.put(memo.put(at, x), y), z);
    };
    memo.take_misses();
    e = put_point_lines(e, begin, probed, through_memo);
    const std::size_t lookups = 3 * static_cast<std::size_t>(probed - begin);
    if (4 * (lookups - memo.take_misses()) >= lookups)
        e = put_point_lines(e, probed, end, through_memo);
    else
        e = put_point_lines(e, probed, end, put_three_e20_6);
    out.end_at(e);
}

// The .DT3 files that sub-part references name by number: the symbol file
// first when there is one, then the main file and every continuation file.
void write_subfiles(int16_t block_count, const RunSettings& settings, TextBuffer& out) {
    const int continuation_files = block_count / kPartsPerFile;
    // The names as C strings, up to a NUL they may hold; a line feed in a
    // name is written as CR LF, as every line feed of the part is.
    const auto written_name = [](const std::string& name) {
        std::string written;
        for (const char* c = name.c_str(); *c != '\0'; ++c) {
            if (*c == '\n') written += '\r';
            written += *c;
        }
        return written;
    };
    // " NAME.DT3" and CR LF, the main name formed once: a continuation
    // file's name is the main one with its number after it.
    const auto put_name = [&out](std::string_view name, int number = 0) {
        static constexpr std::string_view kFileEnd = ".DT3\r\n";
        char* const begin = out.room(1 + name.size() + 11 + kFileEnd.size());
        char* e = begin;
        *e++ = ' ';
        std::memcpy(e, name.data(), name.size());
        e += name.size();
        if (number > 0) e = std::to_chars(e, e + 11, number).ptr;  // an int always fits
        std::memcpy(e, kFileEnd.data(), kFileEnd.size());
        out.end_at(e + kFileEnd.size());
    };
    const bool symbols = !settings.symbol_file.empty();
    put_header(out, "**** SUBFIL", static_cast<int16_t>(continuation_files + (symbols ? 2 : 1)));
    if (symbols) put_name(written_name(settings.symbol_file));
    const std::string base = written_name(settings.file_out_name);
    put_name(base);
    for (int i = 1; i <= continuation_files; ++i) put_name(base, i);
}

// The matrix row of a reference, " %10.5lf" of each entry, formed in place;
// false, nothing written, when an entry is too large for the quick path.
bool put_matrix_row(TextBuffer& out, const double (&matrix)[9]) {
    char* const start = out.room(kMatrixRow + kSlack);
    char* e = start;
    for (double m : matrix) {
        *e++ = ' ';
        e = put_f10_5(e, m);
        if (e == nullptr) return false;
    }
    std::memcpy(e, "\r\n", 2);
    out.end_at(e + 2);
    return true;
}

void write_subparts(const PartModel& model, TextBuffer& out) {
    put_header(out, "**** SUBPAR", model.sub_count);
    std::string row;
    for (const sub_rec& s : model.subs) {
        if (s.sub_num == 0) continue;
        if (!put_matrix_row(out, s.matrix)) {
            row.clear();
            for (double m : s.matrix) {
                row += ' ';
                append_f10_5(row, m);
            }
            row += kEnd;
            out += row;
        }
        const int32_t packed = static_cast<int32_t>(s.sub_num) * 65536 + 3;  // sub-part number in the high 16 bits
        // " %3d %-8s %7ld %7d %7d"
        char* e = out.room(kSubpartLine + kSlack);
        *e++ = ' ';
        e = put_int16(e, s.file_num, 3);
        *e++ = ' ';
        const std::size_t name_length = std::strlen(s.name);
        std::memcpy(e, s.name, name_length);
        e += name_length;
        for (std::size_t i = name_length; i < 8; ++i) *e++ = ' ';
        *e++ = ' ';
        e = put_int(e, packed, 7);
        *e++ = ' ';
        e = put_int16(e, s.point, 7);
        std::memcpy(e, "     257\r\n", 10);
        out.end_at(e + 10);
    }
}

void write_lines(const PartModel& model, TextBuffer& out) {
    put_header(out, "**** LINES ", model.line_count);  // "%7d" of a 16-bit count is " " and "%6d"
    char* e = out.room(kLineLine * model.lines.size() + kSlack);
    for (const line_rec& l : model.lines) {
        *e++ = ' ';
        e = put_int16(e, l.start, 10);
        e = put_int16(e, l.end, 10);
        e = put_colour_layer(e, l.colour, l.layer);
        std::memcpy(e, " 0\r\n", 4);
        e += 4;
    }
    out.end_at(e);
}

void write_circles(const PartModel& model, TextBuffer& out) {
    put_header(out, "**** CIRCLE", model.circle_count);
    char* e = out.room(kCircleLine * model.circles.size() + kSlack);
    for (const circle_rec& c : model.circles) {
        *e++ = ' ';
        for (int16_t p : c.points) e = put_int16(e, p, 10);
        e = put_colour_layer(e, c.colour, c.layer);
        *e++ = '\r';
        *e++ = '\n';
    }
    out.end_at(e);
}

// A face is one line with the colour and layer of its first pair, then its
// pairs; the pair whose second is 0 is its last.
void write_planes(const PartModel& model, TextBuffer& out) {
    put_header(out, "**** PLANES", model.plane_count);
    char* e = out.room(kPlaneLines * model.planes.size() + kSlack);
    int16_t previous_second = 0;
    for (const plane_rec& p : model.planes) {
        if (previous_second == 0) {
            *e++ = ' ';
            e = put_int16(e, static_cast<int16_t>(p.colour + 256 * p.layer), 6);  // formed as 16 bits
            *e++ = '\r';
            *e++ = '\n';
        }
        *e++ = ' ';
        e = put_int16(e, p.first, 6);
        *e++ = ' ';
        e = put_int16(e, p.second, 6);
        *e++ = '\r';
        *e++ = '\n';
        previous_second = p.second;
    }
    out.end_at(e);
}

void write_curves(const PartModel& model, TextBuffer& out) {
    put_header(out, "**** CURVES", model.curve_count);
    for (const curve_rec& c : model.curves) {
        // " %3d %3d %3d", the vertices and the end of the curve
        char* e = out.room(kCurveHeadLine + kCurveVertexLine * (c.vertices.size() + 1) + kSlack);
        std::memcpy(e, "   3", 4);
        e = put_colour_layer(e + 4, c.colour, c.layer);
        *e++ = '\r';
        *e++ = '\n';
        for (const curve_vertex& v : c.vertices) {
            *e++ = ' ';
            e = put_int16(e, v.point, 6);
            *e++ = '\r';
            *e++ = '\n';
        }
        std::memcpy(e, "      0\r\n", 9);
        out.end_at(e + 9);
    }
}

}  // namespace

void write_part(const PartModel& model, int16_t block_count, const RunSettings& settings, StatusLine& status,
                TextBuffer& out) {
    // Room for the longest lines of every record, so that the part is formed
    // without moving what was formed before.
    out.room(kPointLine * model.points.size() + kLineLine * model.lines.size() + kPlaneLines * model.planes.size() +
             kCircleLine * model.circles.size() + 160 * model.subs.size() +
             (kCurveHeadLine + kCurveVertexLine) * model.curves.size() + 256);
    status.message("Writing points");
    write_points(model, out);
    status.message("Writing subparts");
    write_subfiles(block_count, settings, out);
    write_subparts(model, out);
    status.message("Writing lines");
    write_lines(model, out);
    status.message("Writing circles");
    write_circles(model, out);
    status.message("Writing planes");
    write_planes(model, out);
    status.message("Writing curves");
    write_curves(model, out);
    out += "**** END        0";
    out += kEnd;
}

}  // namespace tarnex
