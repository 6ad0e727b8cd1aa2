// POLYLINE with its VERTEX entities and SEQEND: straight lines between
// successive vertices (closed when flag 1 is set), or, when curve-fit (2) or
// spline-fit (4), one curve through the spline frame control points.
// Meshes (flags 16 and above) are not converted; with "--extended" they are,
// and 2D polylines take their bulges, elevation and plane.
#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"
#include "entities/vertex_sequence.h"

namespace tarnex {

namespace {

constexpr int16_t kClosed = 1;
constexpr int16_t kCurveFit = 2;
constexpr int16_t kSplineFit = 4;
constexpr int16_t k3dPolyline = 8;
constexpr int16_t kPolygonMesh = 16;
constexpr int16_t kPolyfaceMesh = 64;
constexpr int16_t kMeshFlags = 16;     // this value and above
constexpr int16_t kControlPoint = 16;  // vertex flag: spline frame control point
constexpr int16_t kMeshVertex = 64;    // vertex flag

// A 2D polyline's vertices in the plane of its header at the header's
// elevation, each segment straight or bulged as its first vertex says.
int16_t add_bulged_polyline(Conversion& cx, const EntityPlane& plane, double elevation, int16_t flags) {
    cx.status.message("sequence");
    Vertex v, first, prev;
    bool any_used = false;
    dxf_group g;
    for (;;) {
        if (!read_vertex(cx, g, v, 0.0, 0.0, 0.0)) return 0;
        if (past_sequence(g)) {
            cx.reader.push_back();
            return 1;
        }
        if (v.x_read && (v.flags & (kControlPoint | kMeshVertex)) == 0) {
            if (any_used)
                store_segment(cx.model, plane, prev.x, prev.y, v.x, v.y, elevation, prev.bulge, false);
            else
                first = v;
            prev = v;
            any_used = true;
            if ((flags & kClosed) != 0 && g.text_view() == "SEQEND")
                store_segment(cx.model, plane, v.x, v.y, first.x, first.y, elevation, v.bulge, true);
        }
        v.next();
    }
}

}  // namespace

int16_t dxf_polyline(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Polyline");
    int16_t flags = 0, m_count = 0, n_count = 0;
    double elevation = 0.0;
    EntityPlane plane;
    plane.offset = {x_offset, y_offset, z_offset};
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        switch (g.code) {
            case 70: flags = static_cast<int16_t>(g.int_value()); break;
            case 30: elevation = g.real_value(); break;
            case 71: m_count = static_cast<int16_t>(g.int_value()); break;
            case 72: n_count = static_cast<int16_t>(g.int_value()); break;
            default: plane.take(g); break;
        }
    });
    if (!ended) return 0;
    cx.reader.push_back();
    const bool extended = cx.settings.extended;
    if (extended && (flags & kPolyfaceMesh) != 0) {
        add_polyface(cx, x_offset, y_offset, z_offset);
        return 1;
    }
    if (extended && (flags & kPolygonMesh) != 0) {
        add_mesh(cx, x_offset, y_offset, z_offset, flags, m_count, n_count);
        return 1;
    }
    if (!extended && flags >= kMeshFlags) {
        cx.status.skipping("POLYLINE (3D mesh)");
        return 1;
    }
    if ((flags & (kCurveFit | kSplineFit)) != 0) {
        if (cx.model.add_curve_rec() == 0) return 0;
        add_curve(cx, x_offset, y_offset, z_offset, cx.model.curves.size() - 1, flags);
        cx.model.curve_count = static_cast<int16_t>(cx.model.curve_count + 1);
        return 1;
    }
    if (extended && (flags & k3dPolyline) == 0) {
        add_bulged_polyline(cx, plane, elevation, flags);
        return 1;
    }
    add_polyline(cx, x_offset, y_offset, z_offset, flags);
    return 1;
}

int16_t add_polyline(Conversion& cx, double x_offset, double y_offset, double z_offset, int16_t flags) {
    cx.status.message("sequence");
    Vertex v;
    double first_x = 0.0, first_y = 0.0, first_z = 0.0;
    double prev_x = 0.0, prev_y = 0.0, prev_z = 0.0;
    // The number the previous vertex's point was given when asking again
    // would give the same; 0: ask.
    int16_t prev_number = 0;
    bool any_used = false;  // the count of vertices used only matters as "more than none"
    PartModel& m = cx.model;
    dxf_group g;
    for (;;) {
        if (!read_vertex(cx, g, v, x_offset, y_offset, z_offset)) return 0;
        const SequenceMark mark = sequence_mark(g);
        if (mark == SequenceMark::kPast) {
            cx.reader.push_back();
            return 1;
        }
        // The groups read since the previous code-0 group describe one vertex.
        if (v.x_read && (v.flags & (kControlPoint | kMeshVertex)) == 0) {
            if (any_used) {
                prev_number = m.add_run_line(v.x, v.y, v.z, prev_x, prev_y, prev_z, prev_number);
            } else {
                first_x = v.x, first_y = v.y, first_z = v.z;
            }
            prev_x = v.x, prev_y = v.y, prev_z = v.z;
            any_used = true;
            if ((flags & kClosed) != 0 && mark == SequenceMark::kSeqEnd)
                m.add_line(v.x, v.y, v.z, first_x, first_y, first_z);
        }
        v.x_read = false;
        v.flags = 0;
    }
}

int16_t add_curve(Conversion& cx, double x_offset, double y_offset, double z_offset, std::size_t curve, int16_t flags) {
    cx.status.message("curve");
    Vertex v;  // as read: the offsets are added when the point is stored
    PartModel& m = cx.model;
    dxf_group g;
    for (;;) {
        if (!read_vertex(cx, g, v, std::nullopt)) return 0;
        if (past_sequence(g)) {
            cx.reader.push_back();
            return 1;
        }
        if ((v.flags & kControlPoint) != 0) {
            const bool closes = g.text_view() == "SEQEND" && (flags & kClosed) != 0;
            if (!add_curve_point(m, curve, v.x + x_offset, v.y + y_offset, v.z + z_offset) ||
                (closes && !close_curve(m, curve))) {
                cx.reader.push_back();
                return 0;
            }
        }
        v.flags = 0;
    }
}

}  // namespace tarnex
