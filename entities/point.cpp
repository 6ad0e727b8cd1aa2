// POINT: one point of the part.
#include "entities/converter_steps.h"
#include "entities/entities.h"

namespace tarnex {

namespace {

int16_t convert_point(Conversion& cx, dxf_group& g, bool& ended, double x_offset, double y_offset, double z_offset) {
    begin_entity(cx, "Point");
    // A coordinate whose group is missing keeps 0.0 and gets no offset: with z_offset 5 and no
    // group 30, z is 0, not 5.
    double x = 0.0, y = 0.0, z = 0.0;
    ended = read_entity(cx, g, [&] {
        switch (g.code) {
            case 10: x = g.real_value() + x_offset; break;
            case 20: y = g.real_value() + y_offset; break;
            case 30: z = g.real_value() + z_offset; break;
            default: break;
        }
    });
    if (!ended) return 0;
    // The result of add_point is not passed on: 1 means that the record was read to its end,
    // whereas convert_line also returns 0 when its store fails.
    cx.model.add_point(x, y, z);
    return 1;
}

}  // namespace

int16_t dxf_point(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    return on_own_record<convert_point>(cx, x_offset, y_offset, z_offset);
}

bool dxf_point_in_place(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset) {
    return on_loop_record<convert_point>(cx, g, x_offset, y_offset, z_offset);
}

}  // namespace tarnex
