// The entity loop of a part and the writing of the finished part.
#include <string>

#include "entities/entities.h"
#include "model/conversion.h"

namespace tarnex {

namespace {

using Converter = int16_t (*)(Conversion&, double, double, double);

// The converter for an entity name, in the order names are tried.
Converter converter_for(std::string_view name, bool with_symbols) {
    if (name == "LINE") return dxf_line;
    if (name == "3DFACE") return dxf_plane;
    if (name == "CIRCLE" || name == "ARC") return dxf_circle;
    if (name == "INSERT") return dxf_insert;
    if (name == "DIMENSION") return dxf_dimension;
    if (name == "POLYLINE") return dxf_polyline;
    if (name == "POINT") return dxf_point;
    // TEXT needs a symbol file. Without one it gets no converter, so the loop reports it as
    // skipped like an unknown entity.
    if (name == "TEXT" && with_symbols) return dxf_text;
    return nullptr;
}

}  // namespace

int16_t dxf_part(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    PartModel& m = cx.model;
    // reset() leaves layer and colour alone, so without these two lines a part would start with
    // whatever the previous one ended on.
    m.colour = PartModel::def_colour;
    m.layer = PartModel::def_layer;
    cx.status.message("Part");
    const bool with_symbols = !cx.settings.symbol_file.empty();

    dxf_group g;
    while (cx.reader.read_group(g) != 0) {
        // Groups of a skipped entity are dropped here, one by one, until a code 0 names the next
        // entity.
        if (g.code != 0) continue;
        std::string_view name = g.text_view();
        if (Converter convert = converter_for(name, with_symbols)) {
            convert(cx, x_offset, y_offset, z_offset);
        } else if (name == "ENDBLK" || name == "ENDSEC") {
            // The part is still written after this, even when no entity came before the end
            // marker.
            break;
        } else if (name != "SEQEND") {
            cx.status.skipping(name);
        }
    }

    write_part(m, cx.blocks.block_count(), cx.settings, cx.status, cx.output.pending());
    cx.output.written();
    cx.output.check();
    // Has to follow write_part, which reads the lists that this empties.
    m.reset();
    cx.status.console().flush();
    return 1;
}

}  // namespace tarnex
