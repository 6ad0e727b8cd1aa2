// The entity loop of a part: each entity handed to its converter, then the
// finished part written.
#pragma once

#include <cstdint>

#include "entities/conversion.h"

namespace tarnex {

// Converts entities up to "ENDBLK", "ENDSEC" or the end of the input and
// writes the part (everything after its header line). Returns 1.
int16_t dxf_part(Conversion& cx, double x_offset, double y_offset, double z_offset);

}  // namespace tarnex
