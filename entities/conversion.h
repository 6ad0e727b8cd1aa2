// Everything a converter works with while a part is converted: the input,
// the layer table, the block directory, the part model, the status line, the
// run settings, the output files and the cosines and sines of the angles of
// arcs and inserts met so far.
#pragma once

#include "driver/settings.h"
#include "driver/status_line.h"
#include "dxf/block_directory.h"
#include "dxf/group_reader.h"
#include "dxf/layer_table.h"
#include "entities/angle_memo.h"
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
    AngleMemo& angles;
};

}  // namespace tarnex
