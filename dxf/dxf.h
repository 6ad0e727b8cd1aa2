// DXF input: what reading a drawing offers.
//   group_reader.h    dxf_group, GroupReader: groups, push-back, section and table positioning
//   number_scan.h     scan_long, scan_double: numbers as the C library's "%ld" and "%lf" read them
//   layer_table.h     LayerTable: layer names to numbers and colours
//   block_directory.h BlockDirectory: block names to part numbers
#pragma once

#include "dxf/block_directory.h"
#include "dxf/group_reader.h"
#include "dxf/layer_table.h"
#include "dxf/number_scan.h"
