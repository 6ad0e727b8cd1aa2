/*
 * Finds the converter for an entity name in tables built at compile time, then checks its row
 * against the run settings. The rows stand in one ordered array, and a separate hash table holds
 * each name's words with the index of its row. row_for hashes the given name, probes that table
 * and tests the condition of the row it finds; converter_for passes on only that row's plain
 * converter. Both tables are constant, so no lookup needs a set-up call or affects another.
 */
#include "entities/converter_table.h"

#include <array>
#include <cstdint>

#include "driver/name_index.h"
#include "entities/entities.h"

namespace tarnex {

namespace {

constexpr std::array kRows{
    ConverterRow{"LINE", dxf_line, RowCondition::always, dxf_line_in_place},
    ConverterRow{"3DFACE", dxf_plane, RowCondition::always, dxf_plane_in_place},
    ConverterRow{"CIRCLE", dxf_circle, RowCondition::always, dxf_circle_in_place},
    ConverterRow{"ARC", dxf_circle, RowCondition::always, dxf_circle_in_place},
    ConverterRow{"INSERT", dxf_insert, RowCondition::always},
    ConverterRow{"DIMENSION", dxf_dimension, RowCondition::always},
    ConverterRow{"POLYLINE", dxf_polyline, RowCondition::always},
    ConverterRow{"POINT", dxf_point, RowCondition::always, dxf_point_in_place},
    ConverterRow{"TEXT", dxf_text, RowCondition::with_symbol_file},
    ConverterRow{"LWPOLYLINE", dxf_lwpolyline, RowCondition::extended},
    ConverterRow{"SOLID", dxf_solid, RowCondition::extended},
    ConverterRow{"TRACE", dxf_solid, RowCondition::extended},
    ConverterRow{"3DLINE", dxf_line, RowCondition::extended, dxf_line_in_place},
    ConverterRow{"SPLINE", dxf_spline, RowCondition::extended},
    ConverterRow{"ELLIPSE", dxf_ellipse, RowCondition::extended},
    ConverterRow{"LEADER", dxf_leader, RowCondition::extended},
    ConverterRow{"MTEXT", dxf_mtext, RowCondition::extended_with_symbol_file},
    ConverterRow{"ATTRIB", dxf_attrib, RowCondition::extended_with_symbol_file},
};

// The rows by the hash of their names, in a table of open addressing filled
// at compile time with the names' words: a name is compared with one row,
// seldom two, and by two words instead of a call.
constexpr std::size_t kSlots = 64;
// Marks a free slot. It cannot be mistaken for a row's index, since rows_fit keeps the number of
// rows at 32 or below.
constexpr uint8_t kNoRow = 0xFF;

constexpr std::size_t slot_of(const NameWords& words, std::size_t length) {
    return static_cast<std::size_t>(short_name_hash(words, length) % kSlots);
}

struct RowSlot {
    NameWords words;
    uint8_t row = kNoRow;
};

// row_for must probe just as this fills: from the name's own slot forward, wrapping from 63 to 0.
// If two names hash to slot 63, the second goes to slot 0 when that is free.
constexpr std::array<RowSlot, kSlots> kRowSlots = [] {
    std::array<RowSlot, kSlots> slots{};
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        const NameWords words = name_words(kRows[row].name);
        std::size_t slot = slot_of(words, kRows[row].name.size());
        while (slots[slot].row != kNoRow) slot = (slot + 1) % kSlots;
        slots[slot] = RowSlot{words, static_cast<uint8_t>(row)};
    }
    return slots;
}();

// Each name is that of one row: the row found for a name is then the only
// one that can convert it.
constexpr bool rows_fit() {
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        if (kRows[row].name.empty() || kRows[row].name.size() > kShortName) return false;
        for (std::size_t before = 0; before < row; ++before)
            if (kRows[before].name == kRows[row].name) return false;
    }
    // A free slot therefore remains, and it is what ends the probe in row_for for a name of no
    // row.
    return kRows.size() <= kSlots / 2;
}
static_assert(rows_fit(), "every row names a type of its own in a short name, and the slots stay at most half full");

}  // namespace

bool applies(RowCondition condition, const RunSettings& settings) {
    switch (condition) {
        case RowCondition::always: return true;
        case RowCondition::with_symbol_file: return !settings.symbol_file.empty();
        case RowCondition::extended: return settings.extended;
        case RowCondition::extended_with_symbol_file: return settings.extended && !settings.symbol_file.empty();
    }
    return false;
}

std::span<const ConverterRow> converter_table() { return kRows; }

// For an empty name, size less 1 wraps round to the largest size_t, so one comparison turns away
// both empty and overlong names. The probe may stop at the first free slot because rows are never
// removed. A matching row that does not apply gives nullptr at once, as no other row has its name.
const ConverterRow* row_for(std::string_view name, const RunSettings& settings) {
    // No row has an empty name or a long one.
    if (name.size() - 1 >= kShortName) return nullptr;
    const NameWords words = name_words(name);
    for (std::size_t slot = slot_of(words, name.size());; slot = (slot + 1) % kSlots) {
        const RowSlot& candidate = kRowSlots[slot];
        if (candidate.row == kNoRow) return nullptr;
        const ConverterRow& row = kRows[candidate.row];
        if (row.name.size() == name.size() && candidate.words == words)
            return applies(row.condition, settings) ? &row : nullptr;
    }
}

Converter converter_for(std::string_view name, const RunSettings& settings) {
    const ConverterRow* row = row_for(name, settings);
    return row == nullptr ? nullptr : row->convert;
}

}  // namespace tarnex
