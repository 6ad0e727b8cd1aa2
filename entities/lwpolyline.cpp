// LWPOLYLINE: the vertices of a polyline in its own plane, each with the
// bulge of the segment that begins at it. Straight segments become lines and
// bulged ones arcs, as the polyline converter stores them; a closed polyline
// has a last segment back to its first vertex, and a single vertex is a point.
#include <vector>

#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

namespace {

struct LwVertex {
    double x = 0.0, y = 0.0, bulge = 0.0;
};

}  // namespace

int16_t dxf_lwpolyline(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "LwPolyline");
    int16_t flags = 0;
    double elevation = 0.0;
    EntityPlane plane;
    plane.offset = {x_offset, y_offset, z_offset};
    std::vector<LwVertex> vertices;
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        switch (g.code) {
            case 70: flags = static_cast<int16_t>(g.int_value()); break;
            case 38: elevation = g.real_value(); break;
            case 10: vertices.push_back({g.real_value(), 0.0, 0.0}); break;  // a new vertex begins
            case 20:
                if (!vertices.empty()) vertices.back().y = g.real_value();
                break;
            case 42:
                if (!vertices.empty()) vertices.back().bulge = g.real_value();
                break;
            default: plane.take(g); break;
        }
    });
    if (!ended) return 0;
    cx.reader.push_back();
    PartModel& m = cx.model;
    if (vertices.size() < 2) {
        if (vertices.empty()) return 1;
        const Point3 p = plane.place(vertices[0].x, vertices[0].y, elevation);
        m.add_point(p.x, p.y, p.z);
        return 1;
    }
    const std::size_t segments = (flags & 1) != 0 ? vertices.size() : vertices.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const LwVertex& from = vertices[i];
        const LwVertex& to = vertices[(i + 1) % vertices.size()];
        const bool closing = i + 1 == vertices.size();
        if (store_segment(m, plane, from.x, from.y, to.x, to.y, elevation, from.bulge, closing) == 0) return 0;
    }
    return 1;
}

}  // namespace tarnex
