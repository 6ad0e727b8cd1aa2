// Part model and output: what building and writing parts offers. The core
// (records, point index, part model, number format, TX3 writer) uses only the
// driver's services; the entity loop and the block parts are where input,
// model and converters meet.
//   records.h       point_rec ... curve_vertex, distance
//   part_model.h    PartModel: the part being converted, add_point ... add_text, part-full limits
//   point_index.h   PointIndex: merging within the tolerance without a linear search
//   tx3_writer.h    Tx3Output (the run's TX3 files), write_part
//   entity_loop.h   dxf_part: the entity loop of a part, then writing it
//   block_parts.h   dxf_blocks / create_block: one part per block, continuation files
//   number_format.h printf-exact number formatting for the TX3 text
#pragma once

#include "model/block_parts.h"
#include "model/entity_loop.h"
#include "model/number_format.h"
#include "model/part_model.h"
#include "model/point_index.h"
#include "model/records.h"
#include "model/tx3_writer.h"
