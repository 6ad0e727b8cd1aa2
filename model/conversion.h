// Everything a converter works with while a part is converted: the input,
// the layer table, the block directory, the part model, the status line and
// the run settings.
#pragma once

#include "driver/settings.h"
#include "driver/status_line.h"
#include "dxf/block_directory.h"
#include "dxf/group_reader.h"
#include "dxf/layer_table.h"
#include "model/part_model.h"
#include "model/tx3_writer.h"

namespace tarnex {

struct Conversion {
    StatusLine& status;
    GroupReader& reader;
    LayerTable& layers;
    BlockDirectory& blocks;
    PartModel& model;
    const RunSettings& settings;
    Tx3Output& output;
};

// Converts entities up to "ENDBLK", "ENDSEC" or the end of the input and
// writes the part (everything after its header line). Returns 1.
int16_t dxf_part(Conversion& cx, double x_offset, double y_offset, double z_offset);

// Writes one part per block of the BLOCKS section, beginning continuation
// files as they are needed.
void dxf_blocks(Conversion& cx);
int16_t create_block(Conversion& cx);

}  // namespace tarnex
