// The part being converted: points, lines, faces, circles, sub-part
// references and curves, all referring to geometry by point number. Records
// keep the order in which they were stored, which is the order of output.
//
// A part holds at most 32,767 points and 32,767 records of each kind, since
// the TX3 format numbers them in 16 bits: a store past that fails like a
// store without memory, reported once per part and kind.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/budgeted_list.h"
#include "driver/settings.h"
#include "driver/status_line.h"
#include "model/point_index.h"
#include "model/records.h"

namespace tarnex {

class PartModel {
public:
    static constexpr int16_t kMaxRecords = 32767;
    static_assert(kMaxRecords <= PointIndex::kMostPoints);

    PartModel(StatusLine& status, AllocBudget& budget, const RunSettings& settings)
        : points(budget),
          lines(budget),
          planes(budget),
          circles(budget),
          subs(budget),
          curves(budget),
          status_(status),
          budget_(budget),
          settings_(settings) {
        index_.reset(settings.tolerance);
        // The list of a full part, so that a large one is never copied as it
        // grows; memory is only taken up where points are stored.
        points.reserve(static_cast<std::size_t>(kMaxRecords));
    }

    // Current attributes and their defaults.
    int16_t layer = 1;
    int16_t colour = 1;
    static constexpr int16_t def_layer = 1;
    static constexpr int16_t def_colour = 1;

    BudgetedList<point_rec> points;
    BudgetedList<line_rec> lines;
    BudgetedList<plane_rec> planes;
    BudgetedList<circle_rec> circles;
    BudgetedList<sub_rec> subs;
    BudgetedList<curve_rec> curves;

    int16_t point_count = 0;
    int16_t line_count = 0;
    int16_t plane_count = 0;   // faces, raised by the face converter
    int16_t circle_count = 0;  // raised by the circle converter
    int16_t sub_count = 0;
    int16_t curve_count = 0;  // raised by the polyline converter

    // The number of the first stored point within the tolerance of (x, y,
    // z), else of the point stored now; 0 when it cannot be stored.
    int16_t add_point(double x, double y, double z);
    // add_point for the loops that store most points (lines, faces,
    // polylines): the usual cases, a point equal to the first of its cell
    // and a new point in a free cell of a part with room, are taken in the
    // caller's own code.
    [[gnu::always_inline]] int16_t add_point_inline(double x, double y, double z) {
        const PointIndex::Quick quick = index_.find_quick(points.items(), x, y, z);
        if (quick.point != 0) return static_cast<int16_t>(quick.point);
        if (quick.slot < 0 || points.size() >= static_cast<std::size_t>(kMaxRecords)) return add_other_point(x, y, z);
        if (!points.emplace(x, y, z, layer, abs16(colour))) return refused();
        point_count = static_cast<int16_t>(points.size());
        index_.add_new(point_count, quick);
        return point_count;
    }
    int16_t add_line(double x1, double y1, double z1, double x2, double y2, double z2);
    // One line of a run through successive points, as a polyline stores
    // them: add_line(x, y, z, px, py, pz), where `previous`, unless 0, is the
    // number add_point gives (px, py, pz). Returns the number to pass as
    // `previous` with (x, y, z) for the next line: the number add_point gave
    // it when asking again would give the same, else 0.
    int16_t add_run_line(double x, double y, double z, double px, double py, double pz, int16_t previous);
    int16_t add_plane(int32_t first, int32_t second);
    // A face of the points p[0] to p[3] (p[3] 0: a triangle): the pairs (p[0],
    // p[1]) and (p[2], p[3]), then (0, 0) unless a triangle, counted once.
    // On a failed store no pair of the face stays and the result is 0.
    int16_t add_face(const int16_t (&p)[4]);
    int16_t add_circle(int16_t p1, int16_t p2, int16_t p3, int16_t p4, int16_t p5);
    void convert_sub_num(int16_t part_number, int16_t& sub_num, int16_t& file_num) const;
    int16_t add_sub(double x, double y, double z, const double (&m)[9], int16_t part_number, std::string_view name);
    int16_t add_text(double x, double y, double z, const double (&m)[9], int16_t sub_num, int character, double scale);
    // Appends an empty curve with the current attributes; 0 when it cannot.
    int16_t add_curve_rec();

    // Room for one more record of a kind, reported once per part when full.
    enum Kind { kPoints, kLines, kPlanes, kCircles, kSubparts, kCurves, kKinds };
    bool room(Kind kind, std::size_t in_use) { return in_use < static_cast<std::size_t>(kMaxRecords) || full(kind); }
    // Appends a vertex to a curve; false, reported as missing memory, when it cannot.
    bool add_curve_vertex(std::size_t curve, int16_t point);

    // Empties every list and counter after the part is written; point numbers start at 1 again.
    void reset();

    StatusLine& status() { return status_; }

private:
    StatusLine& status_;
    AllocBudget& budget_;
    const RunSettings& settings_;
    bool full(Kind kind);
    // A record the budget or the heap refused: reported as missing memory; 0.
    int16_t refused();
    int16_t add_other_point(double x, double y, double z);
    // add_run_line for any line, the usual ones too.
    int16_t add_run_line_slowly(double x, double y, double z, double px, double py, double pz, int16_t previous);
    bool append_plane(int16_t first, int16_t second);
    int16_t add_line_of(int16_t start, int16_t end);

    PointIndex index_;
    bool full_reported_[kKinds] = {};
};

}  // namespace tarnex
