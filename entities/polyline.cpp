// POLYLINE with its VERTEX entities and SEQEND: straight lines between
// successive vertices (closed when flag 1 is set), or, when curve-fit (2) or
// spline-fit (4), one curve through the spline frame control points.
// Meshes (flags 16 and above) are not converted.
#include "entities/converter_steps.h"
#include "entities/entities.h"

namespace tarnex {

namespace {

constexpr int16_t kClosed = 1;
constexpr int16_t kCurveFit = 2;
constexpr int16_t kSplineFit = 4;
constexpr int16_t kMeshFlags = 16;     // this value and above
constexpr int16_t kControlPoint = 16;  // vertex flag: spline frame control point
constexpr int16_t kMeshVertex = 64;    // vertex flag

// True for a code-0 group that is neither a vertex nor the end of the
// sequence: the sequence is over and the group begins the next entity.
bool past_sequence(const dxf_group& g) { return g.text_view() != "VERTEX" && g.text_view() != "SEQEND"; }

// The vertex being read: coordinates carry over from the vertex before.
struct Vertex {
    double x = 0.0, y = 0.0, z = 0.0;
    int16_t flags = 0;
    bool x_read = false;
};

// Reads groups up to the next code-0 group into `g`: 10, 20 and 30 set the
// coordinates (plus the offsets given), 70 the vertex flags. False when the
// input ends first.
bool read_vertex(Conversion& cx, dxf_group& g, Vertex& v, double x_offset, double y_offset, double z_offset) {
    for (;;) {
        if (cx.reader.read_group(g) == 0) return false;
        switch (g.code) {
            case 0: return true;
            case 10:
                v.x = g.real_value() + x_offset;
                v.x_read = true;
                break;
            case 20: v.y = g.real_value() + y_offset; break;
            case 30: v.z = g.real_value() + z_offset; break;
            case 70: v.flags = static_cast<int16_t>(g.int_value()); break;
            default: break;
        }
    }
}

}  // namespace

int16_t dxf_polyline(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Polyline");
    int16_t flags = 0;
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        if (g.code == 70) flags = static_cast<int16_t>(g.int_value());
    });
    if (!ended) return 0;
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
    Vertex v;
    double first_x = 0.0, first_y = 0.0, first_z = 0.0;
    double prev_x = 0.0, prev_y = 0.0, prev_z = 0.0;
    bool any_used = false;  // the count of vertices used only matters as "more than none"
    PartModel& m = cx.model;
    dxf_group g;
    for (;;) {
        if (!read_vertex(cx, g, v, x_offset, y_offset, z_offset)) return 0;
        if (past_sequence(g)) {
            cx.reader.push_back();
            return 1;
        }
        // The groups read since the previous code-0 group describe one vertex.
        if (v.x_read && (v.flags & (kControlPoint | kMeshVertex)) == 0) {
            if (any_used) {
                m.add_line(v.x, v.y, v.z, prev_x, prev_y, prev_z);
            } else {
                first_x = v.x, first_y = v.y, first_z = v.z;
            }
            prev_x = v.x, prev_y = v.y, prev_z = v.z;
            any_used = true;
            if ((flags & kClosed) != 0 && g.text_view() == "SEQEND")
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
        if (!read_vertex(cx, g, v, 0.0, 0.0, 0.0)) return 0;
        if (past_sequence(g)) {
            cx.reader.push_back();
            return 1;
        }
        if ((v.flags & kControlPoint) != 0) {
            if (!m.allocate()) {
                cx.reader.push_back();
                return 0;
            }
            // A vertex whose point could not be stored is left out: a 0 would end the curve.
            int16_t point = m.add_point(v.x + x_offset, v.y + y_offset, v.z + z_offset);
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
        v.flags = 0;
    }
}

}  // namespace tarnex
