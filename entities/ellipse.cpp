// ELLIPSE: centre, the end of the major axis relative to it, the normal, the
// ratio of the minor axis to the major and the parameters of its ends. A ratio
// of 1 is the circle or arc that a CIRCLE or ARC in the plane of the normal
// stores; any other ratio becomes lines along the ellipse, one per 1/64 of a
// turn of the parameter.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kSteps = 64.0;  // lines per turn of the parameter

double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The normal at unit length, scaled by the factor that the plane of an
// extrusion direction computes, so that a normal that factor takes for one of
// unit length keeps its bits (and the plane its axes); a direction of no
// length stands for the drawing's own. A direction whose squared length
// underflows or overflows is first divided by its largest component.
Point3 unit_normal(const EntityPlane& plane) {
    Point3 n = {plane.nx, plane.ny, plane.nz};
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) return {0.0, 0.0, 1.0};
    if (!std::isnormal(n.z * n.z + (n.x * n.x + n.y * n.y))) {
        const double largest = std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)});
        n = {n.x / largest, n.y / largest, n.z / largest};
    }
    const double k = std::sqrt(1.0 / (n.z * n.z + (n.x * n.x + n.y * n.y)));
    return {n.x * k, n.y * k, n.z * k};
}

// The minor axis: the unit normal crossed with the major axis, times the ratio.
Point3 minor_axis(const Point3& n, const Point3& major, double ratio) {
    return {ratio * (n.y * major.z - n.z * major.y), ratio * (n.z * major.x - n.x * major.z),
            ratio * (n.x * major.y - n.y * major.x)};
}

// The circle of a ratio 1, as the circle converter stores a circle in the
// plane of the unit normal: the centre as given, the points on the curve
// from the centre taken into the plane, the ends of an arc turned into
// angles from the plane's x axis. Where that plane's axes turn the other way
// round the normal, the arc runs from the end to the start.
int16_t store_circle(Conversion& cx, const EntityPlane& plane, const Point3& centre, const Point3& major, double start,
                     double end, bool full) {
    const double radius = std::sqrt(dot(major, major));
    if (radius == 0.0) {
        cx.status.error("zero radius");
        return 0;
    }
    const Point3 n = unit_normal(plane);
    EntityPlane unit = plane;  // the plane with axes of unit length, for a normal of any length
    unit.nx = n.x;
    unit.ny = n.y;
    unit.nz = n.z;
    EntityPlane axes = unit;
    axes.offset = {};
    const Point3 ex = axes.place(1.0, 0.0, 0.0), ey = axes.place(0.0, 1.0, 0.0), ez = axes.place(0.0, 0.0, 1.0);
    const double cx0 = dot(centre, ex), cy0 = dot(centre, ey), cz0 = dot(centre, ez);
    const Point3 minor = minor_axis(n, major, 1.0);
    auto angle = [&](double t) {
        const Point3 u = {std::cos(t) * major.x + std::sin(t) * minor.x, std::cos(t) * major.y + std::sin(t) * minor.y,
                          std::cos(t) * major.z + std::sin(t) * minor.z};
        return std::atan2(dot(u, ey), dot(u, ex));
    };
    const bool turned =
        (ex.y * ey.z - ex.z * ey.y) * n.x + (ex.z * ey.x - ex.x * ey.z) * n.y + (ex.x * ey.y - ex.y * ey.x) * n.z < 0.0;
    const double a0 = angle(turned ? end : start), a1 = angle(turned ? start : end);
    Point3 a, b;
    if (full) {
        a = unit.place(cx0 + radius, cy0, cz0);
        b = unit.place(cx0, cy0 - radius, cz0);
    } else {
        a = unit.place(cx0 + radius * std::cos(a0), cy0 + radius * std::sin(a0), cz0);
        b = unit.place(cx0 + radius * std::cos(a1), cy0 + radius * std::sin(a1), cz0);
    }
    // Taken into the plane and back, the centre would change in its last bits
    // and no longer be the point of the same coordinates stored before.
    const Point3 c = {centre.x + plane.offset.x, centre.y + plane.offset.y, centre.z + plane.offset.z};
    return store_circle(cx.model, c, a, b, full);
}

}  // namespace

int16_t dxf_ellipse(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Ellipse");
    Point3 centre, major;
    double ratio = 1.0, start = 0.0, end = kTurn;
    EntityPlane plane;
    plane.offset = {x_offset, y_offset, z_offset};
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        switch (g.code) {
            case 10: centre.x = g.real_value(); break;
            case 20: centre.y = g.real_value(); break;
            case 30: centre.z = g.real_value(); break;
            case 11: major.x = g.real_value(); break;
            case 21: major.y = g.real_value(); break;
            case 31: major.z = g.real_value(); break;
            case 40: ratio = g.real_value(); break;
            case 41: start = g.real_value(); break;
            case 42: end = g.real_value(); break;
            default: plane.take(g); break;
        }
    });
    if (!ended) return 0;
    cx.reader.push_back();
    // Parameters that differ by a turn (as written, to some digits) are a full turn too.
    const bool full = start == end || std::fabs(end - start - kTurn) <= 1e-9;
    if (ratio == 1.0) return store_circle(cx, plane, centre, major, start, end, full);

    const Point3 minor = minor_axis(unit_normal(plane), major, ratio);
    auto at = [&](double t) {
        const double c = std::cos(t), s = std::sin(t);
        return Point3{centre.x + c * major.x + s * minor.x + x_offset, centre.y + c * major.y + s * minor.y + y_offset,
                      centre.z + c * major.z + s * minor.z + z_offset};
    };
    // The parameter runs counter-clockwise from start to end, less than a turn.
    double span = full ? kTurn : std::fmod(end - start, kTurn);
    if (span < 0.0) span += kTurn;
    if (!(span > 0.0 && span <= kTurn)) span = kTurn;
    const long steps = std::max(1L, std::lround(span / kTurn * kSteps));
    const Point3 first = at(start);
    Point3 from = first;
    for (long k = 1; k <= steps; ++k) {
        const Point3 to = k < steps ? at(start + span * static_cast<double>(k) / static_cast<double>(steps))
                          : full    ? first
                                    : at(end);
        if (cx.model.add_line(from.x, from.y, from.z, to.x, to.y, to.z) == 0) return 0;
        from = to;
    }
    return 1;
}

}  // namespace tarnex
