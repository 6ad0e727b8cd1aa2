// SPLINE: its control points, in order, become one curve, stored as a
// spline-fit polyline's control points are; a spline without control points
// is drawn through its fit points. A closed spline (flag 1) repeats its first
// point at the end. Degree, knots and weights have no place in the curve.
#include <vector>

#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

int16_t dxf_spline(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Spline");
    int16_t flags = 0;
    std::vector<Point3> control, fit;
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        switch (g.code) {
            case 70: flags = static_cast<int16_t>(g.int_value()); break;
            case 10: control.push_back({g.real_value(), 0.0, 0.0}); break;  // a new control point begins
            case 20:
                if (!control.empty()) control.back().y = g.real_value();
                break;
            case 30:
                if (!control.empty()) control.back().z = g.real_value();
                break;
            case 11: fit.push_back({g.real_value(), 0.0, 0.0}); break;  // a new fit point begins
            case 21:
                if (!fit.empty()) fit.back().y = g.real_value();
                break;
            case 31:
                if (!fit.empty()) fit.back().z = g.real_value();
                break;
            default: break;
        }
    });
    if (!ended) return 0;
    cx.reader.push_back();
    const std::vector<Point3>& points = control.empty() ? fit : control;
    if (points.empty()) return 1;
    PartModel& m = cx.model;
    if (m.add_curve_rec() == 0) return 0;
    m.curve_count = static_cast<int16_t>(m.curve_count + 1);
    const std::size_t curve = m.curves.size() - 1;
    for (const Point3& p : points)
        if (!add_curve_point(m, curve, p.x + x_offset, p.y + y_offset, p.z + z_offset)) return 0;
    if ((flags & 1) != 0 && !close_curve(m, curve)) return 0;
    return 1;
}

}  // namespace tarnex
