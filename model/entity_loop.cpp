// The entity loop of a part and the writing of the finished part.
#include "model/entity_loop.h"

#include <string_view>

#include "entities/converter_table.h"

namespace tarnex {

int16_t dxf_part(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    PartModel& m = cx.model;
    m.colour = PartModel::def_colour;
    m.layer = PartModel::def_layer;
    cx.status.message("Part");

    dxf_group g;
    while (cx.reader.read_group(g) != 0) {
        if (g.code != 0) continue;
        std::string_view name = g.text_view();
        if (Converter convert = converter_for(name, cx.settings)) {
            convert(cx, x_offset, y_offset, z_offset);
        } else if (name == "ENDBLK" || name == "ENDSEC") {
            break;
        } else {
            if (name != "SEQEND") cx.status.skipping(name);
            // Nothing up to the next entity is used.
            cx.reader.pass_before(0);
        }
    }

    write_part(m, cx.blocks.block_count(), cx.settings, cx.status, cx.output.append_buffer());
    cx.output.hand_on_full_batch();
    cx.output.throw_if_failed();
    m.reset();
    cx.status.console().flush_terminal();
    return 1;
}

}  // namespace tarnex
