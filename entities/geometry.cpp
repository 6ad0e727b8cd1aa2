#include "entities/geometry.h"

#include "entities/entities.h"

namespace tarnex {

bool EntityPlane::take(const dxf_group& g) {
    switch (g.code) {
        case 210: nx = g.real_value(); return true;
        case 220: ny = g.real_value(); return true;
        case 230: nz = g.real_value(); return true;
        default: return false;
    }
}

Point3 EntityPlane::place(double x, double y, double z) const {
    Point3 p;
    if (nx == 0.0 && ny == 0.0 && nz == 0.0)
        p = {x, y, z};
    else
        rotate(x, y, z, p.x, p.y, p.z, nx, ny, nz);
    return {p.x + offset.x, p.y + offset.y, p.z + offset.z};
}

int16_t store_face(PartModel& model, const Point3* corners, int count) {
    int16_t p[4] = {};
    for (int i = 0; i < count; ++i) {
        p[i] = model.add_point_inline(corners[i].x, corners[i].y, corners[i].z);
        if (p[i] == 0) return 0;
    }
    return model.add_face(p);
}

int16_t store_four_corners(PartModel& model, const Point3* corners) {
    const Point3& a = corners[0];
    const Point3& d = corners[3];
    return store_face(model, corners, a.x == d.x && a.y == d.y && a.z == d.z ? 3 : 4);
}

int16_t store_segment(PartModel& model, const EntityPlane& plane, double fx, double fy, double tx, double ty, double z,
                      double bulge, bool closing) {
    const Point3 from = plane.place(fx, fy, z);
    const Point3 to = plane.place(tx, ty, z);
    const double dx = tx - fx, dy = ty - fy;
    if (bulge == 0.0 || (dx == 0.0 && dy == 0.0)) {
        if (closing) return model.add_line(from.x, from.y, from.z, to.x, to.y, to.z);
        return model.add_line(to.x, to.y, to.z, from.x, from.y, from.z);
    }
    // The centre lies off the chord's midpoint along its left normal by
    // (chord / 2) cot(angle / 2), which is chord (1 - b^2) / (4 b): to the
    // left for 0 < b < 1, on the chord for a half circle, to the right beyond.
    const double k = (1.0 - bulge * bulge) / (4.0 * bulge);
    const Point3 centre = plane.place((fx + tx) / 2.0 - dy * k, (fy + ty) / 2.0 + dx * k, z);
    const Point3& start = bulge > 0.0 ? from : to;
    const Point3& end = bulge > 0.0 ? to : from;
    return store_circle(model, centre, start, end, false);
}

int16_t store_circle(PartModel& model, const Point3& centre, const Point3& first, const Point3& second, bool full) {
    const int16_t c = model.add_point(centre.x, centre.y, centre.z);
    if (c == 0) return 0;
    const int16_t a = model.add_point(first.x, first.y, first.z);
    if (a == 0) return 0;
    const int16_t b = model.add_point(second.x, second.y, second.z);
    if (b == 0) return 0;
    if ((full ? model.add_circle(c, a, b, 0, 0) : model.add_circle(c, a, b, b, a)) == 0) return 0;
    model.circle_count = static_cast<int16_t>(model.circle_count + 1);
    return 1;
}

bool add_curve_point(PartModel& model, std::size_t curve, double x, double y, double z) {
    // The vertex is kept before its point is stored, then given the point's
    // number; a vertex whose point could not be stored is left out again.
    if (!model.add_curve_vertex(curve, 0)) return false;
    const int16_t point = model.add_point(x, y, z);
    BudgetedList<curve_vertex>& chain = model.curves[curve].vertices;
    if (point != 0)
        chain.back().point = point;
    else
        chain.pop_back();
    return true;
}

bool close_curve(PartModel& model, std::size_t curve) {
    const BudgetedList<curve_vertex>& chain = model.curves[curve].vertices;
    if (chain.empty()) return true;
    return model.add_curve_vertex(curve, chain.front().point);
}

}  // namespace tarnex
