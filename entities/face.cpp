// 3DFACE: three or four corners, stored as points and a face of point-number
// pairs: (p1, p2), (p3, p4), (0, 0), or (p1, p2), (p3, 0) for a triangle.
#include "entities/converter_steps.h"
#include "entities/entities.h"

namespace tarnex {

namespace {

// Stores the face's pairs; on a failure none of them stays, since an
// unterminated run of pairs would be joined to the next face.
int16_t store_face(PartModel& model, int16_t p1, int16_t p2, int16_t p3, int16_t p4) {
    const std::size_t before = model.planes.size();
    bool ok = model.add_plane(p1, p2) != 0 && model.add_plane(p3, p4) != 0 && (p4 == 0 || model.add_plane(0, 0) != 0);
    if (!ok) model.planes.resize(before);
    return ok ? 1 : 0;
}

}  // namespace

int16_t dxf_plane(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Plane");
    double c[4][3] = {};
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        // Codes 10-13, 20-23, 30-33: corner (code % 10), axis (code / 10).
        if (g.code >= 10 && g.code <= 33 && g.code % 10 <= 3) {
            const int axis = g.code / 10 - 1;
            const double offset = axis == 0 ? x_offset : axis == 1 ? y_offset : z_offset;
            c[g.code % 10][axis] = g.real_value() + offset;
        }
    });
    if (!ended) return 0;
    cx.reader.push_back();
    PartModel& m = cx.model;
    int16_t p1 = m.add_point(c[0][0], c[0][1], c[0][2]);
    if (p1 == 0) return 0;
    int16_t p2 = m.add_point(c[1][0], c[1][1], c[1][2]);
    if (p2 == 0) return 0;
    int16_t p3 = m.add_point(c[2][0], c[2][1], c[2][2]);
    if (p3 == 0) return 0;
    int16_t p4 = 0;
    const bool triangle = c[3][0] == c[0][0] && c[3][1] == c[0][1] && c[3][2] == c[0][2];
    if (!triangle) {
        p4 = m.add_point(c[3][0], c[3][1], c[3][2]);
        if (p4 == 0) return 0;
    }
    if (store_face(m, p1, p2, p3, p4) == 0) return 0;
    m.plane_count = static_cast<int16_t>(m.plane_count + 1);
    return 1;
}

}  // namespace tarnex
