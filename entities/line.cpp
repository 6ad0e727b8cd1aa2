// LINE: two ends, stored as two points and a line between them.
#include "entities/converter_steps.h"
#include "entities/entities.h"

namespace tarnex {

namespace {

// Both entry points below run this one conversion. Unlike dxf_lwpolyline it does not push the
// ending group back itself: g is the caller's, and ended tells whether the record was read to its
// end.
int16_t convert_line(Conversion& cx, dxf_group& g, bool& ended, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Line");
    double x1 = 0.0, y1 = 0.0, z1 = 0.0, x2 = 0.0, y2 = 0.0, z2 = 0.0;
    ended = read_groups(cx, g, [&] {
        switch (g.code) {
            case 0: return false;
            case 8:
            case 62: take_attribute(cx, g); break;
            // The offset is added as a coordinate is read: with x_offset 5, a group 10 of 2 gives
            // x1 = 7, while a missing group leaves 0.0 without the offset.
            case 10: x1 = g.real_value() + x_offset; break;
            case 20: y1 = g.real_value() + y_offset; break;
            case 30: z1 = g.real_value() + z_offset; break;
            case 11: x2 = g.real_value() + x_offset; break;
            case 21: y2 = g.real_value() + y_offset; break;
            case 31: z2 = g.real_value() + z_offset; break;
            default: break;
        }
        return true;
    });
    if (!ended) return 0;  // cut off: not stored
    return cx.model.add_line(x1, y1, z1, x2, y2, z2) == 0 ? 0 : 1;
}

}  // namespace

int16_t dxf_line(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    return on_own_record<convert_line>(cx, x_offset, y_offset, z_offset);
}

bool dxf_line_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset) {
    return on_loop_record<convert_line>(cx, g, x_offset, y_offset, z_offset);
}

}  // namespace tarnex
