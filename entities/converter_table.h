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

// A converter that reads into the entity loop's record and leaves there the
// code-0 group that ends the entity: true when it does, false when the input
// ended first.
using InPlaceConverter = bool (*)(Conversion&, dxf_group& g, double x_offset, double y_offset, double z_offset);

struct ConverterRow {
    std::string_view name;
    Converter convert;
    RowCondition condition;
    InPlaceConverter in_place = nullptr;  // the same conversion on the loop's record, when there is one
};

bool applies(RowCondition condition, const RunSettings& settings);

// The rows in the order names are tried.
std::span<const ConverterRow> converter_table();

// The converter of the first row that names the entity and applies; nullptr
// when there is none.
Converter converter_for(std::string_view name, const RunSettings& settings);
// The same row itself; nullptr when there is none.
const ConverterRow* row_for(std::string_view name, const RunSettings& settings);

}  // namespace tarnex
