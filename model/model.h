// Part model and output: what building and writing parts offers.
//   records.h       point_rec ... curve_vertex, distance
//   part_model.h    PartModel: the part being converted, add_point ... add_text, part-full limits
//   point_index.h   PointIndex: merging within the tolerance without a linear search
//   conversion.h    Conversion, dxf_part (entity loop and writing), dxf_blocks / create_block
//   tx3_writer.h    Tx3Output (the run's TX3 files), write_part, FatalError
//   number_format.h printf-exact number formatting for the TX3 text
#pragma once

#include "model/conversion.h"
#include "model/number_format.h"
#include "model/part_model.h"
#include "model/point_index.h"
#include "model/records.h"
#include "model/tx3_writer.h"
