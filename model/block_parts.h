// The block pass: one part per block of the BLOCKS section, 96 parts to a file.
#pragma once

#include <cstdint>

#include "entities/conversion.h"

namespace tarnex {

// Writes one part per block of the BLOCKS section, beginning continuation
// files as they are needed.
void dxf_blocks(Conversion& cx);
int16_t create_block(Conversion& cx);

}  // namespace tarnex
