// POLYLINE with its VERTEX entities and SEQEND: straight lines between
// successive vertices (closed when flag 1 is set), or, when curve-fit (2) or
// spline-fit (4), one curve through the spline frame control points.
// Meshes (flags 16 and above) are not converted.
#include "entities/attributes.h"
#include "entities/entities.h"

namespace tarnex {

namespace {

constexpr int16_t kClosed = 1;
constexpr int16_t kCurveFit = 2;
constexpr int16_t kSplineFit = 4;
constexpr int16_t kMeshFlags = 16;      // this value and above
constexpr int16_t kControlPoint = 16;   // vertex flag: spline frame control point
constexpr int16_t kMeshVertex = 64;     // vertex flag

bool ends_sequence(const dxf_group& g) {
    return g.text_view() != "VERTEX" && g.text_view() != "SEQEND";
}

}  // namespace

int16_t dxf_polyline(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Polyline");
    int16_t flags = 0;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return 0;
        if (g.code == 0) break;
        if (take_attribute(cx, g)) continue;
        if (g.code == 70) flags = static_cast<int16_t>(g.int_value());
    }
    cx.reader.push_back();
    if (flags >= kMeshFlags) {
        cx.status.skipping("POLYLINE (3D mesh)");
        return 1;
    }
    if ((flags & (kCurveFit | kSplineFit)) != 0) {
        if (cx.model.add_curve_rec() == 0) return 0;
        add_curve(cx, x_offset, y_offset, z_offset, cx.model.curves.size() - 1, flags);
        cx.model.curve_count = static_cast<int16_t>(cx.model.curve_count + 1);
        return 1;
    }
    add_polyline(cx, x_offset, y_offset, z_offset, flags);
    return 1;
}

int16_t add_polyline(Conversion& cx, double x_offset, double y_offset, double z_offset, int16_t flags) {
    cx.status.message("sequence");
    double x = 0.0, y = 0.0, z = 0.0;
    double first_x = 0.0, first_y = 0.0, first_z = 0.0;
    double prev_x = 0.0, prev_y = 0.0, prev_z = 0.0;
    bool any_used = false;  // a vertex count that can only grow, kept as "more than none"
    bool x_read = false;
    int16_t vertex_flags = 0;
    PartModel& m = cx.model;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return 0;
        switch (g.code) {
            case 10: x = g.real_value() + x_offset; x_read = true; continue;
            case 20: y = g.real_value() + y_offset; continue;
            case 30: z = g.real_value() + z_offset; continue;
            case 70: vertex_flags = static_cast<int16_t>(g.int_value()); continue;
            case 0: break;
            default: continue;
        }
        if (ends_sequence(g)) {
            cx.reader.push_back();
            return 1;
        }
        if (x_read && (vertex_flags & (kControlPoint | kMeshVertex)) == 0) {
            if (any_used) {
                m.add_line(x, y, z, prev_x, prev_y, prev_z);
            } else {
                first_x = x, first_y = y, first_z = z;
            }
            prev_x = x, prev_y = y, prev_z = z;
            any_used = true;
            if ((flags & kClosed) != 0 && g.text_view() == "SEQEND") m.add_line(x, y, z, first_x, first_y, first_z);
        }
        x_read = false;
        vertex_flags = 0;
    }
}

int16_t add_curve(Conversion& cx, double x_offset, double y_offset, double z_offset, std::size_t curve,
                  int16_t flags) {
    cx.status.message("curve");
    double x = 0.0, y = 0.0, z = 0.0;
    int16_t vertex_flags = 0;
    PartModel& m = cx.model;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return 0;
        switch (g.code) {
            case 10: x = g.real_value(); continue;
            case 20: y = g.real_value(); continue;
            case 30: z = g.real_value(); continue;
            case 70: vertex_flags = static_cast<int16_t>(g.int_value()); continue;
            case 0: break;
            default: continue;
        }
        if (ends_sequence(g)) {
            cx.reader.push_back();
            return 1;
        }
        if ((vertex_flags & kControlPoint) != 0) {
            if (!m.allocate()) {
                cx.reader.push_back();
                return 0;
            }
            // A vertex whose point could not be stored is left out: a 0 would end the curve.
            int16_t point = m.add_point(x + x_offset, y + y_offset, z + z_offset);
            std::vector<curve_vertex>& chain = m.curves[curve].vertices;
            if (point != 0) chain.push_back(curve_vertex{point});
            if (g.text_view() == "SEQEND" && (flags & kClosed) != 0 && !chain.empty()) {
                if (!m.allocate()) {
                    cx.reader.push_back();
                    return 0;
                }
                chain.push_back(curve_vertex{chain.front().point});
            }
        }
        vertex_flags = 0;
    }
}

}  // namespace tarnex
