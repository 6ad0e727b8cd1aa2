// CIRCLE and ARC: centre, radius, angles and extrusion direction, stored as
// three points (centre and two points on the curve) and a circle naming them.
#include <algorithm>
#include <cmath>

#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

void rotate(double x, double y, double z, double& rx, double& ry, double& rz, double nx, double ny, double nz) {
    // A direction too short or too long for its squared length to be a normal
    // double (it underflows or overflows) is first divided by its largest
    // component's magnitude, the same direction of a length from 1 to 2, and
    // then by that length. Left at the length the division gives, a component
    // of exactly 1 would pass it on unscaled to the cases below, which take
    // such a direction for a unit one and would distort the plane.
    if (std::isfinite(nx) && std::isfinite(ny) && std::isfinite(nz) && !std::isnormal(nz * nz + (nx * nx + ny * ny)) &&
        (nx != 0.0 || ny != 0.0 || nz != 0.0)) {
        const double largest = std::max({std::fabs(nx), std::fabs(ny), std::fabs(nz)});
        nx /= largest;
        ny /= largest;
        nz /= largest;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= length;
        ny /= length;
        nz /= length;
    }
    const double s = nx * nx + ny * ny;
    if (!(nx == 1.0 || nx == -1.0 || ny == 1.0 || ny == -1.0 || nz == 1.0 || nz == -1.0)) {
        const double k = std::sqrt(1.0 / (nz * nz + s));
        nx *= k;
        ny *= k;
        nz *= k;
    }
    double ox, oy, oz;
    if ((nx == 0.0 && ny == 0.0) || nz == 1.0 || nz == -1.0) {
        if (nz > 0.0) {
            ox = x;
            oy = y;
            oz = z;
        } else {
            ox = -x;
            oy = y;
            oz = -z;
        }
    } else if (nz == 0.0 || nx == 1.0 || nx == -1.0 || ny == 1.0 || ny == -1.0) {
        ox = nx * z - ny * x;
        oy = nx * x + ny * z;
        oz = y;
    } else {
        const double g = std::sqrt(1.0 / s);
        const double h = s / nz;
        const double k = std::sqrt(1.0 / (h * h + s));
        ox = -x * ny * g - y * nx * k + z * nx;
        oy = x * nx * g - y * ny * k + z * ny;
        oz = y * h * k + z * nz;
    }
    rx = ox;
    ry = oy;
    rz = oz;
}

namespace {

int16_t convert_circle(Conversion& cx, dxf_group& g, bool& ended, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Circle");
    double cx0 = 0.0, cy0 = 0.0, cz0 = 0.0, r = 0.0, start = 0.0, end = 0.0;
    double nx = 0.0, ny = 0.0, nz = 1.0;
    ended = read_entity(cx, g, [&] {
        switch (g.code) {
            case 10: cx0 = g.real_value(); break;
            case 20: cy0 = g.real_value(); break;
            case 30: cz0 = g.real_value(); break;
            case 40: r = g.real_value(); break;
            case 50: start = g.real_value() * kDegree; break;
            case 51: end = g.real_value() * kDegree; break;
            case 210: nx = g.real_value(); break;
            case 220: ny = g.real_value(); break;
            case 230: nz = g.real_value(); break;
            default: break;
        }
    });
    if (!ended) return 0;
    if (r == 0.0) {
        cx.status.error("zero radius");
        return 0;
    }
    // A direction of no length has no plane: take the drawing's own.
    if (nx == 0.0 && ny == 0.0 && nz == 0.0) nz = 1.0;

    // The centre and the first and second points on the curve, in the
    // entity's plane: (r, 0) and (0, -r) from the centre for a full circle.
    Point3 a{cx0 + r, cy0, cz0}, b{cx0, cy0 - r, cz0}, c{cx0, cy0, cz0};
    const bool full = start == end;
    if (!full) {
        const CosSin s = cx.angles.of(start), e = cx.angles.of(end);
        a = {cx0 + r * s.cos, cy0 + r * s.sin, cz0};
        b = {cx0 + r * e.cos, cy0 + r * e.sin, cz0};
    }
    // The rotation leaves every point of the drawing's own plane as it is.
    if (!(nx == 0.0 && ny == 0.0 && nz == 1.0)) {
        rotate(a.x, a.y, a.z, a.x, a.y, a.z, nx, ny, nz);
        rotate(b.x, b.y, b.z, b.x, b.y, b.z, nx, ny, nz);
        rotate(c.x, c.y, c.z, c.x, c.y, c.z, nx, ny, nz);
    }
    return store_circle(cx.model, {c.x + x_offset, c.y + y_offset, c.z + z_offset},
                        {a.x + x_offset, a.y + y_offset, a.z + z_offset},
                        {b.x + x_offset, b.y + y_offset, b.z + z_offset}, full);
}

}  // namespace

int16_t dxf_circle(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    return on_own_record<convert_circle>(cx, x_offset, y_offset, z_offset);
}

bool dxf_circle_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset) {
    return on_loop_record<convert_circle>(cx, g, x_offset, y_offset, z_offset);
}

}  // namespace tarnex
