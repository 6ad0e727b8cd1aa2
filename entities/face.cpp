// 3DFACE: three or four corners, stored as points and a face of point-number
// pairs: (p1, p2), (p3, p4), (0, 0), or (p1, p2), (p3, 0) for a triangle.
#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

int16_t dxf_plane(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Plane");
    Point3 c[4];
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        // Codes 10-13, 20-23, 30-33: corner (code % 10), axis (code / 10).
        if (g.code >= 10 && g.code <= 33 && g.code % 10 <= 3) {
            Point3& corner = c[g.code % 10];
            switch (g.code / 10) {
                case 1: corner.x = g.real_value() + x_offset; break;
                case 2: corner.y = g.real_value() + y_offset; break;
                default: corner.z = g.real_value() + z_offset; break;
            }
        }
    });
    if (!ended) return 0;
    cx.reader.push_back();
    return store_four_corners(cx.model, c);
}

}  // namespace tarnex
