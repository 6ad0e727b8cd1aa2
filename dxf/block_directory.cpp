#include "dxf/block_directory.h"

#include <algorithm>

namespace tarnex {

void BlockDirectory::remember_blocks(GroupReader& reader) {
    // Only the names matter here: the groups are skimmed, not converted, and
    // only the code-0 groups that start a block or end the section are looked at.
    static constexpr std::string_view kBlockOrEnd[] = {"BLOCK", "ENDSEC"};
    std::string_view text;
    for (;;) {
        if (reader.skim_until(0, text, kBlockOrEnd) == 0) return;
        if (text == "BLOCK") {
            if (reader.skim_until(2, text) == 0) return;
            status_.message(text);
            add_block(text);
        } else if (text == "ENDSEC") {
            return;
        }
    }
}

int16_t BlockDirectory::add_block(std::string_view name) {
    if (full()) {
        if (!full_reported_) {
            status_.error("too many blocks: blocks after the 32766th are not converted");
            full_reported_ = true;
        }
        return 0;
    }
    if (!blocks_.append(block_rec{std::string(name)})) {
        status_.mem_err();
        return 0;
    }
    if (first_.empty() || slot_for(name).number == 0) index_first(name, static_cast<int32_t>(blocks_.size()) + 1);
    return 1;
}

int16_t BlockDirectory::find_sub(std::string_view name) const {
    if (first_.empty()) return 0;
    return static_cast<int16_t>(slot_for(name).number);
}

BlockDirectory::IndexSlot BlockDirectory::key_of(std::string_view name, uint64_t hash) {
    IndexSlot key;
    key.words = name.size() <= kShortName ? name_words(name) : NameWords{hash, 0};
    key.length = static_cast<uint32_t>(name.size());
    return key;
}

const BlockDirectory::IndexSlot& BlockDirectory::slot_for(std::string_view name) const {
    const uint64_t hash = name_hash(name);
    const IndexSlot key = key_of(name, hash);
    const std::size_t mask = first_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = first_[i];
        if (slot.number == 0) return slot;
        if (slot.length == key.length && slot.words == key.words &&
            (name.size() <= kShortName || blocks_[static_cast<std::size_t>(slot.number) - 2].name == name))
            return slot;
    }
}

void BlockDirectory::index_first(std::string_view name, int32_t number) {
    auto enter = [this](std::string_view entered, int32_t n) {
        const uint64_t hash = name_hash(entered);
        const std::size_t mask = first_.size() - 1;
        std::size_t i = hash & mask;
        while (first_[i].number != 0) i = (i + 1) & mask;
        first_[i] = key_of(entered, hash);
        first_[i].number = n;
    };
    if (2 * (indexed_ + 1) > first_.size()) {
        std::vector<IndexSlot> old(std::max<std::size_t>(64, 2 * first_.size()));
        old.swap(first_);
        for (const IndexSlot& slot : old)
            if (slot.number != 0) enter(blocks_[static_cast<std::size_t>(slot.number) - 2].name, slot.number);
    }
    enter(name, number);
    ++indexed_;
}

}  // namespace tarnex
