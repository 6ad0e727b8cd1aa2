// Layer names to layer numbers (1-based positions in table order, then in the
// order names are first met in entities), with each layer's colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/alloc_budget.h"
#include "driver/budgeted_list.h"
#include "driver/name_index.h"
#include "driver/status_line.h"
#include "dxf/group_reader.h"

namespace tarnex {

struct layer_rec {
    std::string name;
    int16_t colour = 1;
};

class LayerTable {
public:
    // Layer numbers are 16-bit: the table holds at most this many layers.
    static constexpr std::size_t kMaxLayers = 32767;

    LayerTable(StatusLine& status, AllocBudget& budget) : status_(status), layers_(budget) {}

    // Reads the LAYER table at the reader's position.
    void process_layers(GroupReader& reader);
    // Appends a layer; 1 when stored, 0 when not (empty name, no memory, table full).
    int16_t store_layer(int16_t colour, std::string_view name);
    // The layer number of a name (added on first use); a positive `colour`
    // is replaced by the layer's colour. Entities in a row mostly name the
    // same layer: the last name found is kept by its words, with its number
    // and colour (a name's first record never changes).
    int16_t convert_layer(std::string_view name, int16_t& colour) {
        if (name.size() == last_found_length_ && name_words(name) == last_found_words_) {
            if (colour > 0) colour = last_found_colour_;
            return static_cast<int16_t>(last_found_number_);
        }
        return look_up_layer(name, colour);
    }

    const std::vector<layer_rec>& layers() const { return layers_.items(); }

private:
    bool room_for_one();
    // convert_layer for any name but the short one found last.
    int16_t look_up_layer(std::string_view name, int16_t& colour);
    // The same for a long name, which only the record of the last name found can tell.
    int16_t look_up_long_layer(std::string_view name, int16_t& colour);
    // convert_layer for a name the table does not hold.
    int16_t new_layer(std::string_view name, int16_t& colour);
    // The name of a layer number, for the index.
    auto name_of() const {
        return
            [this](int32_t number) -> std::string_view { return layers_[static_cast<std::size_t>(number) - 1].name; };
    }

    StatusLine& status_;
    BudgetedList<layer_rec> layers_;
    FirstNameIndex index_;           // name to the number of its first record
    int32_t last_found_number_ = 0;  // the last name found is that record's; 0: none found yet
    // The last name found, when it is short: its words, its length, and its
    // record's colour. A length that no name has, else.
    NameWords last_found_words_;
    std::size_t last_found_length_ = std::string_view::npos;
    int16_t last_found_colour_ = 0;
    bool full_reported_ = false;
};

}  // namespace tarnex
