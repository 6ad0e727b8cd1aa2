// The entity types a part converts, in the order their names are tried, each
// with its converter and the run settings under which it applies.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "driver/settings.h"
#include "entities/conversion.h"

namespace tarnex {

using Converter = int16_t (*)(Conversion&, double x_offset, double y_offset, double z_offset);

// When a row of the table applies.
enum class RowCondition {
    always,
    with_symbol_file,           // only when a symbol file is given
    extended,                   // only under "--extended"
    extended_with_symbol_file,  // only under "--extended" and with a symbol file
};

struct ConverterRow {
    std::string_view name;
    Converter convert;
    RowCondition condition;
};

bool applies(RowCondition condition, const RunSettings& settings);

// The rows in the order names are tried.
std::span<const ConverterRow> converter_table();

// The converter of the first row that names the entity and applies; nullptr
// when there is none.
Converter converter_for(std::string_view name, const RunSettings& settings);

}  // namespace tarnex
