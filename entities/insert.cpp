// INSERT and DIMENSION: a reference to the part of a block, placed at a point
// with a matrix. Neither starts from the default layer and colour: the
// placement point takes what the previous entity left current. With
// "--extended" an INSERT's columns and rows are placed as an array.
#include <algorithm>
#include <cmath>

#include "entities/entities.h"

namespace tarnex {

namespace {

// The block named by an entity. A short name's look-up waits until the
// reference is placed, so that the load of its place in the index, seldom
// in the cache, overlaps the reading of the groups after the name.
struct BlockName {
    char reference[9] = {};
    int16_t part_number = 0;
    bool key_pending = false;  // part_number is still to be found by key
    FirstNameIndex::Key key;

    int16_t part(const Conversion& cx) {
        if (key_pending) {
            part_number = cx.blocks.find_short_sub(key);
            key_pending = false;
        }
        return part_number;
    }
};

// Group 2: the block's whole name is looked up, its first 8 characters name the reference.
void take_block_name(Conversion& cx, const dxf_group& g, BlockName& block) {
    cx.status.message(g.text_view());
    std::string_view name = g.text_view();
    std::size_t n = std::min<std::size_t>(name.size(), 8);
    name.copy(block.reference, n);
    block.reference[n] = '\0';
    block.key_pending = name.size() <= kShortName;
    if (block.key_pending)
        block.key = cx.blocks.short_sub_key(name);
    else
        block.part_number = cx.blocks.find_sub(name);
}

// Stores the reference; the code-0 group is handed back whatever the outcome.
int16_t place(Conversion& cx, BlockName& block, double x, double y, double z, const double (&matrix)[9]) {
    cx.reader.push_back();
    if (block.part(cx) == 0) {
        cx.status.error("insert not found");
        return 1;
    }
    return cx.model.add_sub(x, y, z, matrix, block.part_number, block.reference) == 0 ? 0 : 1;
}

}  // namespace

int16_t dxf_insert(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    cx.status.message("Insert");
    double x = 0.0, y = 0.0, z = 0.0, sx = 1.0, sy = 1.0, sz = 1.0, r = 0.0;
    int16_t columns = 1, rows = 1;
    double column_spacing = 0.0, row_spacing = 0.0;
    BlockName block;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return 1;  // cut off: nothing stored
        if (g.code == 0) break;
        switch (g.code) {
            case 2: take_block_name(cx, g, block); break;
            case 8: cx.layers.convert_layer(g.text_view(), cx.model.colour); break;
            case 10: x = g.real_value() + x_offset; break;
            case 20: y = g.real_value() + y_offset; break;
            case 30: z = g.real_value() + z_offset; break;
            case 41: sx = g.real_value(); break;
            case 42: sy = g.real_value(); break;
            case 43: sz = g.real_value(); break;
            case 50: r = g.real_value() * kDegree; break;
            case 70: columns = static_cast<int16_t>(g.int_value()); break;
            case 71: rows = static_cast<int16_t>(g.int_value()); break;
            case 44: column_spacing = g.real_value(); break;
            case 45: row_spacing = g.real_value(); break;
            default: break;
        }
    }
    const CosSin rotation = cx.angles.of(r);
    const double c = rotation.cos, s = rotation.sin;
    const double matrix[9] = {sx * c, sx * s, 0.0, -sy * s, sy * c, 0.0, 0.0, 0.0, sz};
    if (!cx.settings.extended || (columns <= 1 && rows <= 1)) return place(cx, block, x, y, z, matrix);

    // An array: one reference per cell, rows then columns, the cell (i, j)
    // j column spacings along the rotated x axis and i row spacings along
    // the rotated y axis from the insertion point. A count below 1 is 1.
    cx.reader.push_back();
    if (block.part(cx) == 0) {
        cx.status.error("insert not found");
        return 1;
    }
    for (int16_t i = 0; i < std::max<int16_t>(rows, 1); ++i) {
        for (int16_t j = 0; j < std::max<int16_t>(columns, 1); ++j) {
            const double u = j * column_spacing, v = i * row_spacing;
            const double px = i == 0 && j == 0 ? x : x + u * c - v * s;
            const double py = i == 0 && j == 0 ? y : y + u * s + v * c;
            if (cx.model.add_sub(px, py, z, matrix, block.part_number, block.reference) == 0) return 0;
        }
    }
    return 1;
}

int16_t dxf_dimension(Conversion& cx, double x_offset, double y_offset, double z_offset) {
    cx.status.message("Dimension");
    BlockName block;
    dxf_group g;
    for (;;) {
        if (cx.reader.read_group(g) == 0) return 1;
        if (g.code == 0) break;
        if (g.code == 2)
            take_block_name(cx, g, block);
        else if (g.code == 8)
            cx.layers.convert_layer(g.text_view(), cx.model.colour);
    }
    static constexpr double kIdentity[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    return place(cx, block, x_offset, y_offset, z_offset, kIdentity);
}

}  // namespace tarnex
