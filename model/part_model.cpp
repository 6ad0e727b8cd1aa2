#include "model/part_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace tarnex {

namespace {

// Indexed by Kind, so the order must stay that of the enum.
constexpr const char* kKindNames[] = {"points", "lines", "planes", "circles", "subparts", "curves"};

}  // namespace

// A kind that is full: reported once per part.
bool PartModel::full(Kind kind) {
    if (!full_reported_[kind]) {
        full_reported_[kind] = true;
        std::string text = "part full: ";
        text += kKindNames[kind];
        status_.error(text);
    }
    // Always false, so that room() can return this call's result directly as "no room".
    return false;
}

// Appends to a list, reporting a refused record as missing memory.
template <typename T>
[[gnu::always_inline]] static inline bool append(PartModel& model, BudgetedList<T>& list, T rec) {
    if (list.append(std::move(rec))) return true;
    model.status().mem_err();
    return false;
}

// append of the record of `fields`, formed in place.
template <typename T, typename... Fields>
[[gnu::always_inline]] static inline bool emplace(PartModel& model, BudgetedList<T>& list, Fields... fields) {
    if (list.emplace(fields...)) return true;
    model.status().mem_err();
    return false;
}

// `curve` is a position in the list counted from 0, unlike `point`, and must name a curve already
// stored by add_curve_rec.
bool PartModel::add_curve_vertex(std::size_t curve, int16_t point) {
    return append(*this, curves[curve].vertices, curve_vertex{point});
}

int16_t PartModel::add_point(double x, double y, double z) { return add_point_inline(x, y, z); }

[[gnu::noinline]] int16_t PartModel::refused() {
    status_.mem_err();
    return 0;
}

// A point that is new, or merges in a way that needs the whole search, or
// one in a full part.
[[gnu::noinline]] int16_t PartModel::add_other_point(double x, double y, double z) {
    PointIndex::Probe probe;
    if (int32_t n = index_.find(points.items(), x, y, z, probe); n != 0) return static_cast<int16_t>(n);
    if (!room(kPoints, points.size())) return 0;
    if (!emplace(*this, points, x, y, z, layer, abs16(colour))) return 0;
    point_count = static_cast<int16_t>(points.size());
    index_.add(point_count, probe);
    return point_count;
}

[[gnu::always_inline]] inline int16_t PartModel::add_line_of(int16_t start, int16_t end) {
    if (!room(kLines, lines.size())) return 0;
    if (!emplace(*this, lines, start, end, layer, abs16(colour))) return 0;
    line_count = static_cast<int16_t>(lines.size());
    return 1;
}

int16_t PartModel::add_line(double x1, double y1, double z1, double x2, double y2, double z2) {
    int16_t start = add_point_inline(x1, y1, z1);
    if (start == 0) return 0;
    int16_t end = add_point_inline(x2, y2, z2);
    if (end == 0) return 0;
    return add_line_of(start, end);
}

// The usual line of a run: the previous point's number is known, and the
// point is equal to the first of its cell or new in a free cell of a part
// with room. A new point there has usual coordinates at tolerance 0, so it
// merges again without a look at them. Every other line takes the whole way.
[[gnu::noinline]] int16_t PartModel::add_run_line(double x, double y, double z, double px, double py, double pz,
                                                  int16_t previous) {
    if (previous != 0) {
        const PointIndex::Quick quick = index_.find_quick(points.items(), x, y, z);
        if (quick.point != 0) {
            add_line_of(static_cast<int16_t>(quick.point), previous);
            return index_.merges_again(x, y, z) ? static_cast<int16_t>(quick.point) : 0;
        }
        if (quick.slot >= 0 && points.size() < static_cast<std::size_t>(kMaxRecords)) {
            if (!points.emplace(x, y, z, layer, abs16(colour))) return refused();
            point_count = static_cast<int16_t>(points.size());
            index_.add_new(point_count, quick);
            add_line_of(point_count, previous);
            return point_count;
        }
    }
    return add_run_line_slowly(x, y, z, px, py, pz, previous);
}

[[gnu::noinline]] int16_t PartModel::add_run_line_slowly(double x, double y, double z, double px, double py, double pz,
                                                         int16_t previous) {
    const int16_t start = add_point_inline(x, y, z);
    if (start == 0) return 0;
    const int16_t end = previous != 0 ? previous : add_point_inline(px, py, pz);
    if (end != 0) add_line_of(start, end);
    return index_.merges_again(x, y, z) ? start : 0;
}

// Faces are what the format numbers; their pairs are not counted.
inline bool PartModel::append_plane(int16_t first, int16_t second) {
    if (!room(kPlanes, static_cast<std::size_t>(plane_count))) return false;
    return append(*this, planes, plane_rec{first, second, layer, abs16(colour)});
}

int16_t PartModel::add_plane(int32_t first, int32_t second) {
    return append_plane(static_cast<int16_t>(first), static_cast<int16_t>(second)) ? 1 : 0;
}

int16_t PartModel::add_face(const int16_t (&p)[4]) {
    // The room is that for one more face, the same for each of its pairs.
    if (!room(kPlanes, static_cast<std::size_t>(plane_count))) return 0;
    // An unterminated run of pairs would be joined to the next face: none of them stays.
    const std::size_t before = planes.size();
    const int16_t face_layer = layer, face_colour = abs16(colour);
    if (!emplace(*this, planes, p[0], p[1], face_layer, face_colour) ||
        !emplace(*this, planes, p[2], p[3], face_layer, face_colour) ||
        (p[3] != 0 && !emplace(*this, planes, int16_t{0}, int16_t{0}, face_layer, face_colour))) {
        planes.truncate(before);
        return 0;
    }
    plane_count = static_cast<int16_t>(plane_count + 1);
    return 1;
}

int16_t PartModel::add_circle(int16_t p1, int16_t p2, int16_t p3, int16_t p4, int16_t p5) {
    if (!room(kCircles, circles.size())) return 0;
    return append(*this, circles, circle_rec{{p1, p2, p3, p4, p5}, layer, abs16(colour)}) ? 1 : 0;
}

void PartModel::convert_sub_num(int16_t part_number, int16_t& sub_num, int16_t& file_num) const {
    // Part numbers start at 1, and subtracting 1 keeps the last part of a file in that file. At 96
    // parts to a file, part 96 gives k = 0 and sub_num 96, while part 97 gives k = 1 and sub_num
    // 1.
    int32_t k = (static_cast<int32_t>(part_number) - 1) / kPartsPerFile;
    // A symbol file takes number 1 and moves the part files up by one: part 97 is then in file 3
    // instead of 2.
    file_num = static_cast<int16_t>(settings_.symbol_file.empty() ? k + 1 : k + 2);
    sub_num = static_cast<int16_t>(part_number - kPartsPerFile * k);
}

int16_t PartModel::add_sub(double x, double y, double z, const double (&m)[9], int16_t part_number,
                           std::string_view name) {
    int16_t point = add_point(x, y, z);
    if (point == 0) return 0;
    if (!room(kSubparts, subs.size())) return 0;
    sub_rec rec{};
    rec.point = point;
    std::copy(std::begin(m), std::end(m), rec.matrix);
    convert_sub_num(part_number, rec.sub_num, rec.file_num);
    // Longer names are cut to 8 characters, which leaves name[8] for the terminator.
    std::size_t n = std::min<std::size_t>(name.size(), 8);
    std::memcpy(rec.name, name.data(), n);
    rec.name[n] = '\0';
    if (!append(*this, subs, rec)) return 0;
    sub_count = static_cast<int16_t>(subs.size());
    return 1;
}

int16_t PartModel::add_text(double x, double y, double z, const double (&m)[9], int16_t sub_num, int character,
                            double scale) {
    int16_t point = add_point(x, y, z);
    if (point == 0) return 0;
    if (!room(kSubparts, subs.size())) return 0;
    sub_rec rec{};
    rec.point = point;
    // The scale goes into all nine matrix elements, as the record has no field of its own for it.
    for (int i = 0; i < 9; ++i) rec.matrix[i] = m[i] * scale;
    rec.sub_num = sub_num;
    rec.file_num = 1;
    rec.name[0] = static_cast<char>(character & 0xff);
    rec.name[1] = '\0';
    if (!append(*this, subs, rec)) return 0;
    sub_count = static_cast<int16_t>(subs.size());
    return 1;
}

int16_t PartModel::add_curve_rec() {
    if (!room(kCurves, curves.size())) return 0;
    // The vertex list starts empty and draws on the same budget as the part's own lists.
    return append(*this, curves, curve_rec{BudgetedList<curve_vertex>(budget_), layer, abs16(colour)}) ? 1 : 0;
}

void PartModel::reset() {
    index_.clear();
    points.clear();
    lines.clear();
    planes.clear();
    circles.clear();
    subs.clear();
    curves.clear();
    point_count = line_count = plane_count = circle_count = sub_count = curve_count = 0;
    std::fill(std::begin(full_reported_), std::end(full_reported_), false);
}

}  // namespace tarnex
