// The entity loop of a part and the writing of the finished part.
#include "model/entity_loop.h"

#include <string_view>

#include "driver/name_index.h"
#include "entities/converter_table.h"

namespace tarnex {

int16_t dxf_part(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    PartModel& m = cx.model;
    m.colour = PartModel::def_colour;
    m.layer = PartModel::def_layer;
    cx.status.message("Part");

    dxf_group g;
    // Entities of one type mostly come in runs: the last short name looked
    // up is kept by its words, with its row.
    NameWords last_words;
    std::size_t last_length = std::string_view::npos;
    const ConverterRow* last_row = nullptr;
    bool read = cx.reader.read_group(g) != 0;
    while (read) {
        if (g.code == 0) {
            std::string_view name = g.text_view();
            const ConverterRow* row = last_row;
            if (name.size() != last_length || name_words(name) != last_words) {
                row = row_for(name, cx.settings);
                if (name.size() <= kShortName) {
                    last_words = name_words(name);
                    last_length = name.size();
                    last_row = row;
                }
            }
            if (row != nullptr) {
                // The next entity's code-0 group is then in g already.
                if (row->in_place != nullptr) {
                    if (row->in_place(cx, g, x_offset, y_offset, z_offset)) continue;
                } else {
                    row->convert(cx, x_offset, y_offset, z_offset);
                }
            } else if (name == "ENDBLK" || name == "ENDSEC") {
                break;
            } else {
                if (name != "SEQEND") cx.status.skipping(name);
                // Nothing up to the next entity is used.
                cx.reader.pass_before(0);
            }
        }
        read = cx.reader.read_group(g) != 0;
    }

    write_part(m, cx.blocks.block_count(), cx.settings, cx.status, cx.output.append_buffer());
    cx.output.hand_on_full_batch();
    cx.output.throw_if_failed();
    m.reset();
    cx.status.console().flush_terminal();
    return 1;
}

}  // namespace tarnex
