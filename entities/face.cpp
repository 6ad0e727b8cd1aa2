// 3DFACE: three or four corners, stored as points and a face of point-number
// pairs: (p1, p2), (p3, p4), (0, 0), or (p1, p2), (p3, 0) for a triangle.
#include "entities/converter_steps.h"
#include "entities/entities.h"
#include "entities/geometry.h"

namespace tarnex {

namespace {

// Offsets are added as each coordinate is read, so the corners are in their final place when
// stored. Storing waits for the end of the entity, so the model holds its final layer and colour
// by then, wherever those groups stand among the corners.
int16_t convert_plane(Conversion& cx, dxf_group& g, bool& ended, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Plane");
    Point3 c[4];
    // Codes 10-13, 20-23, 30-33: corner (code % 10), axis (code / 10).
    ended = read_groups(cx, g, [&] {
        switch (g.code) {
            // False makes read_groups return true and leaves the code-0 group in the record, as
            // both wrappers below rely on.
            case 0: return false;
            case 8:
            case 62: take_attribute(cx, g); break;
            case 10: c[0].x = g.real_value() + x_offset; break;
            case 11: c[1].x = g.real_value() + x_offset; break;
            case 12: c[2].x = g.real_value() + x_offset; break;
            case 13: c[3].x = g.real_value() + x_offset; break;
            case 20: c[0].y = g.real_value() + y_offset; break;
            case 21: c[1].y = g.real_value() + y_offset; break;
            case 22: c[2].y = g.real_value() + y_offset; break;
            case 23: c[3].y = g.real_value() + y_offset; break;
            case 30: c[0].z = g.real_value() + z_offset; break;
            case 31: c[1].z = g.real_value() + z_offset; break;
            case 32: c[2].z = g.real_value() + z_offset; break;
            case 33: c[3].z = g.real_value() + z_offset; break;
            default: break;
        }
        return true;
    });
    // An entity cut short by the end of the input stores nothing.
    if (!ended) return 0;
    return store_four_corners(cx.model, c);
}

}  // namespace

int16_t dxf_plane(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    return on_own_record<convert_plane>(cx, x_offset, y_offset, z_offset);
}

// The result of storing is dropped: true means only that the record holds the next code-0 group,
// even when a point or the face could not be stored.
bool dxf_plane_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset) {
    return on_loop_record<convert_plane>(cx, g, x_offset, y_offset, z_offset);
}

}  // namespace tarnex
