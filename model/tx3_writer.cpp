#include "model/tx3_writer.h"

#include <cstdio>

namespace tarnex {

namespace {

// Appends one printf-formatted line, its "\n" written as CR LF.
template <typename... Args>
void put(std::string& out, const char* format, Args... args) {
    char line[512];
    int n = std::snprintf(line, sizeof line, format, args...);
    if (n < 0) return;
    std::string_view text;
    std::string big;
    if (static_cast<std::size_t>(n) < sizeof line) {
        text = std::string_view(line, static_cast<std::size_t>(n));
    } else {
        // Very large reals print long: format again with room for them.
        big.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(big.data(), big.size(), format, args...);
        big.resize(static_cast<std::size_t>(n));
        text = big;
    }
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
}

}  // namespace

Tx3Output::~Tx3Output() { abandon(); }

bool Tx3Output::open(const std::string& name) {
    fpout_ = fs_.create(name);
    name_ = name;
    return fpout_ != nullptr;
}

void Tx3Output::write(std::string_view data) {
    if (fpout_) fpout_->write(data);
}

void Tx3Output::check() {
    if (fpout_ && fpout_->failed()) {
        fpout_->abandon();
        fpout_.reset();
        throw FatalError{"Error writing " + name_ + ": write failed\n"};
    }
}

void Tx3Output::close() {
    if (!fpout_) return;
    std::string reason;
    bool ok = fpout_->commit(reason);
    fpout_.reset();
    if (!ok) throw FatalError{"Error writing " + name_ + ": " + reason + "\n"};
}

void Tx3Output::abandon() {
    if (!fpout_) return;
    fpout_->abandon();
    fpout_.reset();
}

void write_part(const PartModel& model, int16_t block_count, const RunSettings& settings, StatusLine& status,
                std::string& out) {
    status.message("Writing points");
    put(out, "**** POINTS%6d\n", model.point_count);
    for (const point_rec& p : model.points)
        put(out, " %20.6lE%20.6lE%20.6lE %3d %3d\n", p.x, p.y, p.z, p.colour, p.layer);

    status.message("Writing subparts");
    const int continuation_files = block_count / Tx3Output::kPartsPerFile;
    const char* base = settings.file_out_name.c_str();
    if (!settings.symbol_file.empty())
        put(out, "**** SUBFIL%6d\n %s.DT3\n %s.DT3\n", continuation_files + 2, settings.symbol_file.c_str(), base);
    else
        put(out, "**** SUBFIL%6d\n %s.DT3\n", continuation_files + 1, base);
    for (int i = 1; i <= continuation_files; ++i) put(out, " %s%d.DT3\n", base, i);

    put(out, "**** SUBPAR%6d\n", model.sub_count);
    for (const sub_rec& s : model.subs) {
        if (s.sub_num == 0) continue;
        const double* m = s.matrix;
        put(out, " %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf %10.5lf\n", m[0], m[1], m[2], m[3],
            m[4], m[5], m[6], m[7], m[8]);
        int32_t packed = static_cast<int32_t>(s.sub_num) * 65536 + 3;  // sub-part number in the high 16 bits
        put(out, " %3d %-8s %7ld %7d %7d\n", s.file_num, s.name, static_cast<long>(packed), s.point, 257);
    }

    status.message("Writing lines");
    put(out, "**** LINES%7d\n", model.line_count);
    for (const line_rec& l : model.lines)
        put(out, " %10ld%10ld %3d %3d %c\n", static_cast<long>(l.start), static_cast<long>(l.end), l.colour, l.layer,
            '0');

    status.message("Writing circles");
    put(out, "**** CIRCLE%6d\n", model.circle_count);
    for (const circle_rec& c : model.circles)
        put(out, " %10ld%10ld%10ld%10ld%10ld %3d %3d\n", static_cast<long>(c.points[0]), static_cast<long>(c.points[1]),
            static_cast<long>(c.points[2]), static_cast<long>(c.points[3]), static_cast<long>(c.points[4]), c.colour,
            c.layer);

    status.message("Writing planes");
    put(out, "**** PLANES%6d\n", model.plane_count);
    int16_t previous_second = 0;
    for (const plane_rec& p : model.planes) {
        if (previous_second == 0) put(out, " %6d\n", static_cast<int16_t>(p.colour + 256 * p.layer));
        put(out, " %6ld %6ld\n", static_cast<long>(p.first), static_cast<long>(p.second));
        previous_second = p.second;
    }

    status.message("Writing curves");
    put(out, "**** CURVES%6d\n", model.curve_count);
    for (const curve_rec& c : model.curves) {
        put(out, " %3d %3d %3d\n", 3, c.colour, c.layer);
        for (const curve_vertex& v : c.vertices) put(out, " %6d\n", v.point);
        put(out, "      0\n");
    }

    put(out, "**** END        0\n");
}

}  // namespace tarnex
