/*
 * Finds the function that converts a drawing entity from the entity's name and the run settings. A
 * constant table pairs each name with a converter and a condition. A lookup walks it from the top,
 * testing the name and then the condition against the settings passed in, so no state is kept
 * between calls.
 */
#include "entities/converter_table.h"

#include <array>

#include "entities/entities.h"

namespace tarnex {

namespace {

// Each name stands once, so a row whose condition fails has no fallback further down. Two names
// may share a converter, as CIRCLE and ARC do.
constexpr std::array kRows{
    ConverterRow{"LINE", dxf_line, RowCondition::always},
    ConverterRow{"3DFACE", dxf_plane, RowCondition::always},
    ConverterRow{"CIRCLE", dxf_circle, RowCondition::always},
    ConverterRow{"ARC", dxf_circle, RowCondition::always},
    ConverterRow{"INSERT", dxf_insert, RowCondition::always},
    ConverterRow{"DIMENSION", dxf_dimension, RowCondition::always},
    ConverterRow{"POLYLINE", dxf_polyline, RowCondition::always},
    ConverterRow{"POINT", dxf_point, RowCondition::always},
    ConverterRow{"TEXT", dxf_text, RowCondition::with_symbol_file},
    ConverterRow{"LWPOLYLINE", dxf_lwpolyline, RowCondition::extended},
    ConverterRow{"SOLID", dxf_solid, RowCondition::extended},
    ConverterRow{"TRACE", dxf_solid, RowCondition::extended},
    ConverterRow{"3DLINE", dxf_line, RowCondition::extended},
    ConverterRow{"SPLINE", dxf_spline, RowCondition::extended},
    ConverterRow{"ELLIPSE", dxf_ellipse, RowCondition::extended},
    ConverterRow{"LEADER", dxf_leader, RowCondition::extended},
    ConverterRow{"MTEXT", dxf_mtext, RowCondition::extended_with_symbol_file},
    ConverterRow{"ATTRIB", dxf_attrib, RowCondition::extended_with_symbol_file},
};

}  // namespace

bool applies(RowCondition condition, const RunSettings& settings) {
    switch (condition) {
        case RowCondition::always: return true;
        case RowCondition::with_symbol_file: return !settings.symbol_file.empty();
        case RowCondition::extended: return settings.extended;
        case RowCondition::extended_with_symbol_file: return settings.extended && !settings.symbol_file.empty();
    }
    // Reached only by a value outside the enumerators, which then applies to nothing.
    return false;
}

std::span<const ConverterRow> converter_table() { return kRows; }

Converter converter_for(std::string_view name, const RunSettings& settings) {
    // The match is exact, case included. Without a symbol file, "TEXT" matches its row but fails
    // the condition, and the walk runs out to nullptr.
    for (const ConverterRow& row : kRows)
        if (row.name == name && applies(row.condition, settings)) return row.convert;
    return nullptr;
}

}  // namespace tarnex
