#include "dxf/layer_table.h"

namespace tarnex {

void LayerTable::process_layers(GroupReader& reader) {
    dxf_group g;
    for (;;) {
        if (reader.read_group(g) == 0) return;
        if (g.code != 0) continue;
        if (g.text_view() != "LAYER") return;  // ENDTAB, or anything else: the table is over
        int16_t colour = 1;
        std::string name;
        for (;;) {
            if (reader.read_group(g) == 0) return;  // an entry cut off by the end is not stored
            if (g.code == 0) break;
            if (g.code == 62)
                colour = static_cast<int16_t>(g.int_value());
            else if (g.code == 2)
                name.assign(g.text_view());
        }
        status_.message(name);
        store_layer(colour, name);
        reader.push_back();
    }
}

bool LayerTable::room_for_one() {
    if (layers_.size() >= kMaxLayers) {
        if (!full_reported_) {
            status_.error("too many layers: layer table full");
            full_reported_ = true;
        }
        return false;
    }
    return true;
}

int16_t LayerTable::store_layer(int16_t colour, std::string_view name) {
    if (name.empty()) return 0;
    if (!room_for_one()) return 0;
    if (!layers_.append(layer_rec{std::string(name), colour})) {
        status_.mem_err();
        return 0;
    }
    first_.try_emplace(std::string(name), static_cast<int32_t>(layers_.size()));
    return 1;
}

int16_t LayerTable::convert_layer(std::string_view name, int16_t& colour) {
    // Entities in a row mostly name the same layer: the last name found is
    // kept (a name's first record never changes).
    if (last_found_number_ == 0 || name != last_found_name_) {
        auto it = first_.find(name);
        if (it == first_.end()) return new_layer(name, colour);
        last_found_name_.assign(name);
        last_found_number_ = it->second;
    }
    if (colour > 0) colour = layers_[static_cast<std::size_t>(last_found_number_) - 1].colour;
    return static_cast<int16_t>(last_found_number_);
}

int16_t LayerTable::new_layer(std::string_view name, int16_t& colour) {
    if (colour > 0) colour = 1;
    if (layers_.size() >= kMaxLayers) {
        // No number is left for a new name; it shares the last one.
        room_for_one();
        return static_cast<int16_t>(kMaxLayers);
    }
    int16_t number = static_cast<int16_t>(layers_.size() + 1);
    if (!layers_.append(layer_rec{std::string(name), 1})) return number;  // not stored: the next use is new again
    first_.emplace(std::string(name), number);
    return number;
}

}  // namespace tarnex
