// Steps every entity converter shares: starting an entity with the default
// layer and colour, and the layer (8) and colour (62) groups.
#pragma once

#include "dxf/group_reader.h"
#include "entities/conversion.h"

namespace tarnex {

inline void begin_entity(Conversion& cx, std::string_view status_text) {
    cx.model.colour = PartModel::def_colour;
    cx.model.layer = PartModel::def_layer;
    cx.status.message(status_text);
}

// Group 8 sets the layer (and the layer's colour unless the entity gave its
// own); group 62 sets the entity's own colour, kept negative while the entity
// is read so that a later layer group does not replace it. True when handled.
inline bool take_attribute(Conversion& cx, const dxf_group& g) {
    if (g.code == 8) {
        cx.model.layer = cx.layers.convert_layer(g.text_view(), cx.model.colour);
        return true;
    }
    if (g.code == 62) {
        cx.model.colour = static_cast<int16_t>(-static_cast<int64_t>(g.int_value()));
        return true;
    }
    return false;
}

// Reads an entity's groups up to the code-0 group that ends it, calling
// `on_group` for every group read into `g` until it returns false (which it
// does for the code-0 group); for a converter that takes the layer and colour
// groups in its own switch (with take_attribute), so that one jump over the
// codes serves every group. False when the input ends first.
template <typename OnGroup>
bool read_groups(Conversion& cx, dxf_group& g, OnGroup on_group) {
    for (;;) {
        if (cx.reader.read_group(g) == 0) return false;
        if (!on_group()) return true;
    }
}

// Reads an entity's groups up to the code-0 group that ends it, taking the
// layer and colour groups into `g` and calling `on_group` for every other
// group read into it. False when the input ends first.
template <typename OnGroup>
bool read_entity(Conversion& cx, dxf_group& g, OnGroup on_group) {
    for (;;) {
        if (cx.reader.read_group(g) == 0) return false;
        if (g.code == 0) return true;
        if (!take_attribute(cx, g)) on_group();
    }
}

// A converter's body: reads one entity into `g`, setting `ended` when it read
// the code-0 group that ends it; the converter's result.
using ConverterBody = int16_t (*)(Conversion& cx, dxf_group& g, bool& ended, double x_offset, double y_offset,
                                  double z_offset);

// The body run on a record of its own: the code-0 group that ends the entity
// is handed back to the reader for the entity loop to read again.
template <ConverterBody kBody>
int16_t on_own_record(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    dxf_group g;
    bool ended = false;
    const int16_t result = kBody(cx, g, ended, x_offset, y_offset, z_offset);
    if (ended) cx.reader.push_back();
    return result;
}

// The same body run on the entity loop's record, which then holds the
// code-0 group that ends the entity, read once: true when it does, false when
// the input ended first. The record starts with the numbers of a new one, as
// a text that holds no number leaves the numbers it held.
template <ConverterBody kBody>
bool on_loop_record(Conversion& cx, dxf_group& g, double x_offset, double y_offset, double z_offset) {
    g.set_int_value(0);
    g.set_real_value(0.0);
    bool ended = false;
    kBody(cx, g, ended, x_offset, y_offset, z_offset);
    return ended;
}

}  // namespace tarnex
