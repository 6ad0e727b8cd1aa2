// SOLID and TRACE: four corners in the entity's plane, stored as a face
// through corners 1, 2, 4 and 3, or as the triangle 1, 2, 3 when the third
// and fourth corners are equal. The face is stored as a 3DFACE is, so when
// its last corner (corner 3) is its first, it is the triangle 1, 2, 4.
#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

int16_t dxf_solid(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Solid");
    Point3 c[4];
    EntityPlane plane;
    plane.offset = {x_offset, y_offset, z_offset};
    dxf_group g;
    const bool ended = read_entity(cx, g, [&] {
        // Codes 10-13, 20-23, 30-33: corner (code % 10), axis (code / 10).
        if (g.code >= 10 && g.code <= 33 && g.code % 10 <= 3) {
            Point3& corner = c[g.code % 10];
            switch (g.code / 10) {
                case 1: corner.x = g.real_value(); break;
                case 2: corner.y = g.real_value(); break;
                default: corner.z = g.real_value(); break;
            }
        } else {
            plane.take(g);
        }
    });
    if (!ended) return 0;
    cx.reader.push_back();
    const bool triangle = c[2].x == c[3].x && c[2].y == c[3].y && c[2].z == c[3].z;
    const Point3 corners[4] = {plane.place(c[0].x, c[0].y, c[0].z), plane.place(c[1].x, c[1].y, c[1].z),
                               plane.place(c[3].x, c[3].y, c[3].z), plane.place(c[2].x, c[2].y, c[2].z)};
    if (triangle) {
        const Point3 three[3] = {corners[0], corners[1], corners[3]};
        return store_face(cx.model, three, 3);
    }
    return store_four_corners(cx.model, corners);
}

}  // namespace tarnex
