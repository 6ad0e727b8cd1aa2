#include "dxf/layer_table.h"

#include <algorithm>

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
    index_.enter_first(name, static_cast<int32_t>(layers_.size()), name_of());
    return 1;
}

int16_t LayerTable::look_up_layer(std::string_view name, int16_t& colour) {
    // A short name is not the one found last: its words tell it whole, and
    // its look-up makes no call but to enter a new name.
    if (name.size() > kShortName) [[unlikely]]
        return look_up_long_layer(name, colour);
    const FirstNameIndex::Key key = FirstNameIndex::key_of(name);
    const int32_t number = index_.find(name, key, name_of());
    if (number == 0) return new_layer(name, colour);
    const int16_t found_colour = layers_[static_cast<std::size_t>(number) - 1].colour;
    last_found_number_ = number;
    last_found_colour_ = found_colour;
    last_found_words_ = key.words;
    last_found_length_ = name.size();
    if (colour > 0) colour = found_colour;
    return static_cast<int16_t>(number);
}

[[gnu::noinline]] int16_t LayerTable::look_up_long_layer(std::string_view name, int16_t& colour) {
    int32_t number = last_found_number_;
    if (number == 0 || name != layers_[static_cast<std::size_t>(number) - 1].name) {
        const FirstNameIndex::Key key = FirstNameIndex::key_of(name);
        number = index_.find(name, key, name_of());
        if (number == 0) return new_layer(name, colour);
        last_found_number_ = number;
        last_found_colour_ = layers_[static_cast<std::size_t>(number) - 1].colour;
        last_found_words_ = key.words;
        last_found_length_ = std::string_view::npos;
    }
    if (colour > 0) colour = layers_[static_cast<std::size_t>(number) - 1].colour;
    return static_cast<int16_t>(number);
}

[[gnu::noinline]] int16_t LayerTable::new_layer(std::string_view name, int16_t& colour) {
    if (colour > 0) colour = 1;
    if (layers_.size() >= kMaxLayers) {
        // No number is left for a new name; it shares the last one.
        room_for_one();
        return static_cast<int16_t>(kMaxLayers);
    }
    int16_t number = static_cast<int16_t>(layers_.size() + 1);
    if (!layers_.append(layer_rec{std::string(name), 1})) return number;  // not stored: the next use is new again
    index_.enter_first(name, number, name_of());
    return number;
}

}  // namespace tarnex
